// The flash image kept in a file across runs (--flash FILE): 65536 bytes, address order.
//   load_flash_file(path, flash, error)   a missing file leaves the flash erased (all FF)
//   save_flash_file(path, flash, error)   written beside and renamed over, never half written
#pragma once

#include <array>
#include <cstdint>
#include <string>

using FlashImage = std::array<std::uint8_t, 0x10000>;

bool load_flash_file(const std::string& path, FlashImage& flash, std::string& error);
bool save_flash_file(const std::string& path, const FlashImage& flash, std::string& error);
