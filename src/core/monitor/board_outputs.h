// What the board's display ($F031) and user LEDs ($F032) held when an answer of the board last
// gave them: the main window's picture shows these and never asks the board itself, so it
// shows what was read, when it was read, and nothing before.
//   board_outputs()                          the values last read (core/app_state.h BoardOutputs)
//   note_board_byte(address, value)          an answer gave the byte at address
//   note_board_bytes(shadow, first, count)   an answer gave shadow[first .. first + count - 1]
//   forget_board_outputs()                   another board: nothing of it has been read yet
// A note that changes a value tells the front end (board_outputs_changed). Only bytes that came
// as the board sent them are noted: a reader that had to guess a value (line noise) notes nothing.
#pragma once

#include <cstdint>

#include "core/app_state.h"

inline constexpr std::uint16_t DISPLAY_ADDR = 0xF031;
inline constexpr std::uint16_t LEDS_ADDR = 0xF032;

const BoardOutputs& board_outputs();
void note_board_byte(std::uint16_t address, std::uint8_t value);
void note_board_bytes(const MemoryShadow& shadow, std::uint32_t first, std::uint32_t count);
void forget_board_outputs();
