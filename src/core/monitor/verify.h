// Reading back what a program file wrote into board memory.
//   ProgramImage                  the bytes a .ram file writes, by address (a later record wins)
//   read_program_image(text)      the file's records as the monitor reads them, up to END
//                                 (check_program); or the first line that is no record
//   program_image(records)        the bytes checked records write
//   verify_spans(image, gap)      the ranges to read back: the written runs, joined across gaps of
//                                 at most gap unwritten bytes, so a program takes a few large md
//   verify_span(image, span, r)   md one span into the shadow and compare the written bytes
//   verify_image(image)           every span; the first difference, or that the board fell silent
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory_shadow.h"
#include "core/monitor/program_check.h"

struct ProgramImage {
  MemoryShadow bytes{};
  std::vector<bool> written = std::vector<bool>(MEMORY_SIZE, false);
  std::size_t count = 0;  // addresses written
};

struct ImageRead {
  std::optional<ProgramImage> image;
  unsigned bad_line = 0;  // 1-based line of the first line that is no record
  std::string reason;     // why not
};

ImageRead read_program_image(std::string_view text);
ProgramImage program_image(const std::vector<ProgramRecord>& records);

struct VerifySpan {
  std::uint16_t start;
  std::uint16_t end;  // inclusive
  [[nodiscard]] unsigned size() const { return static_cast<unsigned>(end) - start + 1; }
};

// Unwritten bytes an md may carry to join two runs: rereading them costs less than a request.
inline constexpr unsigned VERIFY_JOIN_GAP = 256;
std::vector<VerifySpan> verify_spans(const ProgramImage& image, unsigned gap = VERIFY_JOIN_GAP);

struct VerifyDifference {
  std::uint16_t addr;
  std::uint8_t expected;
  std::uint8_t found;
};

struct VerifyResult {
  enum class Outcome { Match, Differs, NoAnswer };
  Outcome outcome = Outcome::Match;
  std::size_t compared = 0;               // written bytes read back and compared
  std::size_t differing = 0;              // of them, how many differ
  std::optional<VerifyDifference> first;  // the lowest address that differs
  unsigned requests = 0;                  // md requests sent
};

// Online only; the caller has applied the connect rule. NoAnswer when the md answer ended early.
void verify_span(const ProgramImage& image, VerifySpan span, VerifyResult& result);
VerifyResult verify_image(const ProgramImage& image);
