// Enumeration of the machine's serial ports and of the published virtual boards.
//   list_system_ports(class_dir, dev_dir, by_id_dir)
//                                           ttys with a device link, without 8250 slots that hold no UART;
//                                           a USB adapter described by its maker, product, serial number
//                                           and /dev/serial/by-id name
//   list_published_ports(dir)               live NAME.PID links to pseudo-terminals in a private directory,
//                                           described as "virtual board NAME (process PID)"; stale links
//                                           removed
//   published_board_name(path)              NAME of a NAME.PID link, "" when the name has another form
//   name_to_keep(row)                       the name a chosen row is kept and watched by: its by-id name
//                                           when it has one, which follows a re-plugged adapter
//   published_link_target(path)             the pseudo-terminal a live published link points at, or ""
//   sort_ports(rows)                        natural order of the names
#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

std::vector<PortEntry> list_system_ports(const std::string& class_dir = "/sys/class/tty",
                                         const std::string& dev_dir = "/dev",
                                         const std::string& by_id_dir = "/dev/serial/by-id");
std::vector<PortEntry> list_published_ports(const std::string& dir);
std::string published_board_name(const std::string& path);
std::string name_to_keep(const PortEntry& row);
std::string published_link_target(const std::string& path);
void sort_ports(std::vector<PortEntry>& rows);
