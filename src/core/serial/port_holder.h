// Who holds a serial port, so that a port another program uses is reported by that program's name.
//   port_holder(path, lock_dirs)   "picocom (process 4242)": the live process named by a lock file
//                                  LCK..NAME in lock_dirs (NAME the last part of path, or of the
//                                  device it resolves to), else a process with the device open;
//                                  "" when neither says who it is
//   LOCK_DIRS                      where serial programs leave their lock files
// Only looks: nothing is opened but the lock files and /proc, and this process is never the holder.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> LOCK_DIRS = {"/run/lock", "/var/lock"};

std::string port_holder(const std::string& path, const std::vector<std::string>& lock_dirs = LOCK_DIRS);
