// What changed since the board's state was shown before: the inspectors mark it, the windows
// only show the marks.
//   FieldValues                      the values the fields of a window show, by field; only what
//                                    the board said (no initial or offline texts)
//   changed_fields(before, after)    the fields that show a value in both and not the same one
//   FetchedBytes                     the bytes one fetch of the walker received, from start on
//   changed_addresses(before, after) the addresses both fetches received with different bytes,
//                                    rising
// The state they compare against is the application's (AppState::shown).
// A field or an address the earlier state did not hold is not a change: a window opened afresh
// marks nothing.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/monitor/frontend.h"

using FieldValues = std::map<Field, std::string>;

std::set<Field> changed_fields(const FieldValues& before, const FieldValues& after);

struct FetchedBytes {
  std::uint16_t start = 0;
  std::span<const std::uint8_t> bytes;  // never past $FFFF
};

std::vector<std::uint16_t> changed_addresses(const FetchedBytes& before, const FetchedBytes& after);
