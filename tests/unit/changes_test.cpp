// What counts as changed (fields, fetched bytes), and where the bytes of a listing stand.
#include "core/inspect/changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/inspect/disasm.h"
#include "core/inspect/hexdump.h"
#include "core/inspect/listing_cells.h"
#include "core/monitor/channel.h"

namespace {

// One row of the table for changed_fields(): the field texts before and after a fill, and the set
// that must be marked. A field missing from a map had no value at that moment, which is not the
// same as an empty text.
struct FieldCase {
  const char* name;
  FieldValues before;
  FieldValues after;
  std::set<Field> changed;
};

// googletest finds this overload by the argument's type and prints a failing row by its name;
// without it the row would appear as a dump of raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class ChangedFields : public testing::TestWithParam<FieldCase> {};

// A field is marked only when both maps hold it and the texts differ. In "newly_there" Acc stands
// only in after, in "not_read_again" only in before, so neither marks it.
TEST_P(ChangedFields, AreTheFieldsWithAnotherValueThanBefore) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(changed_fields(c.before, c.after), c.changed);
}

// No name generator is given, so the tests are numbered by position: "only_pc" is /0 and
// "text_not_number" is /6. A row put in the middle renumbers those behind it, which matters to
// anyone who filters by number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedFields,
    testing::Values(
        FieldCase{"only_pc", {{Field::Pc, "$4000"}, {Field::Ir, "$00"}}, {{Field::Pc, "$4001"}, {Field::Ir, "$00"}},
                  {Field::Pc}},
        FieldCase{"nothing", {{Field::Pc, "$4000"}, {Field::FlagZ, "0"}}, {{Field::Pc, "$4000"}, {Field::FlagZ, "0"}},
                  {}},
        FieldCase{"a_flag", {{Field::FlagZ, "0"}, {Field::FlagC, "1"}}, {{Field::FlagZ, "1"}, {Field::FlagC, "1"}},
                  {Field::FlagZ}},
        // A window that showed no value yet (first fill, or after its offline texts) marks nothing.
        FieldCase{"first_fill", {}, {{Field::Pc, "$4000"}, {Field::Ir, "$90"}}, {}},
        FieldCase{"newly_there", {{Field::Pc, "$4000"}}, {{Field::Pc, "$4000"}, {Field::Acc, "$01"}}, {}},
        // A field the fill did not set (its line held no "$") keeps its value: no change.
        FieldCase{"not_read_again", {{Field::Pc, "$4000"}, {Field::Acc, "$01"}}, {{Field::Pc, "$4002"}}, {Field::Pc}},
        // The text as the board sent it: the same value written otherwise is another text.
        FieldCase{"text_not_number", {{Field::Pc, "$4000"}}, {{Field::Pc, "$4000 (RAM)"}}, {Field::Pc}}));

// One row for changed_addresses(). Byte i of a fetch stands at its start + i, so the two fetches
// may begin at different addresses and differ in length. The result is compared as a vector: the
// expected addresses must be listed in ascending order.
struct BytesCase {
  const char* name;
  std::uint16_t before_start;
  std::vector<std::uint8_t> before;
  std::uint16_t after_start;
  std::vector<std::uint8_t> after;
  std::vector<std::uint16_t> changed;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class ChangedAddresses : public testing::TestWithParam<BytesCase> {};

// Bytes are compared by address, not by index. In "overlap" the fetches share $4002 and $4003:
// before holds 3 and 4 there, after 7 and 4, so only $4002 counts.
TEST_P(ChangedAddresses, AreTheAddressesBothFetchesReceivedDifferently) {
  const BytesCase& c = GetParam();
  EXPECT_EQ(changed_addresses({c.before_start, c.before}, {c.after_start, c.after}), c.changed);
}

// "at_the_top" covers the end of the address space: the range ends at $FFFF, and one past it,
// 0x10000, does not fit into 16 bits. The shared address holds 2 before and 3 after.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedAddresses,
    testing::Values(BytesCase{"same_range", 0x4000, {1, 2, 3, 4}, 0x4000, {1, 9, 3, 8}, {0x4001, 0x4003}},
                    BytesCase{"nothing_changed", 0x4000, {1, 2}, 0x4000, {1, 2}, {}},
                    BytesCase{"no_fetch_before", 0, {}, 0x4000, {1, 2}, {}},
                    // Only the addresses both received count: the rest was never compared.
                    BytesCase{"overlap", 0x4000, {1, 2, 3, 4}, 0x4002, {7, 4, 5, 6}, {0x4002}},
                    BytesCase{"disjoint", 0x4000, {1, 2}, 0x5000, {3, 4}, {}},
                    BytesCase{"before_ended_early", 0x4000, {1}, 0x4000, {2, 3, 4}, {0x4000}},
                    BytesCase{"at_the_top", 0xFFFE, {1, 2}, 0xFFFF, {3}, {0xFFFF}}));

// The 13 program bytes make six listing lines from $4000 on, of 2, 3, 3, 1, 3 and 1 bytes. The
// expected starts, lines and columns in the tests below hang on these lengths.
MemoryShadow sample_shadow() {
  MemoryShadow m{};
  const std::uint8_t program[] = {0x90, 0x00, 0x99, 0xF0, 0x32, 0xA0, 0x00, 0x00, 0x83, 0xD6, 0x40, 0x08, 0x03};
  for (std::size_t i = 0; i < sizeof program; ++i) m[0x4000 + i] = program[i];
  m[0xFFFE] = 0x91;  // LDA [..]: its operands run past $FFFF
  return m;
}

// Splits at line feeds and drops them, so that an index here equals ListingCell::line. Text behind
// the last line feed is not returned: "a\nb" gives only "a".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1)
    out.push_back(text.substr(from, lf - from));
  return out;
}

// Every cell names the two digits that show its byte, and every byte shown has its cell.
void expect_cells_show_their_bytes(const MemoryShadow& m, const std::string& text,
                                   const std::vector<ListingCell>& cells) {
  const auto lines = lines_of(text);
  // The loop starts from the cells, so the callers also compare the number of cells with the
  // number of bytes in the range.
  for (const ListingCell& c : cells) {
    // A failing ASSERT leaves only this helper, not the test that called it. Both bounds are
    // checked first because the line index and substr() below rely on them.
    ASSERT_LT(c.line, lines.size());
    // Equality is allowed: the last cell of a row may end exactly where the line ends.
    ASSERT_LE(c.column + LISTING_CELL_WIDTH, lines[c.line].size());
    EXPECT_EQ(static_cast<std::uint8_t>(hex_to_int(lines[c.line].substr(c.column, 2))), m[c.addr])
        << "line " << c.line << " column " << c.column;
  }
}

TEST(ListingCells, OfAHexDumpStandWhereItsRowsShowTheBytes) {
  const MemoryShadow m = sample_shadow();
  std::vector<ListingCell> cells;
  // Both ends are included: $4005 to $4014 are 16 bytes, just one row.
  const std::string text = render_hex_dump(m, 0x4005, 0x4014, &cells);
  EXPECT_EQ(text, render_hex_dump(m, 0x4005, 0x4014)) << "the cells change nothing of the text";
  ASSERT_EQ(cells.size(), 16u);
  expect_cells_show_their_bytes(m, text, cells);
  // Bytes take three columns each from column 6 on. The ninth would stand at 6 + 8 * 3 = 30, but
  // the gap moves it to 31; the last is at 31 + 7 * 3 = 52.
  EXPECT_EQ(cells[0], (ListingCell{0x4005, 0, 6}));
  EXPECT_EQ(cells[8], (ListingCell{0x400D, 0, 31})) << "after the gap between the halves";
  EXPECT_EQ(cells[15], (ListingCell{0x4014, 0, 52})) << "a row starts at start, not on a 16-byte boundary";
}

TEST(ListingCells, OfADisassemblyAreTheOpcodesAndTheOperandsInMemory) {
  const MemoryShadow m = sample_shadow();
  std::vector<ListingCell> cells;
  std::vector<std::uint16_t> starts;
  const std::string text = render_disassembly(m, 0x4000, 0x400C, &cells, &starts);
  EXPECT_EQ(text, render_disassembly(m, 0x4000, 0x400C));
  expect_cells_show_their_bytes(m, text, cells);
  // Follows from the instruction lengths: $4000 + 2, + 3, + 3, + 1, + 3 leads to $400C, the last
  // line.
  EXPECT_EQ(starts, (std::vector<std::uint16_t>{0x4000, 0x4002, 0x4005, 0x4008, 0x4009, 0x400C}));
  // Each address of the range once, in order: the opcode of a line, then its operands.
  ASSERT_EQ(cells.size(), 13u);
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].addr, 0x4000 + i);
  EXPECT_EQ(cells[0], (ListingCell{0x4000, 0, 6}));
  EXPECT_EQ(cells[1], (ListingCell{0x4001, 0, 18})) << "4000 (90) LDA    $00";
  // The operand bytes F0 and 32 are shown in memory order, so $4003 has the left pair of digits,
  // right after the bracket.
  EXPECT_EQ(cells[3], (ListingCell{0x4003, 1, 18})) << "4002 (99) STA    [F032]";
  EXPECT_EQ(cells[12], (ListingCell{0x400C, 5, 6})) << "an undefined opcode: the opcode, not its .BYTE";

  // The 13 cells of the first listing must go, as the next comparison is with the whole vector.
  cells.clear();
  // The instruction at $FFFE has one operand byte left, at $FFFF. Only that one and the opcode get
  // cells.
  const std::string top = render_disassembly(m, 0xFFFE, 0xFFFF, &cells);
  EXPECT_EQ(cells, (std::vector<ListingCell>{{0xFFFE, 0, 6}, {0xFFFF, 0, 18}})) << top << "no cell for \"??\"";
}

// marked_cells() filters the cells by address and keeps their order. $5000 changed but has no cell
// in this listing, so it adds nothing.
TEST(ListingCells, MarkedAreTheCellsOfTheChangedAddresses) {
  const std::vector<ListingCell> cells = {{0x4000, 0, 6}, {0x4001, 0, 9}, {0x4002, 1, 6}, {0x4003, 1, 9}};
  EXPECT_EQ(marked_cells(cells, {0x4001, 0x4003, 0x5000}),
            (std::vector<ListingCell>{{0x4001, 0, 9}, {0x4003, 1, 9}}));
  EXPECT_TRUE(marked_cells(cells, {}).empty());
}

// The result is the index into the list of starts that render_disassembly() fills. Only an exact
// start matches: $4003 lies between $4002 and $4005 and gives no line, as does an empty list.
TEST(ListingCells, TheLineOfAnInstructionIsWhereItStarts) {
  const std::vector<std::uint16_t> starts = {0x4000, 0x4002, 0x4005};
  EXPECT_EQ(instruction_line(starts, 0x4002), 1u);
  EXPECT_EQ(instruction_line(starts, 0x4000), 0u);
  EXPECT_EQ(instruction_line(starts, 0x4003), std::nullopt) << "inside an instruction: no line holds it";
  EXPECT_EQ(instruction_line(starts, 0x5000), std::nullopt);
  EXPECT_EQ(instruction_line({}, 0x4000), std::nullopt);
}

}  // namespace
