// Length units: names, format strings and the pak node, whose bytes are put
// together here from the pak format (64-byte record headers, little-endian
// fields, zero-padded text fields).
#include "core/unit/unit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "testsupport/testsupport.h"

namespace {

// Low byte first, so 0x1234 becomes 34 12. The braces build the string from two characters, which
// keeps zero bytes that a C string would end at.
std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = static_cast<char>(v >> (8 * i));
  return s;
}
// Pads with zero bytes up to the size, and cuts off text that is longer.
std::string field(std::string b, std::size_t size) {
  b.resize(size, '\0');
  return b;
}
// The header adds up to 48 + 4 + 4 + 2 + 2 + 4 = 64 bytes: name, id, parent id, type, a zero field
// and the data size. The data follows directly, without padding between records.
std::string record(const std::string& name, int id, int parent, std::uint16_t type, const std::string& data) {
  return field(name, 48) + le32(std::uint32_t(id)) + le32(std::uint32_t(parent)) + le16(type) + le16(0) +
         le32(static_cast<std::uint32_t>(data.size())) + data;
}

TEST(UnitNames, BothLanguagesAndOutsideTheTable) {
  struct Case {
    int type;
    const char* english;
    const char* chinese;
  };
  // The last three rows lie outside the named units 0 to 6 and must give an empty name in both
  // languages.
  const Case cases[] = {{0, "Inch", "英寸"}, {1, "Feet", "英尺"}, {2, "Mile", "英里"}, {3, "mm", "毫米"},
                        {4, "cm", "厘米"},   {5, "M", "米"},      {6, "KM", "公里"},   {7, "", ""},
                        {9, "", ""},         {-1, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CUnit::get_unit_type_name(static_cast<UNIT_TYPE>(c.type), 1), c.english);
    EXPECT_EQ(CUnit::get_unit_type_name(static_cast<UNIT_TYPE>(c.type), 0), c.chinese);
    CUnit u;
    u.set_type(static_cast<UNIT_TYPE>(c.type));
    EXPECT_EQ(u.get_type(), c.type);  // kept as it is, even outside the table
    EXPECT_EQ(u.get_type_name(1), c.english);
    EXPECT_EQ(u.get_type_name(0), c.chinese);
  }
}

TEST(UnitNames, DefaultIsCentimetre) {
  CUnit u;
  EXPECT_EQ(u.get_type(), UNIT_CM);
  u.set_type(UNIT_KM);
  CUnit copy;
  copy = u;
  EXPECT_EQ(copy.get_type(), UNIT_KM);
  // Set to kilometres first, so that the return to centimetres is visible.
  u.set_default();
  EXPECT_EQ(u.get_type(), UNIT_CM);
}

TEST(UnitFormat, ReplacesUpperThenLowerCaseWord) {
  struct Case {
    int type;
    int english;
    const char* fmt;
    const char* result;
  };
  // The match is on exact case and ignores word limits: "Unit" stays, while "UNITS" turns into
  // "MileS". Number formats such as %.3f pass through untouched for a later printf-style call. A
  // type without a name simply removes the word, which leaves the trailing blank in "%.1f ".
  const Case cases[] = {
      {5, 1, "%.3f (unit)", "%.3f (M)"},
      {4, 0, "%.2f UNIT", "%.2f 厘米"},
      {0, 1, "UNIT/unit/Unit", "Inch/Inch/Unit"},
      {2, 1, "UNITS and units", "MileS and Miles"},
      {9, 1, "%.1f UNIT", "%.1f "},
      {3, 1, "no word here", "no word here"},
      {6, 0, "unitunit", "公里公里"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    CUnit u;
    u.set_type(static_cast<UNIT_TYPE>(c.type));
    EXPECT_EQ(u.get_fmt_string(c.fmt, c.english), c.result);
  }
}

class UnitNode : public lftest::TempEnvTest {
 protected:
  std::string path() const { return (dir.path() / "u.tpk").string(); }
  // Collects the message boxes raised during a test, so their number and texts can be checked.
  lftest::MessageBoxRecorder boxes;
};

TEST_F(UnitNode, WritesItsThreeKeysAsThePakFormat) {
  CUnit u;
  u.set_type(UNIT_M);
  CPakFile f;
  ASSERT_EQ(f.create(path()), 1);
  CPakNode* root = f.get_root();
  // Hides the fixture's own dir inside this test; path() still uses the fixture's.
  CPakNode* dir = u.save_unit_to_node(root, "unit");
  ASSERT_NE(dir, nullptr);
  const std::vector<CPakNode*> kids = dir->get_children().to_vector();
  ASSERT_EQ(kids.size(), 3u);
  const int d = dir->get_id();
  std::int32_t five = 5;
  // The expected bytes are the directory record and then its three children in creation order. The
  // ids come from the live nodes, so they are read before the file is closed.
  const std::string expected =
      record("unit", d, root->get_id(), NODE_DIR, "") +
      record("LF_TYPE", kids[0]->get_id(), d, NODE_STR32, field("LfUnit", 32)) +
      record("unit_type", kids[1]->get_id(), d, NODE_INT, le32(std::uint32_t(five))) +
      record("unit_type_name", kids[2]->get_id(), d, NODE_STR32, std::string("M") + std::string(31, '\0'));
  ASSERT_EQ(f.close_file(), 1);
  const std::string bytes = lftest::TempDir::read(path());
  // Searches for the whole 48-byte name field. Its zero padding keeps "unit" from matching the
  // start of "unit_type".
  const std::size_t at = bytes.find(expected.substr(0, 48));
  ASSERT_NE(at, std::string::npos);
  // Comparing up to the end of the file also shows that nothing is written after the three keys.
  EXPECT_EQ(bytes.substr(at), expected);
  EXPECT_EQ(boxes.count(), 0u);

  CPakFile in;
  ASSERT_EQ(in.open(path(), 1), 1);
  CUnit back;
  ASSERT_EQ(back.load_unit_from_node(in.get_root()->find("unit")), 1);
  EXPECT_EQ(back.get_type(), UNIT_M);
}

TEST_F(UnitNode, SecondSaveUnderOneNameWritesNothing) {
  CUnit u;
  CPakFile f;
  ASSERT_EQ(f.create(path()), 1);
  CPakNode* root = f.get_root();
  ASSERT_NE(u.save_unit_to_node(root, "unit"), nullptr);
  const std::size_t size_before = root->get_children().size();
  // Differs from the centimetres already saved, so a save that overwrote the node would show when
  // it is loaded back.
  u.set_type(UNIT_MILE);
  EXPECT_EQ(u.save_unit_to_node(root, "unit"), nullptr);
  EXPECT_EQ(root->get_children().size(), size_before);
  EXPECT_EQ(root->find("unit")->get_children().size(), 3u);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"unit : such node name already exist, Create Failed!"});
  EXPECT_EQ(u.save_unit_to_node(nullptr, "unit"), nullptr);
  ASSERT_EQ(f.close_file(), 1);

  CPakFile in;
  ASSERT_EQ(in.open(path(), 1), 1);
  CUnit back;
  // Set to a unit that neither save used, so the result must come from the load.
  back.set_type(UNIT_INCH);
  ASSERT_EQ(back.load_unit_from_node(in.get_root()->find("unit")), 1);
  EXPECT_EQ(back.get_type(), UNIT_CM);  // the first save's, not the refused one's
}

TEST_F(UnitNode, LoadingRefusesOtherTypesAndDefaultsMissingKey) {
  CPakFile f;
  ASSERT_EQ(f.create(path()), 1);
  // Three nodes for three outcomes: "other" has a foreign LF_TYPE and is refused, "bare" lacks
  // unit_type, and "odd" holds 12, which names no unit. The last two load with the default.
  CPakNode* root = f.get_root();
  CPakNode* other = root->create_dir_node("other");
  other->create_data_node("LF_TYPE", NODE_STR32, "CAeraCfg");
  const std::int32_t six = 6;
  other->create_data_node("unit_type", NODE_INT, &six);
  CPakNode* bare = root->create_dir_node("bare");
  bare->create_data_node("LF_TYPE", NODE_STR32, "LfUnit");
  CPakNode* odd = root->create_dir_node("odd");
  odd->create_data_node("LF_TYPE", NODE_STR32, "LfUnit");
  const std::int32_t twelve = 12;
  odd->create_data_node("unit_type", NODE_INT, &twelve);

  CUnit u;
  // Feet is neither the default nor the 6 stored in "other", so an untouched unit can be told from
  // a reset or a loaded one.
  u.set_type(UNIT_FEET);
  EXPECT_EQ(u.load_unit_from_node(other), 0);
  EXPECT_EQ(u.get_type(), UNIT_FEET);
  EXPECT_EQ(u.load_unit_from_node(nullptr), 0);
  EXPECT_EQ(u.get_type(), UNIT_FEET);
  EXPECT_EQ(u.load_unit_from_node(bare), 1);
  EXPECT_EQ(u.get_type(), UNIT_CM);
  // A number that names no unit gives the default, not a unit without a name.
  u.set_type(UNIT_FEET);
  EXPECT_EQ(u.load_unit_from_node(odd), 1);
  EXPECT_EQ(u.get_type(), UNIT_CM);
  EXPECT_EQ(u.get_type_name(1), "cm");
  // Refusals and fallbacks on loading are silent; the return value alone reports them.
  EXPECT_EQ(boxes.count(), 0u);
  f.close_file();
}

}  // namespace
