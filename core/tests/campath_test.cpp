// Camera paths: edits that keep the five key lists in step, and the pak
// directory read from nodes the test writes itself, damaged ones included.
#include "core/spline/campath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "testsupport/testsupport.h"

namespace {

const std::vector<VEC> kEye = {VEC(-1, 0, 0), VEC(0, 0, 0), VEC(1, 1, 0)};
const std::vector<VEC> kTarget = {VEC(0, 0, 5), VEC(0, 0, 6), VEC(0, 0, 7)};
const std::vector<VEC> kUp = {VEC(0, 1, 0), VEC(0, 1, 0), VEC(0, 1, 0)};

// Each key becomes three consecutive floats, x, y, z, so a three-key list gives nine. Cutting such
// an array to six floats therefore drops exactly one whole key.
std::vector<float> floats_of(const std::vector<VEC>& v) {
  std::vector<float> f;
  for (const VEC& p : v) f.insert(f.end(), {p.x, p.y, p.z});
  return f;
}

// The bytes of the buffer node `name` under dir.
std::string buffer_bytes(CPakNode* dir, const char* name) {
  CPakNode* n = dir->find(name);
  // A missing node gives a word instead of a null dereference, so the caller's comparison fails
  // with readable text and the test goes on.
  if (!n) return "missing";
  std::string b(n->get_length(), '\0');
  n->get_buffer_to_mem_allocated(reinterpret_cast<unsigned char*>(b.data()), int(b.size()));
  return b;
}

std::string le_floats(const std::vector<float>& f) {
  std::string s(f.size() * 4, '\0');
  std::memcpy(s.data(), f.data(), s.size());  // the hosts we build for are little-endian
  return s;
}

// The eye list is the yardstick: the other four are compared with its key count, so a failure
// names the list that differs from the eye's. Key values are not looked at.
void expect_in_step(const CCamPath& p, const char* what) {
  const std::size_t n = p.eyepos.keys.size();
  EXPECT_EQ(p.targetpos.keys.size(), n) << what;
  EXPECT_EQ(p.upvec.keys.size(), n) << what;
  EXPECT_EQ(p.fov.keys.size(), n) << what;
  EXPECT_EQ(p.ortho_box.keys.size(), n) << what;
}

// Keys are assigned straight into the lists, so nothing here enforces equal lengths; all five must
// be given three keys by hand.
CCamPath three_key_path() {
  CCamPath p;
  p.eyepos.keys = kEye;
  p.targetpos.keys = kTarget;
  p.upvec.keys = kUp;
  p.fov.keys = {30, 60, 90};
  p.ortho_box.keys = {1, 2, 3};
  return p;
}

class CamPathNode : public lftest::TempEnvTest {
 protected:
  std::string path() const { return (dir.path() / "p.tpk").string(); }

  // A "CamPath" directory as the format describes it; each part can be left
  // out or changed by `tweak` before it is written.
  struct Parts {
    std::string type = "CamPath";
    std::vector<float> eye = floats_of(kEye), target = floats_of(kTarget), up = floats_of(kUp);
    std::vector<float> fov = {30, 60, 90}, ortho = {1, 2, 3};
    bool has_fov = true, has_up = true;
    int closed = 0;
  };
  // Every call creates the pak at the same path(), so a test that writes several times starts from
  // a new tree each time. The returned node belongs to the caller's pak, which has to stay alive
  // while the node is used.
  CPakNode* write(CPakFile& pak, const Parts& p) {
    EXPECT_EQ(pak.create(path()), 1);
    CPakNode* d = pak.get_root()->create_dir_node("cam_path");
    d->create_data_node("LF_TYPE", NODE_STR32, p.type.c_str());
    // Writes a list as two neighbouring nodes, the raw floats and then an int named after it with
    // "-closed". Leaving out a part through has_up or has_fov therefore drops its flag as well.
    // The length is in bytes, four per float.
    auto buf = [&](const char* name, const std::vector<float>& v, unsigned short sub) {
      d->create_buf_node(name, v.data(), int(v.size() * 4), sub);
      const std::int32_t c = p.closed;
      d->create_data_node((std::string(name) + "-closed").c_str(), NODE_INT, &c);
    };
    buf("eyepos", p.eye, 2);
    buf("targetpos", p.target, 2);
    if (p.has_up) buf("upvec", p.up, 2);
    if (p.has_fov) buf("fov", p.fov, 7);
    buf("ortho_box", p.ortho, 7);
    return d;
  }
  lftest::MessageBoxRecorder boxes;
};

}  // namespace

TEST_F(CamPathNode, SplittingTheFirstSegmentAddsTheCurvePointAndSavesIt) {
  CCamPath p;
  {
    CPakFile pak;
    // The pak is gone at the end of this block while the path is still edited and saved below, so
    // loading has to copy the keys out of the node.
    ASSERT_EQ(p.load_from_node(write(pak, Parts{})), 1);
  }
  ASSERT_EQ(p.get_key_count(), 3);
  ASSERT_EQ(p.insert_key_by_split_path(0), 1);
  EXPECT_TRUE(p.eyepos.keys[1].is_coincide(VEC(-0.615485f, -0.047835f, 0), 1e-4f));
  // Eased from the first key: 3/8 of the way, not half.
  EXPECT_TRUE(p.targetpos.keys[1].is_coincide(VEC(0, 0, 5.375f), 1e-4f));
  // The split made four keys, 0 to 3, with segments starting at 0, 1 and 2. Key 3 is the last and
  // starts no segment, so the call is refused and the lists must stay as they were.
  EXPECT_EQ(p.insert_key_by_split_path(3), 0);
  expect_in_step(p, "after the split");

  CPakFile out;
  ASSERT_EQ(out.create((dir.path() / "out.tpk").string()), 1);
  CPakNode* d = p.save_to_node(out.get_root(), "saved");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(buffer_bytes(d, "fov"), std::string("\x00\x00\xF0\x41\x00\x00\x34\x42\x00\x00\x70\x42\x00\x00\xB4\x42", 16));
  // The scalar lists take the plain middle, here 1.5 between 1 and 2, unlike the eased target
  // point above.
  EXPECT_EQ(buffer_bytes(d, "ortho_box"), le_floats({1, 1.5f, 2, 3}));
  // The directory's keys in their order, each spline with its flag.
  std::vector<std::string> names;
  for (CPakNode* c : d->get_children()) names.push_back(c->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{"LF_TYPE", "eyepos", "eyepos-closed", "targetpos", "targetpos-closed",
                                             "upvec", "upvec-closed", "fov", "fov-closed", "ortho_box",
                                             "ortho_box-closed"}));
  std::string type;
  ASSERT_NE(d->find_text("LF_TYPE", NODE_STR32, type, 1), nullptr);
  EXPECT_EQ(type, "CamPath");
  EXPECT_EQ(d->find("eyepos")->get_sub_type(), 2);
  EXPECT_EQ(d->find("fov")->get_sub_type(), 7);
  // A second directory of the same name is refused by the pak layer.
  EXPECT_EQ(p.save_to_node(out.get_root(), "saved"), nullptr);
  boxes.clear();

  CCamPath back;
  // Loaded from the node just saved, with the pak still open. The keys are compared without a
  // tolerance because the floats are stored as they are.
  ASSERT_EQ(back.load_from_node(d), 1);
  EXPECT_EQ(back.eyepos.keys, p.eyepos.keys);
  EXPECT_EQ(back.fov.keys, p.fov.keys);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CamPathNode, DamagedNodesGiveTheirAnswers) {
  // A case changes one thing in otherwise good parts. On success `fov` is what was read, fitted to
  // the eye's key count; on refusal it must still be the path's earlier keys.
  struct Case {
    const char* what;
    std::function<void(Parts&)> tweak;
    int result;
    std::vector<float> fov;  // of the path afterwards
    std::vector<std::string> messages;
  };
  const std::vector<float> before = {7, 7};  // the path's own keys before loading
  // The lists are not treated alike. A field-of-view list of the wrong length is repaired, with
  // zeros added or the surplus cut, but a short or absent target or up list refuses the whole load
  // with a message. A wrong type is refused silently.
  const std::vector<Case> cases = {
      {"fov of 2 keys is padded", [](Parts& p) { p.fov = {30, 60}; }, 1, {30, 60, 0}, {}},
      {"fov of 4 keys is cut", [](Parts& p) { p.fov = {30, 60, 90, 120}; }, 1, {30, 60, 90}, {}},
      {"fov missing gives zeros", [](Parts& p) { p.has_fov = false; }, 1, {0, 0, 0}, {}},
      {"targetpos of 2 keys", [](Parts& p) { p.target.resize(6); }, 0, before, {"load spline err"}},
      {"upvec missing", [](Parts& p) { p.has_up = false; }, 0, before, {"load spline err"}},
      {"another type", [](Parts& p) { p.type = "CCamera"; }, 0, before, {}},
  };
  for (const Case& c : cases) {
    Parts parts;
    c.tweak(parts);
    CPakFile pak;
    CPakNode* d = write(pak, parts);
    boxes.clear();
    CCamPath p;
    // Two keys in every list, fewer than the three in the node, so a refused load that had already
    // changed some lists would leave them out of step.
    p.resize(2);
    p.fov.keys = before;
    EXPECT_EQ(p.load_from_node(d), c.result) << c.what;
    EXPECT_EQ(p.fov.keys, c.fov) << c.what;
    EXPECT_EQ(boxes.texts(), c.messages) << c.what;
    expect_in_step(p, c.what);
    // Whatever was read, removing and splitting stay within the lists.
    p.remove_key(1);
    // The results are not checked because the cases leave different key counts, and a path down to
    // one key refuses to split. Only equal lengths matter here.
    p.insert_key_by_split_path(0);
    expect_in_step(p, c.what);
  }
}

TEST_F(CamPathNode, ClosedFlagsComeBackAsOne) {
  Parts parts;
  // A closed path repeats its first key as its last, so each of the five lists gets a fourth key
  // equal to its first.
  parts.eye.insert(parts.eye.end(), {-1, 0, 0});
  parts.target.insert(parts.target.end(), {0, 0, 5});
  parts.up.insert(parts.up.end(), {0, 1, 0});
  parts.fov.push_back(30);
  parts.ortho.push_back(1);
  parts.closed = 1;
  CPakFile pak;
  CPakNode* d = write(pak, parts);
  // The field-of-view flag went astray: the path still shares the eye's.
  const std::int32_t open = 0;
  d->find("fov-closed")->set_data_buf(&open, 4);
  CCamPath p;
  ASSERT_EQ(p.load_from_node(d), 1);
  EXPECT_EQ(p.fov.get_closed(), 1);
  EXPECT_EQ(p.eyepos.get_closed(), 1);
  // One removal takes the count from four to two: the first key and its repeat at the end are the
  // same point, so both must go.
  ASSERT_EQ(p.remove_key(0), 1);  // a loop of three points becomes an open pair
  expect_in_step(p, "after removing from the loop");
  EXPECT_EQ(p.get_key_count(), 2);
}

TEST(CamPath, EditsKeepTheListsInStep) {
  CCamPath one;
  one.resize(1);
  // A single key has no segment to split, and the last remaining key cannot be removed.
  EXPECT_EQ(one.insert_key_by_split_path(0), 0);
  EXPECT_EQ(one.remove_key(0), 0);

  CCamPath p = three_key_path();
  EXPECT_EQ(p.insert_key_by_split_path(-1), 0);
  // Three keys make two segments, 0 and 1; index 2 is the last key and starts none.
  EXPECT_EQ(p.insert_key_by_split_path(2), 0);
  EXPECT_EQ(p.remove_key(3), 0);  // the eye spline refuses: nothing removed
  EXPECT_EQ(p.get_key_count(), 3);
  EXPECT_EQ(p.remove_key(1), 1);
  EXPECT_EQ(p.fov.keys, (std::vector<float>{30, 90}));
  expect_in_step(p, "after remove");

  p = three_key_path();
  p.make_closed(1);
  EXPECT_EQ(p.get_key_count(), 4);
  EXPECT_EQ(p.ortho_box.keys, (std::vector<float>{1, 2, 3, 1}));
  // Writing to the tail directly breaks the rule that a closed list ends with its first key;
  // sync_head_tail(1) below restores it from the head.
  p.eyepos.keys.back() = VEC(9, 9, 9);
  // Called for its side effect: a box kept from this moment would reach out to 9, so the check
  // after the sync fails if a stale one is returned.
  p.get_box();
  p.sync_head_tail(1);
  EXPECT_EQ(p.eyepos.keys.back(), kEye.front());
  EXPECT_EQ(p.get_box(), CBox(VEC(-1, 0, 0), VEC(1, 1, 0)));  // rebuilt after the sync

  p = three_key_path();
  // Growing fills the new keys with zeros, and shrinking cuts from the end, so the first keys
  // survive both. A negative size is refused and changes nothing.
  p.resize(5);
  EXPECT_EQ(p.upvec.keys[4], VEC(0, 0, 0));
  EXPECT_EQ(p.fov.keys[4], 0.0f);
  p.resize(2);
  EXPECT_EQ(p.eyepos.keys, (std::vector<VEC>{kEye[0], kEye[1]}));
  EXPECT_EQ(p.fov.keys, (std::vector<float>{30, 60}));
  EXPECT_EQ(p.resize(-1), 0);
  EXPECT_EQ(p.get_key_count(), 2);
  expect_in_step(p, "after resize");
  p.free();
  EXPECT_EQ(p.get_key_count(), 0);
  expect_in_step(p, "after free");
}
