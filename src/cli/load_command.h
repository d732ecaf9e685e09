// trelliq-ctl load FILE [--verify] [--run]: the core's load of a named file, then optionally a
// read-back of every byte its records wrote, then the run byte.
//   LoadRequest          the file and what to do after the load
//   cmd_load(ctl, req)   check what can be checked first (a file to verify must be records: else
//                        EXIT_USAGE, nothing sent); load, verify, run; one line (or JSON document)
#pragma once

#include <string>

#include "cli/commands.h"

struct LoadRequest {
  std::string file;
  bool verify = false;
  bool run = false;
};

int cmd_load(const Ctl& ctl, const LoadRequest& req);
