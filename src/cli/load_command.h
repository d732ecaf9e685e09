// trelliq-ctl load FILE [--verify] [--run]: the core's load of a named file, then optionally a
// read-back of every byte its records wrote, then the run byte.
//   LoadRequest          the file and what to do after the load
//   cmd_load(ctl, req)   check what can be checked first (a file that is not records up to END:
//                        EXIT_USAGE, nothing sent); load, verify, run; one line (or JSON document);
//                        a load stopped by SIGINT or SIGTERM ends with 128 + the signal's number
//   load_summary(...)    "loaded FILE: 4 records, 271 bytes in 0.3 s (874 B/s)"
#pragma once

#include <string>

#include "cli/commands.h"

struct LoadRequest {
  std::string file;
  bool verify = false;
  bool run = false;
};

int cmd_load(const Ctl& ctl, const LoadRequest& req);
std::string load_summary(const std::string& file, long long records, long long bytes, double seconds);
