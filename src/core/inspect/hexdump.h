// The memory walker's hex dump view, rendered from the shadow of board memory.
//   render_hex_dump(shadow, start, end, cells)   one row per 16 addresses from start; no rows when
//                                          end < start; where each byte's digits stand, when asked
//   HEX_DUMP_ROW_WIDTH                     characters of a full row before its line feed
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/inspect/listing_cells.h"
#include "core/memory_shadow.h"

inline constexpr std::size_t HEX_DUMP_ROW_WIDTH = 73;

// Rows: "AAAA " then " BB" per byte (an extra blank after the eighth), blanks for the missing
// bytes of a short row, two blanks, the bytes as characters ("." outside 32..126, an extra blank
// after the eighth), "\n". The range is inclusive and never wraps past $FFFF. The walker's empty
// line that precedes every display is not part of the text.
std::string render_hex_dump(const MemoryShadow& shadow, std::uint16_t start,
                            std::uint16_t end, std::vector<ListingCell>* cells = nullptr);
