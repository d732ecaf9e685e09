// Shared set-up of the renderer tests: a zeroed 64 KiB memory shadow of the test's own.
// In a namespace of its own: helpers of other fixtures share these plain names.
//   ShadowTest            a fresh all-zero shadow per case (on the heap: 64 KiB is much for a stack)
//   fill(from, bytes)     bytes into the shadow from address from on
//   lines_of(text)        a rendered text split at its line feeds, without them
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_shadow.h"

namespace test_support {

using Shadow = MemoryShadow;

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ShadowTest : public ::testing::Test {
 protected:
  std::unique_ptr<Shadow> shadow = std::make_unique<Shadow>();
  void fill(unsigned from, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) (*shadow)[from++] = b;
  }
};

}  // namespace test_support
