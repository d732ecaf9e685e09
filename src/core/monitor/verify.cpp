/*
 * Lays the checked records out by address, groups the written addresses into spans, reads each
 * span from the board into the shared memory shadow and compares it there. Unwritten addresses
 * inside a joined span are read but not compared.
 */
#include "core/monitor/verify.h"

#include "core/app_state.h"
#include "core/monitor/memory_read.h"
#include "core/monitor/program_check.h"
#include "core/trace.h"

ProgramImage program_image(const std::vector<ProgramRecord>& records) {
  ProgramImage image;
  for (const ProgramRecord& r : records)
    for (std::size_t i = 0; i < r.bytes.size(); ++i) {
      const std::size_t a = r.addr + i;
      // Overlapping records count an address once, while its byte is overwritten by the later one.
      if (!image.written[a]) ++image.count;
      image.written[a] = true;
      image.bytes[a] = r.bytes[i];
    }
  return image;
}

ImageRead read_program_image(std::string_view text) {
  ImageRead out;
  const ProgramCheck check = check_program(text);
  if (!check.ok()) {
    out.bad_line = check.bad_line;
    out.reason = check.reason;
    return out;
  }
  out.image = program_image(check.records);
  return out;
}

std::vector<VerifySpan> verify_spans(const ProgramImage& image, unsigned gap) {
  std::vector<VerifySpan> spans;
  std::size_t a = 0;
  while (a < MEMORY_SIZE) {
    if (!image.written[a]) {
      ++a;
      continue;
    }
    std::size_t end = a;
    while (end + 1 < MEMORY_SIZE && image.written[end + 1]) ++end;
    const auto start = static_cast<std::uint16_t>(a);
    // Runs are maximal, so start lies at least two past the last end and the subtraction cannot
    // wrap. With gap 256, a run ending at 4004 is joined by one starting at 4105 (256 between),
    // not by one at 4106.
    if (!spans.empty() && start - spans.back().end - 1u <= gap)
      spans.back().end = static_cast<std::uint16_t>(end);
    else
      spans.push_back({start, static_cast<std::uint16_t>(end)});
    a = end + 1;
  }
  return spans;
}

void verify_span(const ProgramImage& image, VerifySpan span, VerifyResult& result) {
  trace("verify_span(): 0x%4.4x-0x%4.4x\n", static_cast<unsigned>(span.start),
        static_cast<unsigned>(span.end));
  ++result.requests;
  const WalkerFetch f = fetch_memory(span.start, span.end);
  // Nothing of this span is compared, as the shadow may still hold older bytes for it.
  if (f.ended_early) {
    result.outcome = VerifyResult::Outcome::NoAnswer;
    return;
  }
  const MemoryShadow& shadow = app().mem_shadow;
  // The index is wider than 16 bits because a span may end at FFFF, where a 16-bit one would wrap
  // and loop forever.
  for (std::size_t a = span.start; a <= span.end; ++a) {
    if (!image.written[a]) continue;
    ++result.compared;
    if (shadow[a] == image.bytes[a]) continue;
    ++result.differing;
    if (!result.first)
      result.first = VerifyDifference{static_cast<std::uint16_t>(a), image.bytes[a], shadow[a]};
    result.outcome = VerifyResult::Outcome::Differs;
  }
}

VerifyResult verify_image(const ProgramImage& image) {
  VerifyResult result;
  for (const VerifySpan& span : verify_spans(image)) {
    verify_span(image, span, result);
    // Stopping here also keeps a later span from replacing NoAnswer with Differs.
    if (result.outcome == VerifyResult::Outcome::NoAnswer) break;
  }
  return result;
}
