/*
 * Builds the longer texts of the monitor's answers: memory dump, register dump, info and reset
 * banner. The functions only read the machine and return strings with CR LF line ends; the monitor
 * puts them into its output and adds the prompt. md_header() and md_rows() must keep the same
 * column widths, or the digits no longer stand over their bytes.
 */
#include "monitor_text.h"

#include <algorithm>

#include "text_format.h"

namespace {

// What the board's chips report about themselves in info.
constexpr unsigned FPGA_VERSION = 0x21;
constexpr unsigned CPU_VERSION = 0x13;
constexpr unsigned FLASH_SIGNATURE = 0x14;

}  // namespace

std::string md_header() {
  std::string h = "addr: ";
  for (int k = 0; k < 16; ++k) {
    if (k == 8) h += ' ';
    h += format(" %X ", k);
  }
  while (h.back() == ' ') h.pop_back();
  return h + CR_LF;
}

std::string md_rows(const Machine& m, std::uint32_t start, std::uint64_t count) {
  std::string out;
  std::uint64_t end = start + count;  // one past the last address
  if (end > 0x10000) end = 0x10000;
  for (std::uint64_t addr = start; addr < end;) {
    // Rows end at multiples of 16: start 12 with count 10 (hex) gives row 0012 with 14 bytes and
    // row 0020 with 2.
    std::uint64_t row_end = std::min<std::uint64_t>((addr | 0xF) + 1, end);
    out += format("%04X: ", static_cast<unsigned>(addr));
    for (std::uint64_t a = addr; a < row_end; ++a) {
      // Matches the header's gap before column 8; a row that begins there gets none.
      if ((a & 0xF) == 8 && a != addr) out += ' ';
      out += format("%02X", m.mem[a]);
      if (a + 1 < row_end) out += ' ';
    }
    out += CR_LF;
    addr = row_end;
  }
  return out;
}

std::string register_dump(const Machine& m) {
  const CpuRegisters& r = m.regs;
  std::string out = CR_LF;
  out += "CPU register dump\r\n";
  out += format("PC  = $%04X\r\n", r.pc);
  out += format("IR  = $%02X\r\n", r.ir);
  out += format("ACC = $%02X\r\n", r.acc);
  out += format("SR  = $%02X\r\n", r.sr);
  out += format("X   = $%04X\r\n", r.x);
  out += format("SP  = $%04X\r\n", r.sp);
  out += format("IV  = $%04X\r\n", r.iv);
  out += format("flags I O N Z C: %d %d %d %d %d\r\n", (r.sr >> 4) & 1, (r.sr >> 3) & 1, (r.sr >> 2) & 1,
                (r.sr >> 1) & 1, r.sr & 1);
  return out;
}

std::string info_lines(const Machine& m) {
  std::string out;
  out += format("FPGA version:        $%02X\r\n", FPGA_VERSION);
  out += format("CPU version:         $%02X\r\n", CPU_VERSION);
  out += format("monitor version:     V%s\r\n", MONITOR_VERSION);
  out += format("CPU clock divider:   $%02X\r\n", m.mem[CLOCK_DIVIDER_REG]);
  out += format("SPI flash signature: $%02X\r\n", FLASH_SIGNATURE);
  return out;
}

std::string reset_banner() { return std::string(CR_LF) + "Trelliq ROM monitor V" + MONITOR_VERSION + CR_LF; }
