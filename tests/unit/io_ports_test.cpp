#include "core/inspect/io_ports.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/handlers.h"
#include "inspect_fixture.h"

namespace {

struct RegisterCase {
  std::uint16_t address;
  std::uint8_t value;
  Field field;
  const char* shown;
};

// Distinct values in every register, so a value in the wrong entry shows.
const RegisterCase BOARD_VALUES[] = {
    {0xF031, 0x5A, Field::IoDisplay, "$5A"},          {0xF032, 0x0F, Field::IoLeds, "$0F"},
    {0xF011, 0x37, Field::IoKeypad, "$37/$FF"},       {0xF012, 0x80, Field::IoIrq, "$80"},
    {0xF014, 0x01, Field::IoUartStat, "$01"},         {0xF015, 0x41, Field::IoUartData, "$41"},
    {0xF036, 0x02, Field::IoClock, "$02 (6.25 MHz)"}, {0xF017, 0x03, Field::IoSpiStat, "$03"},
    {0xF018, 0xC3, Field::IoSpiData, "$C3"},
};

const std::vector<int> PROGRESS = {0, 14, 28, 42, 56, 70, 84, 98, 100, 100};

class IoPortsTest : public InspectTest {
 protected:
  void poke_all() {
    for (const RegisterCase& c : BOARD_VALUES) board().poke(c.address, c.value);
  }

  // The board takes no input and sends nothing while register `index` (reading order) is read.
  void silence_during_read(std::size_t index) {
    rec.on_pending_events = [this, index] {
      // progress_values holds 0 and one value per register already read.
      const std::size_t done = rec.progress_values.empty() ? 0 : rec.progress_values.size() - 1;
      if (done == index && !silenced_) {
        board().command("silent");
        silenced_ = true;
      } else if (done == index + 1 && silenced_ && !back_) {
        board().command("back");
        back_ = true;
      }
    };
  }

  bool silenced_ = false;
  bool back_ = false;
};

TEST_F(IoPortsTest, MenuCommandShowsTheNineRegistersOfTheBoard) {
  connect_board();
  poke_all();

  disp_io();

  for (const RegisterCase& c : BOARD_VALUES) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(rec.fields[c.field], c.shown);
  }
  EXPECT_EQ(rec.progress_values, PROGRESS);
  EXPECT_EQ(rec.events_starting("create_window").size(), 1u);
  EXPECT_EQ(rec.events_starting("progress_open"),
            std::vector<std::string>{"progress_open Io|I/O Ports Display|Receiving I/O ports data ... |bar"});
  EXPECT_FALSE(rec.progress_open_now);
  EXPECT_EQ(app().board_state, BoardState::Connected);
  EXPECT_TRUE(session().poll_enabled());
  // Exactly the nine requests, in the order of the table, in the carriage-return form.
  EXPECT_EQ(board().received(),
            "md f031 1\r\nmd f032 1\r\nmd f011 1\r\nmd f012 1\r\nmd f014 1\r\nmd f015 1\r\n"
            "md f036 1\r\nmd f017 1\r\nmd f018 1\r\n");
  EXPECT_TRUE(board().complaints().empty());
}

TEST_F(IoPortsTest, KeypadShowsThePreviousSuccessfulRead) {
  connect_board();
  ASSERT_TRUE(do_disp_io());
  board().poke(0xF011, 0x12);
  EXPECT_EQ(fill_io_ports(), 0);
  EXPECT_EQ(rec.fields[Field::IoKeypad], "$12/$FF");

  board().poke(0xF011, 0x34);
  EXPECT_EQ(fill_io_ports(), 0);
  EXPECT_EQ(rec.fields[Field::IoKeypad], "$34/$12");
  EXPECT_EQ(app().keypad_prev, 0x34);
}

// A silent register is the end of the fill: the board answers none of the others, and waiting
// for each of them would hold the GUI for about twenty seconds.
TEST_F(IoPortsTest, SilentRegisterEndsTheFillWithNotConnected) {
  connect_board();
  poke_all();
  ASSERT_TRUE(do_disp_io());
  ASSERT_EQ(fill_io_ports(), 0);
  rec.clear();

  // New values everywhere; the UART data read (sixth) gets no answer.
  for (const RegisterCase& c : BOARD_VALUES) board().poke(c.address, static_cast<std::uint8_t>(c.value + 1));
  board().clear_received();
  silence_during_read(5);
  disp_io();

  ASSERT_TRUE(silenced_);
  EXPECT_EQ(rec.fields[Field::IoDisplay], "$5B");
  EXPECT_EQ(rec.fields[Field::IoKeypad], "$38/$37");
  EXPECT_EQ(rec.fields[Field::IoUartStat], "$02");
  // The silent register and those after it keep the texts of the read before.
  EXPECT_EQ(rec.fields[Field::IoUartData], "$41");
  EXPECT_EQ(rec.fields[Field::IoClock], "$02 (6.25 MHz)");
  EXPECT_EQ(rec.fields[Field::IoSpiData], "$C3");
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_EQ(rec.status, "Not connected");
  EXPECT_EQ(rec.progress_values, (std::vector<int>{0, 14, 28, 42, 56, 70}));
  EXPECT_FALSE(rec.progress_open_now);
  EXPECT_TRUE(session().poll_enabled());
  // Nothing is asked after the silent register.
  EXPECT_EQ(board().received(), "md f031 1\r\nmd f032 1\r\nmd f011 1\r\nmd f012 1\r\nmd f014 1\r\nmd f015 1\r\n");
}

TEST_F(IoPortsTest, FailedKeypadReadKeepsEntryAndPreviousValue) {
  connect_board();
  board().poke(0xF011, 0x21);
  ASSERT_TRUE(do_disp_io());
  silence_during_read(2);

  // The keypad and the six registers after it.
  EXPECT_EQ(fill_io_ports(), 7);
  EXPECT_EQ(rec.fields.count(Field::IoKeypad), 0u);
  EXPECT_EQ(app().keypad_prev, 0xFF);
  EXPECT_EQ(app().board_state, BoardState::NotConnected);

  rec.on_pending_events = nullptr;
  board().command("back");
  EXPECT_EQ(fill_io_ports(), 0);
  EXPECT_EQ(rec.fields[Field::IoKeypad], "$21/$FF");
}

TEST_F(IoPortsTest, OfflineShowsOfflineEverywhereWithoutTouchingAPort) {
  go_offline();
  const unsigned long writes = session().writes();

  disp_io();

  for (const IoRegister& reg : IO_REGISTERS) EXPECT_EQ(rec.fields[reg.field], "offline");
  EXPECT_EQ(rec.progress_values, PROGRESS);
  EXPECT_EQ(app().board_state, BoardState::Offline);
  EXPECT_EQ(session().writes(), writes);
  EXPECT_EQ(app().keypad_prev, 0xFF);
}

TEST_F(IoPortsTest, NotConnectedAndNoBoardOpensNothing) {
    disp_io();
  EXPECT_TRUE(rec.events_starting("create_window").empty());
  EXPECT_TRUE(rec.fields.empty());
}

TEST_F(IoPortsTest, DisplayTextsOfTheThreeFormats) {
  struct Case {
    std::size_t reg;
    std::uint8_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, 0x00, "$00"},        {0, 0xAB, "$AB"},     {6, 0x02, "$02 (6.25 MHz)"}, {6, 0x80, "$80 (1.52 kHz)"},
      {6, 0xFF, "$FF (2 Hz)"}, {2, 0x07, "$07/$FF"}, {2, 0xE0, "$E0/$07"},
  };
  for (const Case& c : cases) EXPECT_EQ(io_display_text(IO_REGISTERS[c.reg], c.value), c.text);
  EXPECT_EQ(app().keypad_prev, 0xE0);
}

TEST_F(IoPortsTest, TraceNamesEachRegisterWithItsText) {
  connect_board();
  poke_all();
  ASSERT_TRUE(do_disp_io());
  std::string out = capture_trace([] { fill_io_ports(); });
  EXPECT_EQ(out.rfind("fill_io_ports()\n", 0), 0u) << out;
  for (const char* line : {"Display   = $5A\n", "user LEDs = $0F\n", "KeyPad    = $37/$FF\n",
                           "IRQ src   = $80\n", "UART stat = $01\n", "UART data = $41\n",
                           "CPU clock = $02 (6.25 MHz)\n", "SPI stat  = $03\n", "SPI data  = $C3\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}

}  // namespace
