// Enumeration of the machine's serial ports and of the published virtual boards.
//   list_system_ports(class_dir, dev_dir)  ttys with a device link, without 8250 slots that hold no UART
//   list_published_ports(dir)               live NAME.PID links to pseudo-terminals in a private directory;
//                                           stale links removed
//   published_link_target(path)             the pseudo-terminal a live published link points at, or ""
//   sort_ports(rows)                        natural order of the names
#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

std::vector<PortEntry> list_system_ports(const std::string& class_dir = "/sys/class/tty",
                                         const std::string& dev_dir = "/dev");
std::vector<PortEntry> list_published_ports(const std::string& dir);
std::string published_link_target(const std::string& path);
void sort_ports(std::vector<PortEntry>& rows);
