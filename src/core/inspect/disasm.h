// The memory walker's disassembler view, rendered from the shadow of board memory.
//   render_disassembly(shadow, start, end, cells, starts)   one line per instruction from start; at
//                                            least one line; when asked, where each byte's digits stand
//                                            (opcode and operands) and the address each line starts at
//   disassemble_at(shadow, addr, out)        appends the line of the instruction at addr; next address
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/inspect/listing_cells.h"
#include "core/memory_shadow.h"

// Lines: "AAAA (OP) MNEMON PREFIXoperandsSUFFIX\n", or "AAAA (OP) .BYTE OP\n" for an undefined
// opcode. An instruction that starts at or before end is printed whole, operands beyond end
// included. Operand bytes past $FFFF are outside memory and show as "??". The walker's empty line
// that precedes every display is not part of the text.
std::string render_disassembly(const MemoryShadow& shadow, std::uint16_t start,
                               std::uint16_t end, std::vector<ListingCell>* cells = nullptr,
                               std::vector<std::uint16_t>* starts = nullptr);

// Returns the address after the instruction, which may be past $FFFF. With cells, the digits of
// its opcode and of each operand byte inside memory are reported on line `line` of out, whose
// text begins at line_start.
unsigned disassemble_at(const MemoryShadow& shadow, std::uint16_t addr, std::string& out,
                        std::vector<ListingCell>* cells = nullptr, std::size_t line = 0,
                        std::size_t line_start = 0);
