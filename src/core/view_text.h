// Board bytes as text a GTK widget accepts.
//   to_view_text(bytes)  valid UTF-8 kept; any other byte shown as its Latin-1 character;
//                        a NUL byte as U+FFFD, since GTK text ends at NUL
// GTK refuses a whole insert that is not valid UTF-8, so without this one stray byte from
// the line would silently drop everything around it.
#pragma once

#include <string>
#include <string_view>

std::string to_view_text(std::string_view bytes);
