/*
 * Loads a program file into the board, then reads it back and starts it if asked. cmd_load checks
 * the file before it contacts the board, streams it with load_file, and lets the status in code
 * decide whether each later stage runs. Verification therefore needs a confirmed load, and the
 * start needs a verification without differences when one was requested. The results gather in one
 * JSON object along the way, while the text form is a single summary line at the end.
 */
#include "cli/load_command.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/monitor/load.h"
#include "core/monitor/verify.h"

using nlohmann::json;

namespace {

std::string hex4(unsigned v) {
  char b[8];
  // Pads to at least four digits, so 0x1F becomes "$001F".
  std::snprintf(b, sizeof b, "$%4.4X", v);
  return b;
}

std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "$%2.2X", v);
  return b;
}

// Reads the image back span by span, with one progress bar over all of them. For spans of 100 and
// 50 bytes the total is 150 and the second span starts at offset 100.
VerifyResult verify_with_progress(const Ctl& ctl, const ProgramImage& image) {
  const std::vector<VerifySpan> spans = verify_spans(image);
  double total = 0;
  for (const VerifySpan& s : spans) total += s.size();
  VerifyResult result;
  ctl.fe.track_progress("verify", total);
  double offset = 0;
  for (const VerifySpan& s : spans) {
    ctl.fe.progress_span(offset, s.size());
    // The same result goes into each call, so its counts cover the whole image and not just one
    // span.
    verify_span(image, s, result);
    // Only silence ends the loop; after a difference the remaining spans are still compared.
    if (result.outcome == VerifyResult::Outcome::NoAnswer) break;
    offset += s.size();
  }
  ctl.fe.stop_progress();
  return result;
}

json verify_json(const VerifyResult& v) {
  // Stays null when no byte differed, so the key is present either way.
  json first = nullptr;
  if (v.first)
    first = {{"address", v.first->addr}, {"expected", v.first->expected}, {"found", v.first->found}};
  return {{"bytes", v.compared},
          {"requests", v.requests},
          {"differing", v.differing},
          {"first_difference", first}};
}

std::string records_text(long long done, long long total) {
  return std::to_string(done) + " of " + std::to_string(total) + (total == 1 ? " record" : " records");
}

std::string refusal(const std::string& file, const LoadResult& r) {
  return not_program_text(file, r) + "; " + r.bad_reason + "; nothing was sent";
}

// Puts the early check's findings into a LoadResult, so a file refused before the load and one
// refused by the load get the same message.
std::string refusal(const std::string& file, const ProgramCheck& check) {
  LoadResult r;
  r.bad_line = check.bad_line;
  r.bad_text = shown_line(check.bad_text);
  r.bad_reason = check.reason;
  return refusal(file, r);
}

}  // namespace

int cmd_load(const Ctl& ctl, const LoadRequest& req) {
  // Checked before anything is sent, as the load checks it again: a file with a line that is no
  // record is refused whole, since what follows the line would run at the monitor's prompt.
  const ProgramFile program = read_program_file(req.file);
  if (program.problem == LoadOutcome::CannotOpen) return fail(EXIT_USAGE, "cannot open " + req.file);
  if (program.problem == LoadOutcome::ReadError) return fail(EXIT_USAGE, "cannot read " + req.file);
  if (program.problem == LoadOutcome::NotProgram) return fail(EXIT_USAGE, refusal(req.file, program.check));
  std::optional<ProgramImage> image;
  // Built from the records just checked, so the read-back is compared with those and not with a
  // later state of the file.
  if (req.verify) image = program_image(program.check.records);
  // Comes after the file checks, so a bad file is refused without the board being needed.
  if (int r = board_ready()) return r;

  // Progress is measured in bytes to send; the record counts are only the text shown beside it.
  ctl.fe.track_progress("load", static_cast<double>(program.check.send_size), ProgressBasis::Counted);
  const auto records_total = static_cast<long long>(program.check.records.size());
  ctl.fe.progress_count(0, records_text(0, records_total));
  const auto started = std::chrono::steady_clock::now();
  // Takes the file by name and reads it again, which is why the file errors ruled out above can
  // still come back as outcomes.
  const LoadResult loaded = load_file(req.file, nullptr, [&ctl](const LoadResult& so_far) {
    ctl.fe.progress_count(static_cast<double>(so_far.bytes),
                          records_text(so_far.records, so_far.records_total));
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ctl.fe.stop_progress();

  // Seconds are rounded to thousandths: 1.23456 becomes 1.235.
  json doc = {{"file", req.file},
              {"records", loaded.records},
              {"bytes", loaded.bytes},
              {"seconds", std::round(seconds * 1000) / 1000}};
  int code = EXIT_DONE;
  // File errors return at once without a JSON object. The board's failures and an interruption
  // only set code, so the object is still printed for them.
  switch (loaded.outcome) {
    case LoadOutcome::CannotOpen:
      return fail(EXIT_USAGE, "cannot open " + req.file);
    case LoadOutcome::ReadError:
      return fail(EXIT_USAGE, "cannot read " + req.file);
    case LoadOutcome::NotProgram:  // changed since it was checked above
      return fail(EXIT_USAGE, refusal(req.file, loaded));
    case LoadOutcome::NotConfirmed:
      code = lost_or(fail(EXIT_FAILED, "the board did not confirm the load of " + req.file));
      break;
    case LoadOutcome::BoardLeft:
      code = lost_or(fail(EXIT_FAILED, "the board ended the load of " + req.file + ": " + loaded.board_line));
      break;
    case LoadOutcome::Cancelled: {  // SIGINT or SIGTERM while the load streamed
      fail(EXIT_FAILED, "the load of " + req.file + " was interrupted after " +
                            records_text(loaded.records, loaded.records_total) +
                            "; the board leaves load mode by itself");
      // As shells expect of a program that a signal stopped: 128 and its number (130 for Ctrl-C).
      const int sig = ctl.fe.cancel_signal();
      code = sig > 0 ? 128 + sig : EXIT_FAILED;
      break;
    }
    case LoadOutcome::Loaded:
      break;
  }
  doc["loaded"] = loaded.outcome == LoadOutcome::Loaded;

  std::optional<VerifyResult> verified;
  // Skipped after a failed load, and then the JSON has no "verify" key at all.
  if (code == EXIT_DONE && image) {
    verified = verify_with_progress(ctl, *image);
    doc["verify"] = verify_json(*verified);
    if (verified->outcome == VerifyResult::Outcome::NoAnswer) {
      code = lost_or(fail(EXIT_NO_ANSWER, "the board did not answer the read-back"));
    } else if (verified->outcome == VerifyResult::Outcome::Differs) {
      // Relies on Differs coming with a first difference, since it is read here without a test.
      const VerifyDifference& d = *verified->first;
      code = fail(EXIT_FAILED, "verify: " + hex4(d.addr) + " holds " + hex2(d.found) + ", the file wrote " +
                                   hex2(d.expected) + " (" + std::to_string(verified->differing) + " of " +
                                   std::to_string(verified->compared) + " bytes differ)");
    }
  }
  // A failed load or verification keeps the program from being started, and "run" then says false
  // even though it was asked for.
  const bool run = code == EXIT_DONE && req.run;
  if (run) {
    do_run();
    // do_run() gives no result here, so the status is EXIT_DONE unless lost_or() puts another in
    // its place.
    code = lost_or(EXIT_DONE);
  }
  doc["run"] = run;

  // JSON is printed on failure too, with the exit code telling the result; the summary line
  // appears only on success and not when quiet.
  if (ctl.json) {
    print_json(doc);
  } else if (code == EXIT_DONE && !ctl.quiet) {
    std::string line = load_summary(req.file, loaded.records, loaded.bytes, seconds);
    if (verified)
      line += "; verified " + std::to_string(verified->compared) + " bytes in " +
              std::to_string(verified->requests) + " md request" + (verified->requests == 1 ? "" : "s");
    if (run) line += "; running";
    std::printf("%s\n", line.c_str());
  }
  return code;
}

std::string load_summary(const std::string& file, long long records, long long bytes, double seconds) {
  char tail[96];
  std::snprintf(tail, sizeof tail, " in %.1f s (%s/s)", seconds,
                size_text(seconds > 0 ? static_cast<double>(bytes) / seconds : 0).c_str());
  // Below 1024 the exact count is shown, as in "1 byte" or "1023 bytes"; from 1024 on size_text
  // words it.
  const std::string size = bytes < 1024 ? std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes")
                                        : size_text(static_cast<double>(bytes));
  return "loaded " + file + ": " + std::to_string(records) + (records == 1 ? " record, " : " records, ") +
         size + tail;
}
