#include "cli/load_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/monitor/load.h"
#include "core/monitor/verify.h"

using nlohmann::json;

namespace {

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::string hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "$%4.4X", v);
  return b;
}

std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "$%2.2X", v);
  return b;
}

VerifyResult verify_with_progress(const Ctl& ctl, const ProgramImage& image) {
  const std::vector<VerifySpan> spans = verify_spans(image);
  double total = 0;
  for (const VerifySpan& s : spans) total += s.size();
  VerifyResult result;
  ctl.fe.track_progress("verify", total);
  double offset = 0;
  for (const VerifySpan& s : spans) {
    ctl.fe.progress_span(offset, s.size());
    verify_span(image, s, result);
    if (result.outcome == VerifyResult::Outcome::NoAnswer) break;
    offset += s.size();
  }
  ctl.fe.stop_progress();
  return result;
}

json verify_json(const VerifyResult& v) {
  json first = nullptr;
  if (v.first)
    first = {{"address", v.first->addr}, {"expected", v.first->expected}, {"found", v.first->found}};
  return {{"bytes", v.compared},
          {"requests", v.requests},
          {"differing", v.differing},
          {"first_difference", first}};
}

}  // namespace

int cmd_load(const Ctl& ctl, const LoadRequest& req) {
  // Checked before anything is sent: a file that is no program cannot be verified.
  std::optional<ProgramImage> image;
  if (req.verify) {
    const std::optional<std::string> text = read_whole(req.file);
    if (!text) return fail(EXIT_USAGE, "cannot read " + req.file);
    ImageRead read = read_program_image(*text);
    if (!read.image)
      return fail(EXIT_USAGE, req.file + " line " + std::to_string(read.bad_line) + ": " + read.reason +
                                  "; a file that is not records cannot be verified");
    image = std::move(read.image);
  }
  if (int r = board_ready()) return r;

  std::error_code ec;
  const auto size = std::filesystem::file_size(req.file, ec);
  ctl.fe.track_progress("load", ec ? 0.0 : static_cast<double>(size), ProgressBasis::BytesWritten);
  const LoadResult loaded = load_file(req.file);
  ctl.fe.stop_progress();

  json doc = {{"file", req.file}, {"pieces", loaded.pieces}, {"bytes", loaded.bytes}};
  int code = EXIT_DONE;
  switch (loaded.outcome) {
    case LoadOutcome::CannotOpen:
      return fail(EXIT_USAGE, "cannot open " + req.file);
    case LoadOutcome::ReadError:
      code = fail(EXIT_FAILED, "cannot read " + req.file + " to its end; it was not loaded");
      break;
    case LoadOutcome::NotConfirmed:
      code = lost_or(fail(EXIT_FAILED, "the board did not confirm the load of " + req.file));
      break;
    case LoadOutcome::BoardLeft:
      code = lost_or(fail(EXIT_FAILED, "the board ended the load of " + req.file + ": " + loaded.board_line));
      break;
    case LoadOutcome::Cancelled:  // SIGINT or SIGTERM while the load streamed
      code = fail(EXIT_FAILED, "the load of " + req.file + " was cancelled after " +
                                   std::to_string(loaded.pieces) +
                                   " pieces; the board leaves load mode by itself");
      break;
    case LoadOutcome::Loaded:
      break;
  }
  doc["loaded"] = loaded.outcome == LoadOutcome::Loaded;

  std::optional<VerifyResult> verified;
  if (code == EXIT_DONE && image) {
    verified = verify_with_progress(ctl, *image);
    doc["verify"] = verify_json(*verified);
    if (verified->outcome == VerifyResult::Outcome::NoAnswer) {
      code = lost_or(fail(EXIT_NO_ANSWER, "the board did not answer the read-back"));
    } else if (verified->outcome == VerifyResult::Outcome::Differs) {
      const VerifyDifference& d = *verified->first;
      code = fail(EXIT_FAILED, "verify: " + hex4(d.addr) + " holds " + hex2(d.found) + ", the file wrote " +
                                   hex2(d.expected) + " (" + std::to_string(verified->differing) + " of " +
                                   std::to_string(verified->compared) + " bytes differ)");
    }
  }
  const bool run = code == EXIT_DONE && req.run;
  if (run) {
    do_run();
    code = lost_or(EXIT_DONE);
  }
  doc["run"] = run;

  if (ctl.json) {
    print_json(doc);
  } else if (code == EXIT_DONE && !ctl.quiet) {
    std::printf("loaded %s: %lld pieces, %lld bytes", req.file.c_str(), loaded.pieces, loaded.bytes);
    if (verified)
      std::printf("; verified %zu bytes in %u md request%s", verified->compared, verified->requests,
                  verified->requests == 1 ? "" : "s");
    if (run) std::printf("; running");
    std::printf("\n");
  }
  return code;
}
