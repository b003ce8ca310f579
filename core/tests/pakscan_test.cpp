// The one-walk key lookup of directories: it must give, for every key, the
// node CPakNode::find gives, in directories hand-built to hold what damaged
// or foreign files hold (missing, repeated, differently cased, mistyped and
// unknown children, more children than the pak layer searches in turn).
#include "core/pakscan/pakscan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "testsupport/testsupport.h"

namespace {

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string field(std::string b, std::size_t size) {
  b.resize(size, '\0');
  return b;
}

// A file of records: each a name, a type and data, under the directory with
// the given id (the root is id 1).
struct FileBuilder {
  std::string bytes = std::string("tpk\0" "1.0\0", 8);
  int next_id = 1;
  int add(const std::string& name, int parent, std::uint16_t type, const std::string& data = "") {
    const int id = next_id++;
    bytes += field(name, 48) + le32(static_cast<std::uint32_t>(id)) + le32(static_cast<std::uint32_t>(parent)) +
             le16(type) + le16(0) + le32(static_cast<std::uint32_t>(data.size())) + data;
    return id;
  }
  int add_int(const std::string& name, int parent, int v) { return add(name, parent, NODE_INT, le32(v)); }
  int add_str32(const std::string& name, int parent, const std::string& text) {
    return add(name, parent, NODE_STR32, field(text, 32));
  }
};

class PakScanTest : public lftest::TempEnvTest {
 protected:
  lftest::MessageBoxRecorder boxes;
};

struct Case {
  const char* what;
  // The children of the directory under test, in file order.
  std::vector<std::pair<std::string, int>> children;  // name, value (NODE_INT)
  std::vector<const char*> keys;
  // For each key the index of the child it must find, -1 for none.
  std::vector<int> want;
};

TEST_F(PakScanTest, FindsWhatFindFindsForEveryKey) {
  std::vector<std::pair<std::string, int>> many;
  for (int i = 0; i < 40; ++i) many.push_back({"key" + std::to_string(i), i});
  many.push_back({"KEY7", 100});  // a repeat past the directory size the pak layer indexes
  const std::string zhong("\xD6\xD0", 2);
  const std::vector<Case> cases = {
      {"all there, in order", {{"A", 1}, {"B", 2}, {"C", 3}}, {"A", "B", "C"}, {0, 1, 2}},
      {"keys listed in another order", {{"A", 1}, {"B", 2}, {"C", 3}}, {"C", "A", "B"}, {2, 0, 1}},
      {"missing child", {{"A", 1}, {"C", 3}}, {"A", "B", "C"}, {0, -1, 1}},
      {"repeated name: the first wins", {{"A", 1}, {"B", 2}, {"a", 3}, {"B", 4}}, {"A", "B"}, {0, 1}},
      {"repeat before the other keys", {{"B", 1}, {"B", 2}, {"A", 3}}, {"A", "B"}, {2, 0}},
      {"letter case ignored", {{"Color_Amb", 1}, {"ZWRITE", 2}}, {"COLOR_AMB", "zwrite"}, {0, 1}},
      {"unknown children ignored",
       {{"extra", 0}, {"A", 1}, {"AA", 9}, {"", 8}, {zhong, 7}, {"B", 2}, {"A_", 6}},
       {"A", "B", "C"},
       {1, 5, -1}},
      {"prefix is no match", {{"MAP_CHANNEL_IN_RENDER", 1}, {"MAP_CHANNEL", 2}}, {"MAP_CHANNEL"}, {1}},
      {"names of the key's length differing in one byte",
       {{"MAP_CHANNEL_IN_RENDEX", 1}, {"XAP_CHANNEL_IN_RENDER", 2}, {"MAP_CHANNEL_IN_RENDER", 3},
        {"FLAGX", 4}, {"XLAGS", 5}, {"FLAGS", 6}, {"ix", 7}, {"id", 8}},
       {"MAP_CHANNEL_IN_RENDER", "FLAGS", "id"},
       {2, 5, 7}},
      {"empty directory", {}, {"A"}, {-1}},
      {"large directory", many, {"key39", "key7", "key0", "nothere"}, {39, 7, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileBuilder b;
    b.add("root", 0, NODE_DIR);
    const int d = b.add("dir", 1, NODE_DIR);
    for (const auto& [name, v] : c.children) b.add_int(name, d, v);
    CPakFile pak;
    ASSERT_EQ(pak.open(dir.write("t.tpk", b.bytes).string(), 1), 1);
    CPakNode* dir_node = pak.get_root()->find("dir");
    ASSERT_NE(dir_node, nullptr);
    const std::vector<CPakNode*> children = dir_node->get_children().to_vector();

    std::vector<CPakNode*> got(c.keys.size(), reinterpret_cast<CPakNode*>(&b));  // not left as it was
    std::vector<pakscan::Key> keys;
    for (std::size_t k = 0; k < c.keys.size(); ++k) keys.push_back({c.keys[k], &got[k]});
    pakscan::find_children(dir_node, keys.data(), keys.size());
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      SCOPED_TRACE(c.keys[k]);
      EXPECT_EQ(got[k], dir_node->find(c.keys[k]));
      EXPECT_EQ(got[k], c.want[k] < 0 ? nullptr : children.at(static_cast<std::size_t>(c.want[k])));
    }
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakScanTest, NodesWithoutChildrenFindNothing) {
  FileBuilder b;
  b.add("root", 0, NODE_DIR);
  b.add_int("value", 1, 5);
  CPakFile pak;
  ASSERT_EQ(pak.open(dir.write("t.tpk", b.bytes).string(), 1), 1);
  CPakNode* a = reinterpret_cast<CPakNode*>(&b);
  CPakNode* z = a;
  pakscan::find_children(pak.get_root()->find("value"), {{"value", &a}});
  pakscan::find_children(nullptr, {{"value", &z}});
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(z, nullptr);
}

// The type check on the child found under the type key answers and tells
// the user what CPakNode::is_type answers and tells.
TEST_F(PakScanTest, TypeCheckMatchesIsType) {
  struct TypeCase {
    const char* what;
    std::uint16_t type;
    std::string data;
    const char* asked;
  };
  const std::vector<TypeCase> cases = {
      {"same text", NODE_STR32, field("LfMaterial", 32), "LfMaterial"},
      {"other letter case", NODE_STR32, field("lfmaterial", 32), "LFMATERIAL"},
      {"other text", NODE_STR32, field("LfTexture", 32), "LfMaterial"},
      {"longer text", NODE_STR32, field("LfMaterials", 32), "LfMaterial"},
      {"wrong node type", NODE_INT, le32(3), "LfMaterial"},
      {"a longer text type", NODE_STR64, field("LfMaterial", 64), "LfMaterial"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    FileBuilder b;
    b.add("root", 0, NODE_DIR);
    const int d = b.add("dir", 1, NODE_DIR);
    b.add("LF_TYPE", d, c.type, c.data);
    CPakFile pak;
    ASSERT_EQ(pak.open(dir.write("t.tpk", b.bytes).string(), 1), 1);
    CPakNode* dir_node = pak.get_root()->find("dir");
    boxes.clear();
    const int want = dir_node->is_type("LF_TYPE", c.asked);
    const std::vector<std::string> want_boxes = boxes.texts();
    boxes.clear();
    CPakNode* t = nullptr;
    pakscan::find_children(dir_node, {{"lf_type", &t}});
    EXPECT_EQ(pakscan::is_type(t, c.asked), want);
    EXPECT_EQ(boxes.texts(), want_boxes);
  }
  EXPECT_EQ(pakscan::is_type(nullptr, "LfMaterial"), 0);
}

}  // namespace
