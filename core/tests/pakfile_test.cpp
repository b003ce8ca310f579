// The pak tree file. Expected file bytes are put together here from the
// format (file header, 64-byte record headers, little-endian fields, text
// fields in the file code page) and compared with what the writers produce;
// hand-built files check the reader, eager and lazy alike.
#include "core/pak/pakfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testsupport/limitnames.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// ---- byte builders ----
std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
// Builds the bytes by shifting, so the expected file doesn't depend on the machine's byte order:
// 0x11223344 gives 44 33 22 11.
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
// Copies the bit pattern unchanged, which makes the comparison exact: 1.0f is stored as 00 00 80
// 3F.
std::string f32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return le32(u);
}
std::string floats(std::initializer_list<float> fs) {
  std::string s;
  for (float f : fs) s += f32(f);
  return s;
}
// Takes ints, so that values above 127 such as 0xD6 can be listed without a cast at each one.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}
// A fixed field: the given bytes, then zeros up to size.
std::string field(std::string b, std::size_t size) {
  // resize() also shortens: a text longer than the field loses its end without notice, so callers
  // pass what the format is meant to hold.
  b.resize(size, '\0');
  return b;
}
std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The length is given because the text contains NULs. The literal is split after the first one,
// since "\01" in one piece would be read as a single octal escape.
const std::string kFileHeader("tpk\0" "1.0\0", 8);
// 48 name bytes, id and parent of 4 bytes each, type and subtype of 2 each, and a data length of 4
// make 64.
constexpr std::size_t kRecordSize = 64;
// GB18030 (cp936) bytes of a few characters.
const std::string kZhong = bytes({0xD6, 0xD0});  // 中
const std::string kWen = bytes({0xCE, 0xC4});    // 文
const std::string kShi = bytes({0xCA, 0xC7});    // 是
const std::string kGong = bytes({0xB9, 0xA4});   // 工

// One record as the file holds it: name field, id, parent id, type, subtype, data length and then
// the data. Nothing pads the data, so the next record begins right after its last byte. Negative
// ids go in as their two's complement.
std::string record(const std::string& name_bytes, int id, int parent, std::uint16_t type, std::uint16_t sub,
                   const std::string& data) {
  return field(name_bytes, 48) + le32(static_cast<std::uint32_t>(id)) + le32(static_cast<std::uint32_t>(parent)) +
         le16(type) + le16(sub) + le32(static_cast<std::uint32_t>(data.size())) + data;
}
// A record whose length field says something else than the data it carries.
std::string record_len(const std::string& name_bytes, int id, int parent, std::uint16_t type, std::uint32_t length,
                       const std::string& data) {
  return field(name_bytes, 48) + le32(static_cast<std::uint32_t>(id)) + le32(static_cast<std::uint32_t>(parent)) +
         le16(type) + le16(0) + le32(length) + data;
}

// The message for a refused file, starting with the path just as open() was given it.
std::string invalid_text(const std::string& path) { return path + " , 不是一个有效的tpk格式文件!"; }

// Fixture with a temporary folder and a recorder for message boxes. The recorder keeps collecting
// until it is cleared, so a test that expects a message clears it before the next step, and an
// empty list at the end shows that no unexpected message came.
class PakFileTest : public lftest::TempEnvTest {
 protected:
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }
  std::string read(const std::string& p) const { return lftest::TempDir::read(p); }
  lftest::MessageBoxRecorder boxes;
};

// A tree built through the streaming writer, with the ids it was given.
struct Written {
  // The ids come from a running counter and differ from run to run, so they are noted here and
  // built into the expected bytes.
  int root, mesh, count, type, title, file, matrix, vec, flt, color, guid, box, crect, frect, csize, f4, time,
      quat, long_dir, zh_dir, verts, faces, script;
};

// Needs a file opened with create(), as each create call also writes its record. The order of the
// calls is therefore the order in the file, and expected_sample() has to follow it step by step.
Written write_sample(CPakFile& pak) {
  Written w{};
  CPakNode* root = pak.get_root();
  w.root = root->get_id();
  CPakNode* mesh = root->create_dir_node("Mesh");
  w.mesh = mesh->get_id();
  const int count = -7;
  w.count = mesh->create_data_node("count", NODE_INT, &count)->get_id();
  w.type = mesh->create_data_node("LF_TYPE", NODE_STR32, "A text of forty characters, cut at 31!!")->get_id();
  w.title = root->create_data_node("title", NODE_STR64, ("ab" + repeat("是", 40)).c_str())->get_id();
  w.file = root->create_data_node("FILENAME", NODE_FILENAME, repeat("工", 200).c_str())->get_id();
  // Fixed-size values are handed over by address; the node type alone says how many bytes are read
  // from there.
  const MAT m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  w.matrix = root->create_data_node("matrix", NODE_MATRIX, &m)->get_id();
  const VEC v(1.5f, -2, 3.25f);
  w.vec = root->create_data_node("EYE_POS", NODE_VEC, &v)->get_id();
  const float f = 0.1f;
  w.flt = root->create_data_node("gamma", NODE_FLOAT, &f)->get_id();
  const float4 c(0.25f, 0.5f, 0.75f, 1);
  w.color = root->create_data_node("COLOR_DIF", NODE_D3DXCOLOR, &c)->get_id();
  CGuid g;
  g.Data1 = 0x11223344;
  g.Data2 = 0x5566;
  g.Data3 = 0x7788;
  // Rising bytes A0 to A7 make any change in the order of the GUID's last eight bytes visible.
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(0xA0 + i);
  w.guid = root->create_data_node("id", NODE_GUID, &g)->get_id();
  const CBox b(VEC(-1, -2, -3), VEC(4, 5, 6));
  w.box = root->create_data_node("bbox", NODE_BOX, &b)->get_id();
  const IRect r(-1, 2, 300, 400);
  w.crect = root->create_data_node("rect", NODE_CRECT, &r)->get_id();
  const FRect fr(0, 0.25f, 1, 0.75f);
  w.frect = root->create_data_node("area", NODE_FRECT, &fr)->get_id();
  const ISize sz(640, 480);
  w.csize = root->create_data_node("size", NODE_CSIZE, &sz)->get_id();
  w.f4 = root->create_data_node("scale", NODE_FLOAT4, &c)->get_id();
  const std::int32_t t = 1234567;
  w.time = root->create_data_node("time", NODE_TIME, &t)->get_id();
  const QUAT q(0, 0, 0.6f, 0.8f);
  w.quat = root->create_data_node("rot", NODE_QUAT, &q)->get_id();
  // Three characters too many for a name field of 47 bytes and a terminator.
  w.long_dir = root->create_dir_node(std::string(50, 'n').c_str())->get_id();
  w.zh_dir = root->create_dir_node(("ab" + repeat("中", 30)).c_str())->get_id();
  // Back under Mesh after many children of the root: the records of one directory needn't stand
  // together, and a created file isn't in depth-first order.
  const std::vector<VEC> verts = {VEC(1, 2, 3), VEC(-4, 5, -6)};
  w.verts = mesh->create_buf_node("verts", verts, BUF_VEC)->get_id();
  // Indices above 65535 prove that faces are stored with full 32-bit values.
  const std::vector<CFace> faces = {CFace(0, 1, 2), CFace(0x10000, 3, 0xFFFFFFFFu)};
  w.faces = mesh->create_buf_node("faces", faces, BUF_FACE)->get_id();
  w.script = root->create_str_node("script", "print 中文")->get_id();
  return w;
}

// The bytes write_sample() has to produce, put together without any help from the writer under
// test. Adding a node there means adding its record here in the same position.
std::string expected_sample(const Written& w) {
  std::string e = kFileHeader;
  e += record("root", w.root, 0, NODE_DIR, 0, "");
  e += record("Mesh", w.mesh, w.root, NODE_DIR, 0, "");
  // -7 is stored as F9 FF FF FF.
  e += record("count", w.count, w.mesh, NODE_INT, 0, le32(static_cast<std::uint32_t>(-7)));
  e += record("LF_TYPE", w.type, w.mesh, NODE_STR32, 0, field("A text of forty characters, cut", 32));
  // 2 + 40 * 2 bytes cut to at most 63 without splitting a character: 62.
  e += record("title", w.title, w.root, NODE_STR64, 0, field("ab" + repeat(kShi, 30), 64));
  // 400 bytes cut to at most 259: 129 whole characters.
  e += record("FILENAME", w.file, w.root, NODE_FILENAME, 0, field(repeat(kGong, 129), 260));
  e += record("matrix", w.matrix, w.root, NODE_MATRIX, 0,
              floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  e += record("EYE_POS", w.vec, w.root, NODE_VEC, 0, floats({1.5f, -2, 3.25f}));
  e += record("gamma", w.flt, w.root, NODE_FLOAT, 0, f32(0.1f));
  e += record("COLOR_DIF", w.color, w.root, NODE_D3DXCOLOR, 0, floats({0.25f, 0.5f, 0.75f, 1}));
  // The first three GUID parts are little-endian numbers, the last eight bytes are stored as they
  // come.
  e += record("id", w.guid, w.root, NODE_GUID, 0,
              le32(0x11223344) + le16(0x5566) + le16(0x7788) + bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
  e += record("bbox", w.box, w.root, NODE_BOX, 0, floats({-1, -2, -3, 4, 5, 6}));
  e += record("rect", w.crect, w.root, NODE_CRECT, 0,
              le32(static_cast<std::uint32_t>(-1)) + le32(2) + le32(300) + le32(400));
  e += record("area", w.frect, w.root, NODE_FRECT, 0, floats({0, 0.25f, 1, 0.75f}));
  e += record("size", w.csize, w.root, NODE_CSIZE, 0, le32(640) + le32(480));
  e += record("scale", w.f4, w.root, NODE_FLOAT4, 0, floats({0.25f, 0.5f, 0.75f, 1}));
  e += record("time", w.time, w.root, NODE_TIME, 0, le32(1234567));
  e += record("rot", w.quat, w.root, NODE_QUAT, 0, floats({0, 0, 0.6f, 0.8f}));
  // 50 letters cut to 47; the 48th byte of the field remains for the terminator.
  e += record(std::string(47, 'n'), w.long_dir, w.root, NODE_DIR, 0, "");
  // 2 + 30 * 2 bytes cut to at most 47: 46.
  e += record("ab" + repeat(kZhong, 22), w.zh_dir, w.root, NODE_DIR, 0, "");
  e += record("verts", w.verts, w.mesh, NODE_BUF, BUF_VEC, floats({1, 2, 3, -4, 5, -6}));
  e += record("faces", w.faces, w.mesh, NODE_BUF, BUF_FACE,
              le32(0) + le32(1) + le32(2) + le32(0x10000) + le32(3) + le32(0xFFFFFFFFu));
  // Text buffers are stored without a terminator, so the length is 6 + 4 = 10 bytes.
  e += record("script", w.script, w.root, NODE_BUF, BUF_TEXT, "print " + kZhong + kWen);
  return e;
}

// ---- a hand-built file for the reader ----
struct HandFile {
  // Ids are fixed numbers in this file, since no writer is involved.
  std::string bytes;
  static constexpr int kRoot = 100, kCam = 101, kCamDup = 102, kSub = 103, kOther = 104;
};

// Puts together a valid file in an order the writers needn't produce, with names and ids that
// occur more than once. check_hand_file() knows each value by heart, so the two have to be changed
// together.
HandFile hand_file() {
  HandFile h;
  std::string& b = h.bytes;
  b = kFileHeader;
  b += record("root", HandFile::kRoot, 0, NODE_DIR, 0, "");
  b += record("Camera", HandFile::kCam, HandFile::kRoot, NODE_DIR, 0, "");
  b += record("LF_TYPE", 200, HandFile::kCam, NODE_STR32, 0, field("CCamera", 32));
  b += record("EYE_POS", 201, HandFile::kCam, NODE_VEC, 0, floats({1, 2, 3}));
  b += record("Other", HandFile::kOther, HandFile::kRoot, NODE_DIR, 0, "");
  b += record("count", 202, HandFile::kCam, NODE_INT, 0, le32(42));  // after a sibling of its parent
  // A text of mixed widths: CA C7 for 是, one byte for x, D6 D0 for 中, then zeros up to 64.
  b += record("name", 203, HandFile::kCam, NODE_STR64, 0, field(kShi + "x" + kZhong, 64));
  b += record("verts", 204, HandFile::kCam, NODE_BUF, BUF_VEC, floats({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  b += record("faces", 205, HandFile::kCam, NODE_BUF, BUF_FACE, le32(0) + le32(1) + le32(2) + le32(2) + le32(1) + le32(3));
  b += record("uv", 206, HandFile::kCam, NODE_BUF, BUF_VEC2, floats({0.5f, 1}));
  // Three 16-bit indices, the last at the upper limit of its type.
  b += record("idx16", 207, HandFile::kCam, NODE_BUF, BUF_FACE16, le16(1) + le16(2) + le16(65535));
  b += record("keys", 208, HandFile::kCam, NODE_BUF, BUF_FLOAT, floats({0.25f, -8}));
  // 4 + 2 + 2 + 8 bytes make one GUID of 16.
  b += record("guids", 209, HandFile::kCam, NODE_BUF, BUF_RAW, le32(1) + le16(2) + le16(3) + std::string(8, '\x09'));
  // 3 + 2 + 1 + 6 bytes, 12 in all, with a NUL in the middle that text reading must stop at and
  // raw reading must not.
  b += record("text", 210, HandFile::kCam, NODE_BUF, BUF_TEXT, "hi " + kWen + std::string(1, '\0') + "junk!!");
  b += record("Sub", HandFile::kSub, HandFile::kCam, NODE_DIR, 0, "");
  b += record("deep", 211, HandFile::kSub, NODE_FLOAT, 0, f32(2.5f));
  // A second directory with the id of the first: records name the first.
  b += record("camera", HandFile::kCamDup, HandFile::kRoot, NODE_DIR, 0, "");
  b += record("late", 212, HandFile::kCam, NODE_INT, 0, le32(7));
  // Id 101 now belongs to two directories. "orphan" below names 101 as its parent and is expected
  // in the first Camera, not in this one.
  b += record("CAMERA", HandFile::kCam, HandFile::kRoot, NODE_DIR, 0, "");
  b += record("orphan", 213, HandFile::kCam, NODE_INT, 0, le32(8));
  return h;
}

// Runs the same checks for both ways of opening. The one expected difference is whether the data
// of a node is still in the file. A failed ASSERT leaves this function only; the calling test goes
// on.
void check_hand_file(CPakFile& pak, int eager) {
  SCOPED_TRACE(eager ? "eager" : "lazy");
  CPakNode* root = pak.get_root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->get_name(), "root");
  EXPECT_EQ(root->get_id(), HandFile::kRoot);
  ASSERT_EQ(root->get_children().size(), 4u);
  const char* top[] = {"Camera", "Other", "camera", "CAMERA"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(root->get_children().to_vector()[i]->get_name(), top[i]);

  // The first match in file order is returned, even though the last of the three is spelled
  // exactly like this.
  CPakNode* cam = root->find("CAMERA");  // the first of three with the name
  ASSERT_EQ(cam, root->get_children().to_vector()[0]);
  // The stored text is "CCamera"; the comparison ignores case in the value as well as in the name.
  EXPECT_TRUE(cam->is_type("LF_TYPE", "ccamera"));
  EXPECT_EQ(cam->is_data_in_file(), eager ? 0 : 1);
  std::vector<std::string> names;
  for (CPakNode* c : cam->get_children()) names.push_back(c->get_name());
  // Children keep the order of their records, including "late" and "orphan", which come long after
  // the directory itself.
  const std::vector<std::string> want = {"LF_TYPE", "EYE_POS", "count", "name",  "verts", "faces", "uv",
                                         "idx16",   "keys",    "guids", "text",  "Sub",   "late",  "orphan"};
  EXPECT_EQ(names, want);

  VEC eye(0, 0, 0);
  ASSERT_NE(cam->find_data("eye_pos", NODE_VEC, &eye, 1), nullptr);
  EXPECT_EQ(eye, VEC(1, 2, 3));
  int count = 0;
  cam->find_data("count", NODE_INT, &count, 1);
  EXPECT_EQ(count, 42);
  std::string name;
  ASSERT_NE(cam->find_text("name", NODE_STR64, name, 1), nullptr);
  EXPECT_EQ(name, "是x中");
  char name_field[64];
  // The fixed field gets the UTF-8 form, 3 + 1 + 3 bytes and a terminator, though the file stores
  // the text in five.
  EXPECT_EQ(cam->find("name")->get_data(NODE_STR64, name_field), 1);
  EXPECT_STREQ(name_field, "是x中");

  std::vector<VEC> verts;
  ASSERT_EQ(cam->find("verts")->get_buffer(&verts), 1);
  EXPECT_EQ(verts, (std::vector<VEC>{VEC(1, 2, 3), VEC(4, 5, 6), VEC(7, 8, 9)}));
  std::vector<CFace> faces;
  ASSERT_EQ(cam->find("faces")->get_buffer(&faces), 1);
  EXPECT_EQ(faces, (std::vector<CFace>{CFace(0, 1, 2), CFace(2, 1, 3)}));
  std::vector<VEC2> uv;
  cam->find("uv")->get_buffer(&uv);
  EXPECT_EQ(uv, std::vector<VEC2>{VEC2(0.5f, 1)});
  std::vector<std::uint16_t> idx;
  cam->find("idx16")->get_buffer(&idx);
  EXPECT_EQ(idx, (std::vector<std::uint16_t>{1, 2, 65535}));
  std::vector<float> keys;
  cam->find("keys")->get_buffer(&keys);
  EXPECT_EQ(keys, (std::vector<float>{0.25f, -8}));
  std::vector<std::uint32_t> words;
  // The requested element type isn't held against the stored subtype: a float buffer read as
  // 32-bit words gives the bit patterns, 0x3E800000 for 0.25 and 0xC1000000 for -8.
  cam->find("keys")->get_buffer(&words);
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0x3E800000u, 0xC1000000u}));
  std::vector<CGuid> guids;
  cam->find("guids")->get_buffer(&guids);
  ASSERT_EQ(guids.size(), 1u);
  // The last eight bytes print as two hexadecimal numbers without leading zeros, so 0x09090909
  // appears as 9090909.
  EXPECT_EQ(guids[0].get_str(), "1-2-3-9090909-9090909");
  std::vector<std::uint8_t> raw;
  cam->find("text")->get_buffer(&raw);
  // Read as bytes, the buffer comes back whole, with the NUL and what follows it.
  EXPECT_EQ(raw.size(), 12u);
  std::string text;
  EXPECT_EQ(cam->get_str_node("TEXT", text), 1);
  EXPECT_EQ(text, "hi 文");  // up to the NUL
  unsigned char exact[12];
  EXPECT_EQ(cam->find("text")->get_buffer_to_mem_allocated(exact, 12), 1);
  EXPECT_EQ(std::memcmp(exact, "hi ", 3), 0);
  // The caller must state the exact length: 11 for a buffer of 12 bytes is refused, not cut.
  EXPECT_EQ(cam->find("text")->get_buffer_to_mem_allocated(exact, 11), 0);

  float deep = 0;
  cam->find("Sub")->find_data("deep", NODE_FLOAT, &deep, 1);
  EXPECT_EQ(deep, 2.5f);
  EXPECT_EQ(cam->find("late")->get_parent_id(), HandFile::kCam);
  EXPECT_EQ(pak.find_node_from_id(211)->get_name(), "deep");
  // Looking up the id that two directories share gives the first of them.
  EXPECT_EQ(pak.find_node_from_id(HandFile::kCam), cam);
  EXPECT_EQ(pak.find_node_from_id(999), nullptr);
  // The count includes the node itself and goes down the whole tree: root, Camera, Other, camera,
  // CAMERA and Sub.
  EXPECT_EQ(root->get_dir_node_count(), 6);
  EXPECT_EQ(cam->get_dir_node_count(), 2);
  EXPECT_EQ(cam->find("Sub")->get_dir_node_count(), 1);
  EXPECT_EQ(cam->find("verts")->get_sub_type(), BUF_VEC);
  EXPECT_EQ(cam->find("verts")->get_length(), 36u);
}

}  // namespace

TEST_F(PakFileTest, CreateWritesTheFormatByteForByte) {
  const std::string p = path("sample.tpk");
  CPakFile pak;
  ASSERT_EQ(pak.create(p), 1);
  EXPECT_EQ(pak.get_full_filename(), p);
  EXPECT_EQ(pak.get_root()->get_name(), "root");
  const Written w = write_sample(pak);
  // The file is compared after closing, as close_file() is the call that reports whether the
  // writing succeeded.
  EXPECT_EQ(pak.close_file(), 1);
  // Closing also drops the tree, so node pointers from before must not be used any more.
  EXPECT_EQ(pak.get_root(), nullptr);
  EXPECT_EQ(pak.get_full_filename(), "");
  EXPECT_EQ(read(p), expected_sample(w));
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, SaveAsWritesTheTreeDepthFirst) {
  // Created in an order that is not depth first.
  const std::string src = path("src.tpk");
  CPakFile pak;
  ASSERT_EQ(pak.create(src), 1);
  CPakNode* root = pak.get_root();
  CPakNode* a = root->create_dir_node("A");
  CPakNode* b = root->create_dir_node("B");
  const int one = 1;
  CPakNode* x = a->create_data_node("x", NODE_INT, &one);
  CPakNode* y = b->create_data_node("y", NODE_STR32, "why");
  CPakNode* sub = a->create_dir_node("sub");
  CPakNode* z = sub->create_buf_node("z", "abcdef", 6, BUF_RAW);
  // Noted before close_file(), which deletes the nodes.
  const int ids[] = {root->get_id(), a->get_id(), b->get_id(), x->get_id(), y->get_id(), sub->get_id(), z->get_id()};
  pak.close_file();
  const std::string created = read(src);
  const std::string e_root = record("root", ids[0], 0, NODE_DIR, 0, "");
  const std::string e_a = record("A", ids[1], ids[0], NODE_DIR, 0, "");
  const std::string e_b = record("B", ids[2], ids[0], NODE_DIR, 0, "");
  const std::string e_y = record("y", ids[4], ids[2], NODE_STR32, 0, field("why", 32));
  const std::string e_sub = record("sub", ids[5], ids[1], NODE_DIR, 0, "");
  // The created file has its records in the order of the create calls: root, A, B, x, y, sub, z.
  EXPECT_EQ(created, kFileHeader + e_root + e_a + e_b + record("x", ids[3], ids[1], NODE_INT, 0, le32(1)) + e_y +
                         e_sub + record("z", ids[6], ids[5], NODE_BUF, 0, "abcdef"));

  for (int eager : {0, 1}) {
    SCOPED_TRACE(eager);
    CPakFile in;
    ASSERT_EQ(in.open(src, eager), 1);
    // Changes to an opened tree stay in memory until it is saved.
    CPakNode* ix = in.get_root()->find("a")->find("x");
    ix->set_name("renamed");
    // 48 bytes leave no room for the terminator. Renaming ignores such a name, whereas creating a
    // node cuts it to 47 bytes.
    ix->set_name(std::string(48, 'q').c_str());  // too long: ignored
    const int two = 2;
    ix->set_data_buf(&two, 4);
    // Three bytes for a node whose length is 6. The length stays, and saving fills the rest with
    // zeros.
    in.get_root()->find("A")->find("sub")->find("z")->set_data_buf("XYZ", 3);  // shorter than its length
    const std::string out = path("out" + std::to_string(eager) + ".tpk");
    ASSERT_EQ(in.save_as(out), 1);
    // Lookups keep the name the node was added under.
    EXPECT_EQ(in.get_root()->find("A")->find("x"), ix);
    EXPECT_EQ(in.get_root()->find("A")->find("renamed"), nullptr);
    EXPECT_EQ(ix->get_name(), "renamed");
    // Now depth first: A comes with x, sub and z before B and y follow. Ids are kept, so parent
    // references remain valid in the new order.
    EXPECT_EQ(read(out), kFileHeader + e_root + e_a + record("renamed", ids[3], ids[1], NODE_INT, 0, le32(2)) + e_sub +
                             record("z", ids[6], ids[5], NODE_BUF, 0, std::string("XYZ\0\0\0", 6)) + e_b + e_y);
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, SaveAsOntoItsOwnSourceKeepsTheData) {
  const std::string p = path("self.tpk");
  CPakFile pak;
  ASSERT_EQ(pak.create(p), 1);
  const Written w = write_sample(pak);
  pak.close_file();
  const std::string original = read(p);

  for (int eager : {0, 1}) {
    SCOPED_TRACE(eager);
    CPakFile in;
    ASSERT_EQ(in.open(p, eager), 1);
    // The file being written is also the one a lazily opened tree takes its data from, so its
    // content mustn't be lost while the new file is made.
    ASSERT_EQ(in.save_as(p), 1);
    // The tree still reads its data after its file was replaced.
    std::vector<VEC> verts;
    ASSERT_EQ(in.get_root()->find("Mesh")->find("verts")->get_buffer(&verts), 1);
    EXPECT_EQ(verts.size(), 2u);
    in.close_file();
    // A second object reads the file itself, because the first might answer from memory.
    CPakFile again;
    ASSERT_EQ(again.open(p, 1), 1);
    std::string script;
    EXPECT_EQ(again.get_root()->get_str_node("script", script), 1);
    EXPECT_EQ(script, "print 中文");
    // Two faces of three 32-bit indices.
    EXPECT_EQ(again.find_node_from_id(w.faces)->get_length(), 24u);
  }
  // Depth first: the same records, Mesh's subtree moved up to follow Mesh.
  const std::string now = read(p);
  EXPECT_EQ(now.size(), original.size());
  const std::string e = expected_sample(w);
  // File header, root and Mesh, 8 + 2 * 64 bytes. Neither record carries data, and both come first
  // in either order, so this much is the same before and after.
  EXPECT_EQ(now.substr(0, 8 + 64 * 2), e.substr(0, 8 + 64 * 2));
  EXPECT_NE(now.find(record("verts", w.verts, w.mesh, NODE_BUF, BUF_VEC, floats({1, 2, 3, -4, 5, -6}))),
            std::string::npos);
  // No temporary file is left behind.
  int files = 0;
  // Counts regular files only; the fixture's subfolders don't matter here.
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_TRUE(boxes.texts().empty());
}

// A file of the longest name a folder can hold (a UI style, a sky box the
// user named) is rewritten in place: the file written beside it first has a
// name that fits.
TEST_F(PakFileTest, SaveAsOntoAFileOfTheLongestNameReplacesIt) {
  for (const char* piece : {"一个很长的界面风格名称", "Style 风格 #2 — ", "a style a user named "}) {
    const std::string name = lftest::name_of_bytes(piece, lftest::kNameLimit, ".ui");
    SCOPED_TRACE(name);
    const std::string p = path(name);
    CPakFile pak;
    ASSERT_EQ(pak.create(p), 1);
    const Written w = write_sample(pak);
    pak.close_file();
    CPakFile in;
    ASSERT_EQ(in.open(p, 1), 1);
    // write_sample() stored -7. Reading 8 later proves that the new file has taken the place of
    // the old one.
    const int changed = 8;
    in.get_root()->find("Mesh")->find("count")->set_data_buf(&changed, 4);
    ASSERT_EQ(in.save_as(p), 1);
    in.close_file();
    CPakFile again;
    ASSERT_EQ(again.open(p, 1), 1);
    int count = 0;
    EXPECT_EQ(again.get_root()->find("Mesh")->find("count")->get_data(NODE_INT, &count), 1);
    EXPECT_EQ(count, changed);
    EXPECT_EQ(again.find_node_from_id(w.faces)->get_length(), 24u);
    again.close_file();
    // "config" and "tmp" belong to the fixture; any other name would be a temporary file left over
    // from saving.
    EXPECT_EQ(lftest::TempDir::names_in(dir.path()), (std::set<std::string>{"config", name, "tmp"}));
    // Removed so that the next round finds the same folder content.
    fs::remove(p);
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, EagerAndLazyReadTheSameAnswers) {
  const std::string p = dir.write("hand.tpk", hand_file().bytes).string();
  for (int eager : {0, 1}) {
    CPakFile pak;
    ASSERT_EQ(pak.open(p, eager), 1);
    EXPECT_EQ(pak.get_full_filename(), p);
    check_hand_file(pak, eager);
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, WrittenFileReadsBack) {
  const std::string p = path("back.tpk");
  CPakFile pak;
  ASSERT_EQ(pak.create(p), 1);
  const Written w = write_sample(pak);
  pak.close_file();
  for (int eager : {0, 1}) {
    SCOPED_TRACE(eager);
    CPakFile in;
    ASSERT_EQ(in.open(p, eager), 1);
    CPakNode* root = in.get_root();
    // Ids are read from the file, not given out anew.
    EXPECT_EQ(root->get_id(), w.root);
    std::string s;
    root->find("Mesh")->find_text("LF_TYPE", NODE_STR32, s, 1);
    EXPECT_EQ(s, "A text of forty characters, cut");  // 31 characters
    root->find_text("title", NODE_STR64, s, 1);
    // Reading converts back to UTF-8 and shows the cut made on writing: 62 file bytes are "ab" and
    // 30 characters.
    EXPECT_EQ(s, "ab" + repeat("是", 30));
    root->find_text("FILENAME", NODE_FILENAME, s, 1);
    EXPECT_EQ(s, repeat("工", 129));
    // Into a fixed field, UTF-8 (three bytes a character here) is cut whole.
    char f64[64];
    root->find_data("title", NODE_STR64, f64, 1);
    // 2 + 20 * 3 = 62 bytes fit beside the terminator; a 21st character would need 65. The string
    // version above has no such limit and gives all 30.
    EXPECT_EQ(std::string(f64), "ab" + repeat("是", 20));
    MAT m;
    root->find_data("matrix", NODE_MATRIX, &m, 1);
    EXPECT_EQ(m, MAT(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    CGuid g;
    root->find_data("id", NODE_GUID, &g, 1);
    // The last eight bytes are printed as two little-endian numbers, so A0 A1 A2 A3 appears as
    // a3a2a1a0.
    EXPECT_EQ(g.get_str(), "11223344-5566-7788-a3a2a1a0-a7a6a5a4");
    CBox b;
    root->find_data("bbox", NODE_BOX, &b, 1);
    EXPECT_EQ(b, CBox(VEC(-1, -2, -3), VEC(4, 5, 6)));
    IRect r;
    root->find_data("rect", NODE_CRECT, &r, 1);
    EXPECT_EQ(r, IRect(-1, 2, 300, 400));
    QUAT q;
    root->find_data("rot", NODE_QUAT, &q, 1);
    EXPECT_EQ(q, QUAT(0, 0, 0.6f, 0.8f));
    // The name was cut to 2 + 22 * 2 = 46 bytes on writing. find() doesn't cut what it is asked
    // for, so 23 characters match nothing.
    EXPECT_NE(root->find(("ab" + repeat("中", 22)).c_str()), nullptr);
    EXPECT_EQ(root->find(("ab" + repeat("中", 23)).c_str()), nullptr);
    std::vector<CFace> faces;
    root->find("mesh")->find("FACES")->get_buffer(&faces);
    EXPECT_EQ(faces, (std::vector<CFace>{CFace(0, 1, 2), CFace(0x10000, 3, 0xFFFFFFFFu)}));
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, DamagedFilesAreRefusedWholly) {
  const std::string root = record("root", 1, 0, NODE_DIR, 0, "");
  // Apart from the first entry, which shows that the building blocks themselves are accepted, each
  // case breaks one rule: the file header, a record that runs past the end, a parent that isn't an
  // earlier directory, a length that doesn't suit its type, or a type that doesn't exist.
  const struct {
    const char* name;
    std::string bytes;
    bool opens;
  } cases[] = {
      {"sound", kFileHeader + root + record("a", 2, 1, NODE_INT, 0, le32(5)), true},
      {"only the file header", kFileHeader, false},
      {"empty", "", false},
      {"cut file header", std::string("tpk\0" "1.", 6), false},
      {"wrong magic", std::string("tpk\0" "2.0\0", 8) + root, false},
      {"wrong tag", std::string("tpx\0" "1.0\0", 8) + root, false},
      {"truncated record header", kFileHeader + root + std::string(30, 'x'), false},
      {"length past the end", kFileHeader + root + record_len("b", 2, 1, NODE_BUF, 1000, "0123456789"), false},
      {"length of 4 GB", kFileHeader + root + record_len("b", 2, 1, NODE_BUF, 0xFFFFFFFFu, "0123"), false},
      {"unknown parent", kFileHeader + root + record("a", 2, 99, NODE_INT, 0, le32(5)), false},
      {"parent is not a directory",
       kFileHeader + root + record("a", 2, 1, NODE_INT, 0, le32(5)) + record("b", 3, 2, NODE_INT, 0, le32(6)), false},
      {"parent comes later",
       kFileHeader + root + record("b", 3, 2, NODE_INT, 0, le32(6)) + record("a", 2, 1, NODE_DIR, 0, ""), false},
      {"int of 8 bytes", kFileHeader + root + record("a", 2, 1, NODE_INT, 0, le32(5) + le32(6)), false},
      {"str32 of 31 bytes", kFileHeader + root + record("s", 2, 1, NODE_STR32, 0, std::string(31, 'x')), false},
      {"directory with data", kFileHeader + root + record("d", 2, 1, NODE_DIR, 0, "abcd"), false},
      {"unknown type", kFileHeader + root + record("u", 2, 1, 19, 0, "abcd"), false},
      {"type zero", kFileHeader + root + record("u", 2, 1, 0, 0, ""), false},
      {"root is not a directory", kFileHeader + record("root", 1, 0, NODE_INT, 0, le32(1)), false},
  };
  // A length of 0xFFFFFFFF added to a 32-bit position would wrap round to just before it, so the
  // check against the file's end has to hold without overflow.
  for (const auto& c : cases) {
    // A lazy open refuses the same files, so all record headers are examined while opening, not
    // when a node is first used.
    for (int eager : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (eager ? " eager" : " lazy"));
      const std::string p = dir.write(std::string(c.name) + ".tpk", c.bytes).string();
      CPakFile pak;
      // A tree held before is gone after a failed open too.
      ASSERT_EQ(pak.open(dir.write("good.tpk", kFileHeader + root).string(), eager), 1);
      ASSERT_NE(pak.get_root(), nullptr);
      boxes.clear();
      EXPECT_EQ(pak.open(p, eager), c.opens ? 1 : 0);
      if (c.opens) {
        EXPECT_TRUE(boxes.texts().empty());
      } else {
        // Exactly one message, whatever is wrong with the file.
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{invalid_text(p)});
        EXPECT_EQ(pak.get_root(), nullptr);
        EXPECT_EQ(pak.get_full_filename(), "");
      }
    }
  }
}

TEST_F(PakFileTest, UnterminatedNameKeepsItsFirst47Bytes) {
  const std::string p = dir.write("noterm.tpk", kFileHeader + record("root", 1, 0, NODE_DIR, 0, "") +
                                                    record(std::string(48, 'k'), 2, 1, NODE_INT, 0, le32(3)))
                            .string();
  CPakFile pak;
  ASSERT_EQ(pak.open(p, 0), 1);
  ASSERT_EQ(pak.get_root()->get_children().size(), 1u);
  // The file's field holds 48 letters and no terminator; the name ends after 47, as if the last
  // byte were one.
  EXPECT_EQ(pak.get_root()->get_children().to_vector()[0]->get_name(), std::string(47, 'k'));
  EXPECT_NE(pak.get_root()->find(std::string(47, 'K').c_str()), nullptr);
}

TEST_F(PakFileTest, FilesThatCannotBeOpened) {
  CPakFile pak;
  const std::string missing = path("missing.tpk");
  // open() has its own messages for a missing file and for a folder, different from the one for
  // damaged content.
  EXPECT_EQ(pak.open(missing, 0), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{missing + " was not found."});
  boxes.clear();
  EXPECT_EQ(pak.open(dir.path().string(), 1), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{dir.path().string() + " , 是文件夹, 不是文件!"});
  boxes.clear();
  const std::string nowhere = path("no/such/folder/x.tpk");
  EXPECT_EQ(pak.create(nowhere), 0);
  // The reason stays available as an errno value, here that the folder doesn't exist.
  EXPECT_EQ(pak.get_write_error(), ENOENT);
  EXPECT_EQ(pak.save_as(nowhere), 0);
  // create() and save_as() report once each, with the same text.
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Can't wirte to file: " + nowhere, "Can't wirte to file: " + nowhere}));
}

TEST_F(PakFileTest, WriteFailureIsNotReportedAsSuccess) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CPakFile pak;
  // /dev/full can be opened like any file and fails on writing, so create() succeeds and the error
  // comes later.
  ASSERT_EQ(pak.create("/dev/full"), 1);
  // One MiB is enough for the failure to show up in the create call rather than at closing.
  std::vector<std::uint8_t> big(1 << 20, 7);
  CPakNode* n = pak.get_root()->create_buf_node("big", big, BUF_RAW);
  EXPECT_EQ(n, nullptr);
  // After one failed write, further nodes are refused, and close_file() still reports the failure.
  EXPECT_EQ(pak.get_root()->create_dir_node("after"), nullptr);
  EXPECT_EQ(pak.close_file(), 0);
  // Three calls failed, but the user is told once.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can't wirte to file: /dev/full"});
  // Why, for callers that say it in their own words; a new file starts clean.
  EXPECT_EQ(pak.get_write_error(), ENOSPC);
  ASSERT_EQ(pak.create(path("fresh.tpk")), 1);
  EXPECT_EQ(pak.get_write_error(), 0);
  EXPECT_EQ(pak.close_file(), 1);
}

TEST_F(PakFileTest, NamesLookupsAndRefusals) {
  const std::string p = path("names.tpk");
  CPakFile pak;
  ASSERT_EQ(pak.create(p), 1);
  CPakNode* root = pak.get_root();
  const std::string long_name(50, 'L');
  ASSERT_NE(root->create_dir_node(long_name.c_str()), nullptr);
  // find() compares the whole argument: neither 50 nor 48 letters match the stored 47.
  EXPECT_EQ(root->find(long_name.c_str()), nullptr);
  EXPECT_NE(root->find(long_name.substr(0, 47).c_str()), nullptr);
  EXPECT_EQ(root->find(long_name.substr(0, 48).c_str()), nullptr);
  CPakNode* mesh = root->create_dir_node("MESH");
  EXPECT_EQ(root->find("Mesh"), mesh);
  EXPECT_EQ(root->find("mesh"), mesh);
  CPakNode* first = root->create_dir_node("twin", 1);
  // The second argument of 1 permits a name that is already taken; without it the call would be
  // refused. Lookups continue to give the first.
  CPakNode* second = root->create_dir_node("TWIN", 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(root->find("twin"), first);
  // Only single-byte letters fold: 丄 is 81 41 in the file, 乤 is 81 61.
  CPakNode* shang = root->create_dir_node("丄");
  // Folding byte by byte would turn 41 into 61 inside the character and make the two names equal,
  // so that the second one would be refused as a duplicate.
  EXPECT_EQ(root->find("乤"), nullptr);
  EXPECT_NE(root->create_dir_node("乤"), nullptr);
  EXPECT_EQ(root->find("丄"), shang);
  EXPECT_TRUE(boxes.texts().empty());

  // "mesh" clashes with "MESH". The message quotes the name as it was asked for, not the existing
  // one.
  EXPECT_EQ(root->create_dir_node("mesh"), nullptr);
  const int v = 1;
  ASSERT_NE(mesh->create_data_node("value", NODE_INT, &v), nullptr);
  // Names are unique within a directory across node types: neither a float nor a buffer may share
  // the name of the int.
  EXPECT_EQ(mesh->create_data_node("VALUE", NODE_FLOAT, &v), nullptr);
  EXPECT_EQ(mesh->create_buf_node("Value", "x", 1, 0), nullptr);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"mesh : such node name already exist, Create Failed!",
                                                     "VALUE : such node name already exist, Create Failed!",
                                                     "Value : such node name already exist, Create Failed!"}));
  boxes.clear();

  CPakNode* value = mesh->find("value");
  // A value can't have children. For data nodes this is refused silently, the two calls below give
  // a message.
  EXPECT_EQ(value->create_data_node("x", NODE_INT, &v), nullptr);
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_EQ(value->create_buf_node("x", "x", 1, 0), nullptr);
  EXPECT_EQ(value->create_dir_node("x"), nullptr);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Only DIR NODE can create data node!",
                                                     "Only DIR NODE can create data node!"}));
  boxes.clear();
  // Types without a fixed length are not data nodes.
  EXPECT_EQ(mesh->create_data_node("b", NODE_BUF, "x"), nullptr);
  EXPECT_EQ(mesh->create_data_node("d", NODE_DIR, nullptr), nullptr);
  EXPECT_TRUE(boxes.texts().empty());
  // An unknown type is reported, unlike the two known types above that have no fixed length.
  EXPECT_EQ(mesh->create_data_node("u", 40, &v), nullptr);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"get data length err!"});
  boxes.clear();

  // 64 children: lookups through the index agree with the first-added rule.
  CPakNode* many = root->create_dir_node("many");
  for (int i = 0; i < 64; ++i) many->create_dir_node(("n" + std::to_string(i)).c_str());
  // Added last, differing in case from the sixth child, which must remain the one found.
  CPakNode* dup = many->create_dir_node("N5", 1);
  EXPECT_EQ(many->find("n5"), many->get_children().to_vector()[5]);
  EXPECT_NE(many->find("n5"), dup);
  EXPECT_EQ(many->find("n64"), nullptr);
  // A small directory, looked up in and out of the order its keys were
  // written, then given a second child of a name already looked up: the
  // first child of a name is found whatever was asked before.
  CPakNode* small = root->create_dir_node("small");
  std::vector<CPakNode*> keys;
  for (const char* k : {"a", "b", "c", "d"}) keys.push_back(small->create_dir_node(k));
  for (int pass = 0; pass < 2; ++pass) {
    // Asks in upper case for children created in lower case, with forward steps, a repeat and
    // jumps back, so a lookup that starts from the last hit is tried in each direction.
    for (int i : {0, 1, 2, 3, 3, 1, 0, 2}) EXPECT_EQ(small->find(std::string(1, char('A' + i)).c_str()), keys[i]);
    EXPECT_EQ(small->find("e"), nullptr);
    EXPECT_EQ(small->find("c"), keys[2]);
    // Each pass leaves one more "B" behind, so the directory ends up with six children.
    CPakNode* again = small->create_dir_node("B", 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(small->find("b"), keys[1]);
    EXPECT_EQ(small->find("d"), keys[3]);
    EXPECT_EQ(small->find("b"), keys[1]);
  }
  // Taken before close_file() deletes the tree.
  const std::size_t children = root->get_children().size();
  pak.close_file();

  // The refused nodes were never written.
  CPakFile in;
  ASSERT_EQ(in.open(p, 0), 1);
  EXPECT_EQ(in.get_root()->get_children().size(), children);
  // Only "value" reached the file; the two refused nodes of the same name didn't.
  EXPECT_EQ(in.get_root()->find("mesh")->get_children().size(), 1u);
  EXPECT_EQ(in.get_root()->find(long_name.c_str()), nullptr);
  EXPECT_EQ(in.get_root()->find("many")->find("N5")->get_children().size(), 0u);
  EXPECT_EQ(in.get_root()->find("many")->find("n5"), in.get_root()->find("many")->get_children().to_vector()[5]);
  const std::vector<CPakNode*> read_small = in.get_root()->find("small")->get_children().to_vector();
  ASSERT_EQ(read_small.size(), 6u);
  // The position in "abcd" of the letter in lower case is the position of the expected child, so
  // "b" and "B" both have to give the second one.
  for (const char* k : {"c", "d", "b", "a", "B"})
    EXPECT_EQ(in.get_root()->find("small")->find(k), read_small[std::string("abcd").find(char(std::tolower(*k)))]);
  // An opened tree takes no new nodes.
  EXPECT_EQ(in.get_root()->create_dir_node("new"), nullptr);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can't wirte to file: " + p});
}

TEST_F(PakFileTest, ReadingRulesAndMessages) {
  const std::string p = dir.write("hand.tpk", hand_file().bytes).string();
  CPakFile pak;
  ASSERT_EQ(pak.open(p, 1), 1);
  CPakNode* cam = pak.get_root()->find("Camera");

  // An arbitrary value that shows whether a failed lookup touches the output.
  int out = 12345;
  // The last argument decides whether a missing node is reported; the result is null either way.
  EXPECT_EQ(cam->find_data("nothing", NODE_INT, &out, 0), nullptr);
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_EQ(cam->find_data("nothing", NODE_INT, &out, 1), nullptr);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"nothing : such node not exist! find_data Err!"});
  boxes.clear();
  // Another type: the node comes back, the output stays as it was.
  EXPECT_EQ(cam->find_data("EYE_POS", NODE_INT, &out, 1), cam->find("EYE_POS"));
  EXPECT_EQ(out, 12345);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"3 != 8, err get_data(), mode type mismatch"});
  boxes.clear();

  // A directory without such a child, or a node that isn't a directory, simply isn't of the type;
  // no message is given.
  EXPECT_EQ(pak.get_root()->find("Other")->is_type("LF_TYPE", "CCamera"), 0);
  EXPECT_EQ(cam->is_type("LF_TYPE", "CCameraX"), 0);
  EXPECT_EQ(cam->is_type("LF_TYPE", "CCAMERA"), 1);
  EXPECT_EQ(cam->find("count")->is_type("LF_TYPE", "CCamera"), 0);
  EXPECT_TRUE(boxes.texts().empty());

  std::vector<VEC> v;
  EXPECT_EQ(cam->find("count")->get_buffer(&v), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"type mismatch, get buffer err"});
  boxes.clear();
  unsigned char buf_out[64];
  // Buffers aren't read with get_data(), which returns 0 for them.
  EXPECT_EQ(cam->find("verts")->get_data(NODE_BUF, buf_out), 0);
  // A directory has a data length of 0, so there is nothing to copy and a null output is accepted.
  EXPECT_EQ(cam->get_data(NODE_DIR, nullptr), 1);

  // A buffer that is not a whole number of elements gives its whole ones.
  CPakNode* keys = cam->find("guids");  // 16 bytes
  // Ten bytes in a record of 16: the first two floats are whole, the third is half filled, and the
  // fourth lies entirely in the zero-filled rest.
  keys->set_data_buf("0123456789", 10);
  std::vector<std::uint8_t> b8;
  std::vector<std::uint16_t> b16;
  std::vector<float> bf;
  std::vector<VEC> bv;
  std::vector<CGuid> bg;
  ASSERT_EQ(keys->get_buffer(&bf), 1);
  EXPECT_EQ(bf.size(), 4u);  // the record still says 16 bytes: the missing part reads as zeros
  EXPECT_EQ(bf[3], 0.0f);
  CPakNode* text = cam->find("text");  // 12 bytes
  // 12 bytes are one VEC, six 16-bit values or twelve bytes. They are no complete GUID of 16, and
  // even that counts as a success with an empty result.
  ASSERT_EQ(text->get_buffer(&bv), 1);
  EXPECT_EQ(bv.size(), 1u);
  ASSERT_EQ(text->get_buffer(&bg), 1);
  EXPECT_TRUE(bg.empty());
  ASSERT_EQ(text->get_buffer(&b16), 1);
  EXPECT_EQ(b16.size(), 6u);
  ASSERT_EQ(text->get_buffer(&b8), 1);
  EXPECT_EQ(b8.size(), 12u);

  // A value held in memory is copied only as far as the type's length.
  CPakNode* count = cam->find("count");
  std::vector<unsigned char> long_value(100, 0x11);
  // 100 bytes for an INT, of which just the first four may reach the output.
  count->set_data_buf(long_value.data(), static_cast<int>(long_value.size()));
  auto* exact = new std::int32_t(0);  // exactly four bytes: any overrun is caught
  EXPECT_EQ(count->get_data(NODE_INT, exact), 1);
  EXPECT_EQ(*exact, 0x11111111);
  // One byte for an INT: the other three read as zeros. Left untouched they would keep the 0x11
  // bytes of the read before, and the result would be 0x11111105.
  count->set_data_buf("\x05", 1);
  EXPECT_EQ(count->get_data(NODE_INT, exact), 1);
  EXPECT_EQ(*exact, 5);
  delete exact;

  EXPECT_EQ(CPakNode::get_type_length(NODE_DIR), 0);
  // -1 stands for a length that varies from node to node, 0 for a directory.
  EXPECT_EQ(CPakNode::get_type_length(NODE_BUF), -1);
  EXPECT_EQ(CPakNode::get_type_length(NODE_FILENAME), 260);
  EXPECT_EQ(CPakNode::get_type_length(NODE_BOX), 24);
  EXPECT_EQ(CPakNode::get_type_name(NODE_D3DXCOLOR), "NODE_D3DXCOLOR");
  EXPECT_EQ(CPakNode::get_type_name(19), "such type not exist!");
  EXPECT_TRUE(boxes.texts().empty());
  // An unknown type gives 0 as well, like a directory, but with a message.
  EXPECT_EQ(CPakNode::get_type_length(19), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"get data length err!"});
}

TEST_F(PakFileTest, IdsComeFromOneCounter) {
  const std::string p = dir.write("hand.tpk", hand_file().bytes).string();
  CPakNode* a = CPakNode::new_one("a", 0, NODE_DIR, nullptr);
  CPakFile pak;
  ASSERT_EQ(pak.open(p, 0), 1);  // 20 records, each takes a number
  CPakNode* b = CPakNode::new_one("b", 0, NODE_DIR, nullptr);
  // The 20 records read in between each used up a number, and b takes the next. The counter is
  // shared by nodes made by hand and nodes read from a file.
  EXPECT_GE(b->get_id(), a->get_id() + 21);
  EXPECT_EQ(pak.get_root()->get_id(), HandFile::kRoot);  // the file keeps its own
  // The node is filed under the name given here, not under its own name "b", and from now on
  // belongs to a.
  a->add_child("Child", b);
  EXPECT_EQ(a->find("CHILD"), b);
  EXPECT_EQ(a->get_dir_node_count(), 2);
  // Deletes b too.
  delete a;
}

TEST_F(PakFileTest, EmptyTreeSavesJustTheFileHeader) {
  CPakFile pak;
  const std::string p = path("empty.tpk");
  // Nothing was created or opened before: saving an empty object succeeds and writes 8 bytes.
  ASSERT_EQ(pak.save_as(p), 1);
  EXPECT_EQ(read(p), kFileHeader);
  // Such a file holds no root: it is refused like a file cut after its header.
  EXPECT_EQ(pak.open(p, 1), 0);
  EXPECT_EQ(pak.get_root(), nullptr);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{invalid_text(p)});
}

TEST_F(PakFileTest, CreatedTreeCanBeSavedWhileStillOpen) {
  const std::string p = path("live.tpk");
  CPakFile pak;
  ASSERT_EQ(pak.create(p), 1);
  const Written w = write_sample(pak);
  const std::string copy = path("copy.tpk");
  // The source is still being written, so saving has to get at data that close_file() hasn't
  // finished yet.
  ASSERT_EQ(pak.save_as(copy), 1);
  pak.close_file();
  // The same records; Mesh's children follow Mesh.
  const std::string a = read(p), b = read(copy);
  // Both files hold the same records in a different order, so just their sizes can be compared
  // directly.
  EXPECT_EQ(a.size(), b.size());
  CPakFile in;
  ASSERT_EQ(in.open(copy, 0), 1);
  std::vector<CFace> faces;
  in.find_node_from_id(w.faces)->get_buffer(&faces);
  EXPECT_EQ(faces.size(), 2u);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, DeepTreesOpenAndCloseWithoutRecursion) {
  // 200,000 directories, each inside the one before.
  const int depth = 200000;
  std::string b = kFileHeader;
  b.reserve(8 + 64u * depth);
  // Directory i has i - 1 as its parent, and the root has 0, so the file is a single chain.
  for (int i = 1; i <= depth; ++i) b += record("d", i, i - 1, NODE_DIR, 0, "");
  const std::string p = dir.write("deep.tpk", b).string();
  CPakFile pak;
  ASSERT_EQ(pak.open(p, 0), 1);
  // Counting, saving and closing each have to walk 200,000 levels; one call per level could use up
  // the stack.
  EXPECT_EQ(pak.get_root()->get_dir_node_count(), depth);
  ASSERT_NE(pak.find_node_from_id(depth), nullptr);
  EXPECT_EQ(pak.find_node_from_id(depth)->get_parent_id(), depth - 1);
  const std::string out = path("deep2.tpk");
  ASSERT_EQ(pak.save_as(out), 1);
  // A chain is already in depth-first order, so saving gives the same bytes.
  EXPECT_EQ(read(out), b);
  pak.close_file();
  EXPECT_EQ(pak.get_root(), nullptr);
}

TEST_F(PakFileTest, EmptyTextNodeReadsAsEmptyText) {
  const std::string p = path("empty.tpk");
  CPakFile pak;
  ASSERT_EQ(pak.create(p), 1);
  ASSERT_NE(pak.get_root()->create_str_node("script", ""), nullptr);
  pak.close_file();
  for (int eager : {0, 1}) {
    SCOPED_TRACE(eager);
    CPakFile in;
    ASSERT_EQ(in.open(p, eager), 1);
    // Filled beforehand, because reading an empty node must empty the text and not leave it alone.
    std::string text = "left over";
    EXPECT_EQ(in.get_root()->get_str_node("script", text), 1);
    EXPECT_EQ(text, "");
  }
}

TEST_F(PakFileTest, LargeTreesKeepEveryNodeUnderItsParent) {
  // 150,000 records: a directory every 500th, each other record an INT in
  // one of the directories made so far (spread over the whole file), so
  // that parents are looked up far back in the tree.
  const int records = 150000;
  std::string b = kFileHeader;
  // 64 header bytes and 4 of data per record; directories need less.
  b.reserve(8 + 68u * records);
  b += record("root", 1, 0, NODE_DIR, 0, "");
  std::vector<int> dirs{1};
  for (int id = 2; id <= records; ++id) {
    // Multiplying by a large prime before taking the remainder scatters the parents over the
    // directories made so far, while the file stays the same in every run.
    const int parent = dirs[(static_cast<std::size_t>(id) * 7919u) % dirs.size()];
    if (id % 500 == 0) {
      // One directory for every 500 ids gives 300, and with the root 301.
      b += record("d" + std::to_string(id), id, parent, NODE_DIR, 0, "");
      dirs.push_back(id);
    } else {
      // The value is three times the id, so a node paired with the wrong data is noticed.
      b += record("v" + std::to_string(id), id, parent, NODE_INT, 0, le32(static_cast<std::uint32_t>(id) * 3u));
    }
  }
  const std::string p = dir.write("large.tpk", b).string();
  for (int eager : {0, 1}) {
    SCOPED_TRACE(eager);
    CPakFile pak;
    ASSERT_EQ(pak.open(p, eager), 1);
    // Starts at 1 for the root, which is never anybody's child in the loop.
    int seen = 1;
    int wrong = 0;
    // The walk keeps its own list instead of calling itself. The order of visits doesn't matter,
    // as the checks look at one directory at a time.
    std::vector<CPakNode*> pending{pak.get_root()};
    while (!pending.empty()) {
      CPakNode* n = pending.back();
      pending.pop_back();
      int last_id = 0;
      for (CPakNode* c : n->get_children()) {
        ++seen;
        // Children in file order, each under the directory its record names.
        if (c->get_parent_id() != n->get_id() || c->get_id() <= last_id) ++wrong;
        // Ids rise through the file, so rising ids among the children of a directory mean that
        // file order was kept.
        last_id = c->get_id();
        if (c->get_node_type() == NODE_DIR) {
          pending.push_back(c);
          if (c->get_name() != "d" + std::to_string(c->get_id())) ++wrong;
        } else {
          int v = 0;
          if (!c->get_data(NODE_INT, &v) || v != c->get_id() * 3 || c->get_name() != "v" + std::to_string(c->get_id()))
            ++wrong;
        }
      }
    }
    EXPECT_EQ(seen, records);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(pak.get_root()->get_dir_node_count(), static_cast<int>(dirs.size()));
    ASSERT_NE(pak.get_root()->find("d500"), nullptr);
    // While record 500 was built the root was the sole directory, so "d500" lies directly under
    // it.
    EXPECT_NE(pak.get_root()->find("d500")->get_children().size(), 0u);
  }
  EXPECT_TRUE(boxes.texts().empty());
}

namespace {

// Every node of two trees the same: header fields, name bytes, data, children.
void expect_same_tree(CPakNode* a, CPakNode* b) {
  // Pairs still to be compared. Children are added in pairs by position, after their counts were
  // found equal. ASSERT is used where a difference would make the remaining comparisons
  // meaningless, EXPECT elsewhere.
  std::vector<std::pair<CPakNode*, CPakNode*>> pending{{a, b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    SCOPED_TRACE(x->get_name());
    ASSERT_EQ(x->get_id(), y->get_id());
    EXPECT_EQ(x->get_parent_id(), y->get_parent_id());
    EXPECT_EQ(x->get_node_type(), y->get_node_type());
    EXPECT_EQ(x->get_sub_type(), y->get_sub_type());
    ASSERT_EQ(x->get_length(), y->get_length());
    const char* xn = nullptr;
    const char* yn = nullptr;
    // Names are compared as stored bytes with a length, so differences behind the conversion to
    // UTF-8 would show as well.
    const std::size_t xl = x->get_name_bytes(&xn), yl = y->get_name_bytes(&yn);
    EXPECT_EQ(std::string(xn, xl), std::string(yn, yl));
    if (x->get_node_type() == NODE_BUF) {
      std::vector<std::uint8_t> xd, yd;
      EXPECT_EQ(x->get_buffer(&xd), 1);
      EXPECT_EQ(y->get_buffer(&yd), 1);
      EXPECT_EQ(xd, yd);
    } else if (x->get_node_type() != NODE_DIR) {
      // 260 bytes hold the longest fixed type, NODE_FILENAME. Both arrays begin as zeros, so
      // comparing them in full also works for shorter types.
      unsigned char xd[260] = {}, yd[260] = {};
      EXPECT_EQ(x->get_data(x->get_node_type(), xd), 1);
      EXPECT_EQ(y->get_data(y->get_node_type(), yd), 1);
      EXPECT_EQ(std::memcmp(xd, yd, sizeof xd), 0);
    }
    const std::vector<CPakNode*> xc = x->get_children().to_vector(), yc = y->get_children().to_vector();
    ASSERT_EQ(xc.size(), yc.size());
    // The list counts its children separately from walking them, and the two must agree.
    ASSERT_EQ(xc.size(), x->get_children().size());
    for (std::size_t i = 0; i < xc.size(); ++i) pending.push_back({xc[i], yc[i]});
  }
}

}  // namespace

TEST_F(PakFileTest, LazyAndEagerOpensGiveTheSameTreeAndSaveItUnchanged) {
  const std::string src = path("sample.tpk");
  {
    CPakFile pak;
    ASSERT_EQ(pak.create(src), 1);
    // There is no close_file() here: the file is finished when the object goes out of scope,
    // before the next block opens it.
    write_sample(pak);
  }
  // Saved once, the file is depth first; from then on a save of what was
  // opened writes the same bytes, whichever way it was opened. A name field
  // with bytes after its terminator keeps them.
  const std::string first = path("first.tpk");
  {
    CPakFile pak;
    ASSERT_EQ(pak.open(src, 1), 1);
    ASSERT_EQ(pak.save_as(first), 1);
  }
  const std::string saved = read(first);
  std::uint32_t root_id = 0;
  // The root's id follows the 8 bytes of the file header and the 48 of the root's name.
  std::memcpy(&root_id, saved.data() + 8 + 48, 4);
  // The record goes at the end and hangs under the root, so the file is still in depth-first
  // order. Its name field has the bytes "zz" behind the terminator.
  const std::string junk =
      dir.write("junk.tpk", saved + record(std::string("tail\0zz", 7), 999999, static_cast<int>(root_id), NODE_INT, 0, le32(5)))
          .string();
  for (const std::string& p : {first, junk}) {
    CPakFile eager, lazy;
    ASSERT_EQ(eager.open(p, 1), 1);
    ASSERT_EQ(lazy.open(p, 0), 1);
    expect_same_tree(eager.get_root(), lazy.get_root());
    for (CPakFile* pak : {&eager, &lazy}) {
      const std::string out = path("again.tpk");
      ASSERT_EQ(pak->save_as(out), 1);
      // Compared with the file that was opened, so for the second file the bytes behind the
      // terminator have to survive as well.
      EXPECT_EQ(read(out), read(p));
    }
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, ChangesAfterAnOpenLeaveTheFileAndTheOtherNodesAlone) {
  // A file of names in the file code page, ASCII and not.
  std::string b = kFileHeader;
  // These records are already in depth-first order, so after saving just the changed ones may
  // differ.
  b += record("root", 1, 0, NODE_DIR, 0, "");
  b += record(kZhong + kWen, 2, 1, NODE_DIR, 0, "");
  b += record("Value", 3, 2, NODE_INT, 0, le32(10));
  b += record(kShi, 4, 2, NODE_BUF, BUF_RAW, "abcdef");
  b += record("other", 5, 1, NODE_INT, 0, le32(20));
  const std::string p = dir.write("names.tpk", b).string();
  for (int eager : {0, 1}) {
    SCOPED_TRACE(eager);
    CPakFile pak;
    ASSERT_EQ(pak.open(p, eager), 1);
    CPakNode* root = pak.get_root();
    CPakNode* zh = root->find("中文");
    ASSERT_NE(zh, nullptr);
    EXPECT_EQ(zh->get_name(), "中文");
    const char* raw = nullptr;
    EXPECT_EQ(std::string(raw, zh->get_name_bytes(&raw)), kZhong + kWen);
    ASSERT_NE(zh->find("是"), nullptr);
    EXPECT_EQ(zh->find("VALUE"), zh->find("value"));

    // Renamed to a non-ASCII name, new data, a node of its own added.
    CPakNode* value = zh->find("value");
    value->set_name("工x");
    const int changed = 11;
    value->set_data_buf(&changed, 4);
    zh->find("是")->set_data_buf("XY", 2);  // shorter than its length: zero-filled on save
    // new_one() makes a node outside any file; the given parent id 2 is what its record will say
    // once it is saved. add_child() then hands it to the tree.
    CPakNode* added = CPakNode::new_one("加", 2, NODE_DIR, &pak);
    zh->add_child("加", added);

    EXPECT_EQ(value->get_name(), "工x");
    EXPECT_EQ(zh->find("Value"), value);  // found under the name it was read with
    EXPECT_EQ(zh->find("工x"), nullptr);
    EXPECT_EQ(zh->find("加"), added);
    // Replaced data lives in memory, even if the tree was opened lazily.
    EXPECT_EQ(value->is_data_in_file(), 0);
    int v = 0;
    value->get_data(NODE_INT, &v);
    EXPECT_EQ(v, 11);
    // The nodes left alone still read what the file holds.
    root->find("other")->get_data(NODE_INT, &v);
    EXPECT_EQ(v, 20);
    // The lazily opened neighbour is still backed by the file, even after its value was read.
    EXPECT_EQ(root->find("other")->is_data_in_file(), eager ? 0 : 1);

    const std::string out = path("changed" + std::to_string(eager) + ".tpk");
    ASSERT_EQ(pak.save_as(out), 1);
    // The renamed node keeps its id, its place and its parent, and the added one follows as the
    // last child of its directory with the id it got from the counter.
    EXPECT_EQ(read(out), kFileHeader + record("root", 1, 0, NODE_DIR, 0, "") + record(kZhong + kWen, 2, 1, NODE_DIR, 0, "") +
                             record(bytes({0xB9, 0xA4}) + "x", 3, 2, NODE_INT, 0, le32(11)) +
                             record(kShi, 4, 2, NODE_BUF, BUF_RAW, std::string("XY\0\0\0\0", 6)) +
                             record(bytes({0xBC, 0xD3}), added->get_id(), 2, NODE_DIR, 0, "") +
                             record("other", 5, 1, NODE_INT, 0, le32(20)));
    // The source is untouched, and a second save writes the same again.
    EXPECT_EQ(read(p), b);
    const std::string again = path("again" + std::to_string(eager) + ".tpk");
    ASSERT_EQ(pak.save_as(again), 1);
    EXPECT_EQ(read(again), read(out));
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, LargeDirectoriesFindRenamedAndAddedNodes) {
  // More children than a directory searches one by one: lookups go through
  // its index, which must follow renames and additions after an open.
  std::string b = kFileHeader + record("root", 1, 0, NODE_DIR, 0, "");
  // Child i has the id 10 + i and the value i, so both tell which child was found.
  for (int i = 0; i < 100; ++i) b += record("k" + std::to_string(i), 10 + i, 1, NODE_INT, 0, le32(i));
  b += record("K7", 500, 1, NODE_INT, 0, le32(777));  // a second k7: the first stays found
  const std::string p = dir.write("wide.tpk", b).string();
  for (int eager : {0, 1}) {
    SCOPED_TRACE(eager);
    CPakFile pak;
    ASSERT_EQ(pak.open(p, eager), 1);
    CPakNode* root = pak.get_root();
    ASSERT_NE(root->find("k42"), nullptr);
    // 17 is 10 + 7: the first "k7", not the later one with the id 500.
    EXPECT_EQ(root->find("K7")->get_id(), 17);
    // Comes after a first lookup, so an index that has already been built meets the rename.
    root->find("k42")->set_name("renamed");
    EXPECT_EQ(root->find("k42")->get_name(), "renamed");
    EXPECT_EQ(root->find("renamed"), nullptr);
    CPakNode* extra = CPakNode::new_one("extra", 1, NODE_INT, &pak);
    root->add_child("Extra", extra);
    EXPECT_EQ(root->find("EXTRA"), extra);
    // A hundred numbered children, the second K7 and the added one.
    EXPECT_EQ(root->get_children().size(), 102u);
    // Asked in upper case for names stored in lower case. "K42" still finds the renamed node, and
    // "K7" has to give 7, not 777.
    for (int i = 0; i < 100; ++i) {
      CPakNode* n = root->find(("K" + std::to_string(i)).c_str());
      ASSERT_NE(n, nullptr);
      int v = -1;
      n->get_data(NODE_INT, &v);
      EXPECT_EQ(v, i);
    }
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, MemoryOfAClosedFileDoesNotLeakIntoTheNext) {
  // Two large files (their images, node stores and directory tables taken
  // from memory the first leaves behind): the second must read as itself,
  // and a record naming a directory only the first had is still refused.
  auto make = [](int base, int records, bool stray) {
    // The root has the id base, the next 999 records are directories under it, and the rest are
    // values. Record i has the id base + i and holds i, and values go in turn to the directories
    // base + 1 to base + 999. The id and the value therefore check each other.
    std::string b = kFileHeader + record("root", base, 0, NODE_DIR, 0, "");
    for (int i = 1; i < records; ++i) {
      const int parent = i < 1000 ? base : base + 1 + (i % 999);
      b += record((i < 1000 ? "d" : "v") + std::to_string(i), base + i, parent, i < 1000 ? NODE_DIR : NODE_INT, 0,
                  i < 1000 ? "" : le32(static_cast<std::uint32_t>(i)));
    }
    if (stray) b += record("stray", base + records, 7, NODE_INT, 0, le32(0));  // 7 is a directory of the first file
    return b;
  };
  const std::string a = dir.write("a.tpk", make(1, 120000, false)).string();
  // The id ranges of the three files don't overlap, so a node or parent taken over from another
  // file can't pass for a right one.
  const std::string b = dir.write("b.tpk", make(500000, 90000, false)).string();
  const std::string c = dir.write("c.tpk", make(900000, 90000, true)).string();
  for (int eager : {1, 0}) {
    SCOPED_TRACE(eager);
    {
      // Destroyed at the end of this block, so its memory is free for the opens that follow.
      CPakFile first;
      ASSERT_EQ(first.open(a, eager), 1);
    }
    {
      CPakFile third;
      // The last record names directory 7. The first file had one, this file starts at 900000, so
      // finding it would mean that an old table was still in use.
      EXPECT_EQ(third.open(c, eager), 0);
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{invalid_text(c)});
      boxes.clear();
    }
    CPakFile second;
    ASSERT_EQ(second.open(b, eager), 1);
    int wrong = 0, seen = 0;
    for (CPakNode* d : second.get_root()->get_children()) {
      ++seen;
      if (d->get_parent_id() != 500000) ++wrong;
      for (CPakNode* v : d->get_children()) {
        ++seen;
        int x = -1;
        v->get_data(NODE_INT, &x);
        if (v->get_parent_id() != d->get_id() || x != v->get_id() - 500000 || v->get_name() != "v" + std::to_string(x))
          ++wrong;
      }
    }
    // 90,000 records less the root.
    EXPECT_EQ(seen, 89999);
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, WritesRefuseEveryDuplicateNameWhereverTheyGo) {
  // Names written into many directories in a mixed order, each new name
  // checked against what its directory already holds: ASCII letters fold,
  // other characters do not, and names are compared as stored (cut to 47
  // bytes). Directories pass from few children to more than the ones
  // searched in turn, and writes hop between more directories than are
  // kept at hand, so that every way of finding a duplicate is taken.
  struct Name {
    std::string name;
    std::string stored;  // get_name() once written
  };
  // Spellings chosen to clash or nearly clash. 47 letters followed by anything are stored as the
  // same 47. After 46 letters a two-byte character no longer fits and is dropped whole, after 45
  // it does and fills the field exactly.
  std::vector<Name> pool = {
      {"alpha", "alpha"}, {"ALPHA", "ALPHA"}, {"Alpha", "Alpha"}, {"beta", "beta"}, {"BETA", "BETA"},
      {"丄", "丄"}, {"乤", "乤"}, {"中文", "中文"}, {"中文x", "中文x"}, {"中文X", "中文X"},
      {std::string(47, 'x'), std::string(47, 'x')},
      {std::string(47, 'x') + "y", std::string(47, 'x')},
      {std::string(47, 'X') + "zz", std::string(47, 'X')},
      {std::string(47, 'x') + "中", std::string(47, 'x')},
      {std::string(46, 'x'), std::string(46, 'x')},
      {std::string(46, 'x') + "中", std::string(46, 'x')},
      {std::string(45, 'x') + "中", std::string(45, 'x') + "中"},
      {"", ""},
  };
  // The numbers run round after 100, so the last 50 names repeat earlier ones, some in the other
  // case.
  for (int i = 0; i < 150; ++i) pool.push_back({(i % 3 ? "k" : "K") + std::to_string(i % 100), ""});
  for (Name& n : pool)
    if (n.stored.empty() && !n.name.empty()) n.stored = n.name;
  // What a name is kept under: ASCII letters folded, the rest as it is.
  auto key = [](const std::string& stored) {
    std::string k = stored;
    for (char& c : k)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return k;
  };

  const std::string p = path("dups.tpk");
  CPakFile pak;
  ASSERT_EQ(pak.create(p), 1);
  std::vector<CPakNode*> dirs;
  // A plain list per directory serves as the reference for what is taken. It is slow but simple,
  // and it shares nothing with the lookup being tested.
  std::vector<std::vector<std::string>> held;      // keys per directory
  std::vector<std::vector<std::string>> written;   // stored names per directory, in order
  for (int d = 0; d < 40; ++d) {
    dirs.push_back(pak.get_root()->create_dir_node(("dir" + std::to_string(d)).c_str()));
    ASSERT_NE(dirs.back(), nullptr);
    held.emplace_back();
    written.emplace_back();
  }
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    // A fixed seed gives the same sequence of writes in each run, so a failing step can be found
    // again by its number. The lowest bits of such a generator repeat quickly and are shifted out.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int refused = 0;
  // 4000 writes over 40 directories are about a hundred attempts for each.
  for (int op = 0; op < 4000; ++op) {
    const std::size_t d = next(static_cast<std::uint32_t>(dirs.size()));
    const Name& n = pool[next(static_cast<std::uint32_t>(pool.size()))];
    const int kind = static_cast<int>(next(4));
    const bool allowed = kind == 3;  // a directory made with duplicates allowed
    const bool taken = std::find(held[d].begin(), held[d].end(), key(n.stored)) != held[d].end();
    SCOPED_TRACE("op " + std::to_string(op) + " \"" + n.name + "\" in dir" + std::to_string(d));
    CPakNode* made = nullptr;
    const int v = op;
    if (kind == 0) made = dirs[d]->create_data_node(n.name.c_str(), NODE_INT, &v);
    if (kind == 1) made = dirs[d]->create_buf_node(n.name.c_str(), "abc", 3, BUF_RAW);
    if (kind == 2) made = dirs[d]->create_dir_node(n.name.c_str());
    if (kind == 3) made = dirs[d]->create_dir_node(n.name.c_str(), 1);
    // Only a directory made with duplicates allowed may take a used name. Each refusal is counted,
    // because it must have given exactly one message.
    if (taken && !allowed) {
      ASSERT_EQ(made, nullptr);
      ++refused;
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_name(), n.stored);
    // For an allowed duplicate, find() gives the earlier node, so the new one can't be expected
    // there.
    if (!taken) {
      EXPECT_EQ(dirs[d]->find(n.stored.c_str()), made);
    }
    held[d].push_back(key(n.stored));
    written[d].push_back(n.stored);
  }
  // A child hung in with add_child counts as well, right after a write to
  // its directory, small or large.
  CPakNode* small = pak.get_root()->create_dir_node("small");
  ASSERT_NE(small, nullptr);
  // The same steps on a directory without children and on one that has been filled by the writes
  // above.
  for (CPakNode* d : {small, dirs[0]}) {
    ASSERT_NE(d->create_dir_node("fresh"), nullptr);
    CPakNode* hung = CPakNode::new_one("Hung", d->get_id(), NODE_DIR, &pak);
    d->add_child("Hung", hung);
    EXPECT_EQ(d->create_dir_node("hUNG"), nullptr);
    ++refused;
  }
  // "Hung" isn't added: add_child() puts a node into the tree but writes no record, so the created
  // file doesn't contain it.
  written[0].push_back("fresh");
  // One message for each refusal, and none for the writes that went through.
  ASSERT_EQ(static_cast<int>(boxes.texts().size()), refused);
  EXPECT_GT(refused, 100);
  pak.close_file();

  for (int eager : {0, 1}) {
    SCOPED_TRACE(eager);
    CPakFile in;
    ASSERT_EQ(in.open(p, eager), 1);
    std::vector<CPakNode*> read_dirs = in.get_root()->get_children().to_vector();
    // The 40 directories and "small".
    ASSERT_EQ(read_dirs.size(), dirs.size() + 1);
    read_dirs.pop_back();  // "small"
    for (std::size_t d = 0; d < dirs.size(); ++d) {
      std::vector<std::string> names;
      for (CPakNode* c : read_dirs[d]->get_children()) names.push_back(c->get_name());
      EXPECT_EQ(names, written[d]) << "dir" << d;
    }
  }
}

TEST_F(PakFileTest, RecordsAcrossEveryReadBoundaryReadAsWritten) {
  // Headers that end on, cross and start at every power-of-two offset from
  // 64 KiB to 2 MiB, so wherever an eager open cuts the file into reads, some
  // header and some data lie across the cut. The file also ends on one.
  for (int delta : {0, 1, 7, 32, 63, 64}) {
    SCOPED_TRACE("delta " + std::to_string(delta));
    std::string b = kFileHeader + record("root", 1, 0, NODE_DIR, 0, "");
    int id = 2;
    std::vector<std::string> names, datas;
    auto add = [&](const std::string& name, const std::string& data) {
      b += record(name, id++, 1, NODE_BUF, BUF_RAW, data);
      names.push_back(name);
      datas.push_back(data);
    };
    for (std::size_t edge = std::size_t(1) << 16; edge <= (std::size_t(1) << 21); edge *= 2) {
      // A filler that puts the next header at edge - 64 + delta: delta 0
      // ends it on the edge, 64 starts it there.
      const std::size_t header_at = edge - kRecordSize + static_cast<std::size_t>(delta);
      // The filler has a header of its own, which is taken off as well. For the first edge and
      // delta 0 the file has 72 bytes and the next header belongs at 65536 - 64 = 65472, so the
      // filler carries 65472 - 72 - 64 = 65336 bytes.
      const std::size_t fill = header_at - b.size() - kRecordSize;
      std::string data(fill, '\0');
      // The factor is odd, so the pattern runs through 256 different bytes before it repeats; data
      // shifted by less than that is noticed.
      for (std::size_t i = 0; i < fill; ++i) data[i] = static_cast<char>((i * 31 + edge) & 0xFF);
      add("fill" + std::to_string(edge), data);
      ASSERT_EQ(b.size(), header_at);
      add("edge" + std::to_string(edge), "data across the edge " + std::to_string(edge));
    }
    // The last record ends the file exactly at 4 MiB.
    const std::size_t end = std::size_t(1) << 22;
    // Its own header counts towards the 4 MiB too.
    add("last", std::string(end - b.size() - kRecordSize, 'z'));
    ASSERT_EQ(b.size(), end);
    const std::string p = dir.write("edges.tpk", b).string();

    CPakFile eager, lazy;
    ASSERT_EQ(eager.open(p, 1), 1);
    ASSERT_EQ(lazy.open(p, 0), 1);
    expect_same_tree(eager.get_root(), lazy.get_root());
    const std::vector<CPakNode*> kids = eager.get_root()->get_children().to_vector();
    ASSERT_EQ(kids.size(), names.size());
    for (std::size_t i = 0; i < kids.size(); ++i) {
      EXPECT_EQ(kids[i]->get_name(), names[i]);
      std::vector<std::uint8_t> data;
      ASSERT_EQ(kids[i]->get_buffer(&data), 1);
      EXPECT_EQ(std::string(data.begin(), data.end()), datas[i]) << names[i];
    }
    const std::string out = path("edges_out.tpk");
    ASSERT_EQ(eager.save_as(out), 1);
    // All records hang directly under the root, so saving keeps their order and gives back the
    // same file.
    EXPECT_EQ(read(out), b);

    // Cut inside the header across the 1 MiB edge: refused, both ways.
    const std::size_t cut = (std::size_t(1) << 20) - kRecordSize + static_cast<std::size_t>(delta) + 10;
    const std::string cut_path = dir.write("cut.tpk", b.substr(0, cut)).string();
    for (int e : {0, 1}) {
      CPakFile pak;
      EXPECT_EQ(pak.open(cut_path, e), 0);
    }
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{invalid_text(cut_path), invalid_text(cut_path)}));
    boxes.clear();
  }
}

TEST_F(PakFileTest, DirectoriesAreFoundWhateverTheirIds) {
  // Directory ids as files may hold them: rising, far apart, alike in their
  // low bits, negative, in the high bits only. Every record names its
  // parent long after it, parents taken in turn so that each lookup goes
  // to a directory other than the last.
  const struct {
    // Each case is a rule for numbering the directories, and c.id(i) is used both to build the
    // file and to check it.
    const char* name;
    std::function<int(int)> id;  // the id of directory i
  } cases[] = {
      {"rising", [](int i) { return 10 + i; }},
      {"rising in steps", [](int i) { return 10 + 17 * i; }},
      {"alike in the low 8 bits", [](int i) { return 7 + 256 * i; }},
      {"alike in the low 16 bits", [](int i) { return 3 + 65536 * i; }},
      {"high bits only", [](int i) { return static_cast<int>(static_cast<std::uint32_t>(i + 1) << 20); }},
      {"negative", [](int i) { return -5 - 3 * i; }},
      {"falling", [](int i) { return 2000000 - 11 * i; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int dirs = 2000;
    const int root_id = 1;
    std::string b = kFileHeader + record("root", root_id, 0, NODE_DIR, 0, "");
    for (int i = 0; i < dirs; ++i) b += record("d" + std::to_string(i), c.id(i), root_id, NODE_DIR, 0, "");
    // Three values per directory, spread: value k of directory i comes at k * dirs + (i * 7) % dirs.
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < dirs; ++j) {
        // 7 and 2000 have no common factor, so each round of j meets every directory exactly once,
        // in the order 0, 7, 14 and so on.
        const int i = (j * 7) % dirs;
        // The value is the index of its directory, so a record placed under the wrong parent shows
        // itself.
        b += record("v" + std::to_string(k), 0x7000000 + k * dirs + i, c.id(i), NODE_INT, 0, le32(static_cast<std::uint32_t>(i)));
      }
    const std::string p = dir.write("ids.tpk", b).string();
    for (int eager : {0, 1}) {
      SCOPED_TRACE(eager);
      CPakFile pak;
      ASSERT_EQ(pak.open(p, eager), 1);
      const std::vector<CPakNode*> ds = pak.get_root()->get_children().to_vector();
      ASSERT_EQ(ds.size(), static_cast<std::size_t>(dirs));
      int wrong = 0;
      for (int i = 0; i < dirs; ++i) {
        // Three values for each directory, one from each round; with another number the children
        // aren't looked at any further.
        if (ds[i]->get_id() != c.id(i) || ds[i]->get_children().size() != 3) {
          ++wrong;
          continue;
        }
        for (CPakNode* v : ds[i]->get_children()) {
          int x = -1;
          v->get_data(NODE_INT, &x);
          if (x != i || v->get_parent_id() != c.id(i)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, NodesOutsideTheWrittenFileTakeNoWrittenChildren) {
  // A node made with new_one has no record in the file being written: a
  // record under it would name a parent the file never holds, and the child
  // would live in the file's store, gone with the file while its parent may
  // live on. Every create call on such a node is refused, kept by the caller
  // or hung into the tree, and the file keeps writing as before.
  using Create = std::function<CPakNode*(CPakNode*)>;
  const int value = 5;
  const std::vector<std::uint32_t> values{1, 2, 3};
  // The different ways to create a node, so that no overload gets round the check.
  const std::vector<std::pair<const char*, Create>> creates = {
      {"dir", [](CPakNode* n) { return n->create_dir_node("d"); }},
      {"dir, duplicates allowed", [](CPakNode* n) { return n->create_dir_node("d", 1); }},
      {"data", [&](CPakNode* n) { return n->create_data_node("i", NODE_INT, &value); }},
      {"text", [](CPakNode* n) { return n->create_data_node("t", NODE_STR32, "text"); }},
      {"buffer", [](CPakNode* n) { return n->create_buf_node("b", "xyz", 3, BUF_RAW); }},
      {"typed buffer", [&](CPakNode* n) { return n->create_buf_node("u", values, BUF_UINT32); }},
      {"string", [](CPakNode* n) { return n->create_str_node("s", "words"); }},
  };
  // Whether the node is in the tree makes no difference: it has no record in the file either way.
  for (const bool hung : {false, true}) {
    for (const auto& [what, create] : creates) {
      SCOPED_TRACE(std::string(hung ? "hung into the tree, " : "kept by the caller, ") + what);
      const std::string p = path("outside.tpk");
      CPakFile pak;
      ASSERT_EQ(pak.create(p), 1);
      CPakNode* root = pak.get_root();
      // Ids are copied because the nodes are gone by the time the file is compared.
      const int root_id = root->get_id();
      const int before = root->create_dir_node("before")->get_id();
      CPakNode* own = CPakNode::new_one("own", root->get_id(), NODE_DIR, &pak);
      if (hung) root->add_child("own", own);
      EXPECT_EQ(create(own), nullptr);
      EXPECT_TRUE(own->get_children().empty());
      // The message gives the absolute path of the file being written.
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can't wirte to file: " + fs::absolute(p).string()});
      boxes.clear();
      const int after = root->create_dir_node("after")->get_id();
      ASSERT_EQ(pak.close_file(), 1);
      // Neither "own" nor the refused child left any bytes, and the record made after the refusal
      // follows the one before it directly.
      EXPECT_EQ(read(p), kFileHeader + record("root", root_id, 0, NODE_DIR, 0, "") +
                             record("before", before, root_id, NODE_DIR, 0, "") +
                             record("after", after, root_id, NODE_DIR, 0, ""));
      // The caller's node outlives the file and is deleted by the caller.
      if (!hung) {
        EXPECT_TRUE(own->get_children().empty());
        // Once hung into the tree, the node is freed together with it, so deleting it here is
        // right for the other case only.
        delete own;
      }
    }
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PakFileTest, AddChildTakesOnlyNodesWithoutAPlace) {
  // add_child takes over a node made with new_one that has no parent yet. A
  // node of a file's store, one already hung somewhere, or one that would
  // end up under itself is left where it is: taking it would list it twice,
  // to be freed twice or read after its file has gone.
  const std::string pa = path("a.tpk"), pb = path("b.tpk");
  CPakFile a;
  ASSERT_EQ(a.create(pa), 1);
  CPakNode* root = a.get_root();
  {
    CPakFile b;
    ASSERT_EQ(b.create(pb), 1);
    CPakNode* other = b.get_root()->create_dir_node("other");
    // The file b is closed at the end of this block. Had a's root taken the node, it would keep a
    // pointer to something already freed.
    root->add_child("other", other);  // another file's node
    root->add_child("root of b", b.get_root());
    // The refused node is still where it was.
    EXPECT_EQ(b.get_root()->get_children().size(), 1u);
  }
  CPakNode* mine = root->create_dir_node("mine");
  root->add_child("again", mine);  // this file's own node, already in place

  CPakNode* hung = CPakNode::new_one("hung", root->get_id(), NODE_DIR, &a);
  root->add_child("hung", hung);
  root->add_child("twice", hung);
  // A second parent is refused as well as a second name under the same one.
  mine->add_child("elsewhere", hung);

  CPakNode* top = CPakNode::new_one("top", 0, NODE_DIR, nullptr);
  CPakNode* below = CPakNode::new_one("below", 0, NODE_DIR, nullptr);
  top->add_child("below", below);
  // Under itself directly, and in the next step through its own child; either would make a loop
  // that no walk of the tree could leave.
  top->add_child("self", top);
  below->add_child("top", top);
  EXPECT_EQ(top->get_children().size(), 1u);
  EXPECT_TRUE(below->get_children().empty());
  // Deletes below along with it, once, as it is listed once.
  delete top;

  std::vector<std::string> names;
  for (CPakNode* c : root->get_children()) names.push_back(c->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{"mine", "hung"}));
  for (const char* refused : {"other", "root of b", "again", "twice"})
    EXPECT_EQ(root->find(refused), nullptr) << refused;
  EXPECT_TRUE(mine->get_children().empty());
  const std::string copy = path("copy.tpk");
  // The created file has no record for "hung", but a saved copy is written from the tree, so both
  // children are expected in it.
  ASSERT_EQ(a.save_as(copy), 1);
  ASSERT_EQ(a.close_file(), 1);
  CPakFile in;
  ASSERT_EQ(in.open(copy, 0), 1);
  names.clear();
  for (CPakNode* c : in.get_root()->get_children()) names.push_back(c->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{"mine", "hung"}));
  EXPECT_TRUE(boxes.texts().empty());
}
