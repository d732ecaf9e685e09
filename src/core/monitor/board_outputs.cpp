/*
 * Keeps the last display and LED values in the application state and tells the front end only when
 * a value really changes.
 */
#include "core/monitor/board_outputs.h"

#include "core/monitor/frontend.h"

const BoardOutputs& board_outputs() { return app().board_outputs; }

void note_board_byte(std::uint16_t address, std::uint8_t value) {
  BoardOutputs& outputs = app().board_outputs;
  const BoardOutputs before = outputs;
  if (address == DISPLAY_ADDR) outputs.display = value;
  if (address == LEDS_ADDR) outputs.leds = value;
  if (outputs != before) frontend().board_outputs_changed();
}

void note_board_bytes(const MemoryShadow& shadow, std::uint32_t first, std::uint32_t count) {
  // From $F030 with count 2, $F031 is noted and $F032 is not; testing address >= first beforehand
  // keeps the subtraction from wrapping.
  for (std::uint16_t address : {DISPLAY_ADDR, LEDS_ADDR})
    if (address >= first && address - first < count) note_board_byte(address, shadow[address]);
}

void forget_board_outputs() {
  if (app().board_outputs == BoardOutputs{}) return;
  app().board_outputs = {};
  frontend().board_outputs_changed();
}
