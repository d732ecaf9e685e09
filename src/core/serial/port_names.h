// Port names on Linux: device paths and published virtual-board links.
//   port_number(name)         first run of digits in the name's last component (0 if none)
//   port_name_less(a, b)      natural order: text before the number, then the number
//   resolve_device(name)      the path a name resolves to (links followed), "" when it does not exist
//   is_pty_path(path)         a resolved path names a pseudo-terminal slave (/dev/pts/N)
#pragma once

#include <string>
#include <string_view>

int port_number(std::string_view name);
bool port_name_less(std::string_view a, std::string_view b);
std::string resolve_device(const std::string& name);
bool is_pty_path(std::string_view path);
