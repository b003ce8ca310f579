// Work-area computations of the area configuration as tables of views and
// settings, and its pak node: the bytes it writes and what loading accepts.
#include "render/vport/aeracfg.h"

#include <gtest/gtest.h>

#include <string>

#include "core/pak/pakfile.h"
#include "render/tests/pakrec.h"
#include "render/vport/vport.h"
#include "testsupport/testsupport.h"

using pakrec::f32;
using pakrec::field;
using pakrec::i32;
using pakrec::record;

namespace {

// One row of the table: the settings and the view's rectangle go in, the remaining rectangles are
// expected out. out0 is the left or upper bar and out1 the right or lower one; the bands in border
// run top, left, right, bottom.
struct AreaCase {
  const char* what;
  int all_same, auto_stretch, aspect_w, aspect_h;
  FRect frect;
  IRect outer;
  IRect work, out0, out1, area3d;
  IRect border[4];
};

const IRect E;  // empty

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stand beside IRect in the
// global namespace and not in the unnamed one above.
void PrintTo(const IRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

TEST(AeraCfg, Defaults) {
  CAeraCfg c;
  EXPECT_EQ(c.is_auto_stretch_workaera(), 1);
  EXPECT_EQ(c.get_aspect_of_workaera_ref(), ISize(4, 3));
  EXPECT_EQ(c.get_3d_frect(), FRect(0, 0, 1, 1));
  EXPECT_EQ(c.get_color_outof_workaera(), 0xFF808080u);
  EXPECT_EQ(c.is_all_same(), 1);
  // The settings are moved off their defaults first, so that a set_default that did nothing would
  // fail the checks after it.
  c.set_all_same(0);
  c.set_auto_stretch_workaera(0);
  // The getter returns a reference, and assigning through it changes the configuration itself.
  c.get_aspect_of_workaera_ref() = ISize(16, 9);
  c.set_color_outof_workaera(0x11223344u);
  c.set_3d_frect(FRect(0.1f, 0.2f, 0.3f, 0.4f));
  c.set_default();
  EXPECT_EQ(c.is_all_same(), 1);
  EXPECT_EQ(c.get_aspect_of_workaera_ref(), ISize(4, 3));
  EXPECT_EQ(c.get_3d_frect(), FRect(0, 0, 1, 1));
  EXPECT_EQ(c.get_color_outof_workaera(), 0xFF808080u);
}

TEST(AeraCfg, AreasOfViews) {
  const FRect whole(0, 0, 1, 1);
  // Fractions of the work area, not of the view: in a work area of 1000 x 500 this gives (100, 50,
  // 900, 450).
  const FRect inner(0.1f, 0.1f, 0.9f, 0.9f);
  // At 4:3, a view of 800 x 400 gets a width of 400 * 4 / 3 = 533, starting at (800 - 533) / 2 =
  // 133 and ending at 666. A view of 400 x 600 gets a height of 300, starting at 150. 801 / 601 is
  // about 1.3328, within 0.001 of 4 / 3, so no bars appear. In the pillarboxed row the work area
  // is 200 wide from 50, so 0.25 lands at 50 + 50 = 100; the top and right bands are empty because
  // the 3D area touches those edges, and the lower band spans the full work width.
  const AreaCase cases[] = {
      {"all same ignores every other setting", 1, 0, 4, 3, inner, IRect(0, 0, 800, 400), IRect(0, 0, 800, 400), E, E,
       IRect(0, 0, 800, 400), {E, E, E, E}},
      {"auto stretch fills the view", 0, 1, 4, 3, whole, IRect(0, 0, 800, 400), IRect(0, 0, 800, 400), E, E,
       IRect(0, 0, 800, 400), {E, E, E, E}},
      {"too wide: bars left and right", 0, 0, 4, 3, whole, IRect(0, 0, 800, 400), IRect(133, 0, 666, 400),
       IRect(0, 0, 133, 400), IRect(666, 0, 800, 400), IRect(133, 0, 666, 400), {E, E, E, E}},
      {"too tall: bars above and below", 0, 0, 4, 3, whole, IRect(0, 0, 400, 600), IRect(0, 150, 400, 450),
       IRect(0, 0, 400, 150), IRect(0, 450, 400, 600), IRect(0, 150, 400, 450), {E, E, E, E}},
      {"ratio within 0.001 of the view's", 0, 0, 4, 3, whole, IRect(0, 0, 801, 601), IRect(0, 0, 801, 601), E, E,
       IRect(0, 0, 801, 601), {E, E, E, E}},
      {"3D area inside the work area gives four bands", 0, 1, 4, 3, inner, IRect(0, 0, 1000, 500),
       IRect(0, 0, 1000, 500), E, E, IRect(100, 50, 900, 450),
       {IRect(0, 0, 1000, 50), IRect(0, 50, 100, 450), IRect(900, 50, 1000, 450), IRect(0, 450, 1000, 500)}},
      {"3D area in a pillarboxed work area", 0, 0, 1, 1, FRect(0.25f, 0.0f, 1.0f, 0.5f), IRect(0, 0, 300, 200),
       IRect(50, 0, 250, 200), IRect(0, 0, 50, 200), IRect(250, 0, 300, 200), IRect(100, 0, 250, 100),
       {E, IRect(50, 0, 100, 100), E, IRect(50, 100, 250, 200)}},
      {"3D area outside the work area gives no bands", 0, 1, 4, 3, FRect(2, 2, 3, 3), IRect(0, 0, 100, 100),
       IRect(0, 0, 100, 100), E, E, IRect(200, 200, 300, 300), {E, E, E, E}},
      {"a ratio side of 0 is the whole view", 0, 0, 4, 0, whole, IRect(0, 0, 320, 200), IRect(0, 0, 320, 200), E, E,
       IRect(0, 0, 320, 200), {E, E, E, E}},
      {"a view without height keeps its rectangle", 0, 0, 4, 3, whole, IRect(0, 0, 320, 0), IRect(0, 0, 320, 0), E,
       E, IRect(0, 0, 320, 0), {E, E, E, E}},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new configuration for each row keeps settings from leaking into the next one.
    CAeraCfg cfg;
    cfg.set_all_same(c.all_same);
    cfg.set_auto_stretch_workaera(c.auto_stretch);
    cfg.get_aspect_of_workaera_ref() = ISize(c.aspect_w, c.aspect_h);
    cfg.set_3d_frect(c.frect);
    IRect work, outside[2], area3d, border[4];
    outside[0] = outside[1] = IRect(1, 1, 2, 2);  // stale values must go
    cfg.recal_aera(c.outer, work, outside, area3d, border);
    EXPECT_EQ(work, c.work);
    EXPECT_EQ(outside[0], c.out0);
    EXPECT_EQ(outside[1], c.out1);
    EXPECT_EQ(area3d, c.area3d);
    // Expectations rather than assertions, so one wrong rectangle does not hide the others; the
    // trace above names the row.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(border[i], c.border[i]) << "band " << i;
  }
}

TEST(AeraCfg, ViewAreasFollowTheClientSizeAndTheAaScale) {
  CBaseVport v;
  // No window is given, and the scale of 2 doubles the client size: 300 x 200 is laid out as 600 x
  // 400.
  v.init_3d_envment(nullptr, 2);
  // Both switches must be off, since either one makes the work area the whole view and the aspect
  // ratio would go untested.
  v.get_aera_cfg()->set_all_same(0);
  v.get_aera_cfg()->set_auto_stretch_workaera(0);
  v.update_aera_for_client_size(300, 200);
  EXPECT_EQ(v.get_rect().x, 0u);
  EXPECT_EQ(v.get_rect().y, 0u);
  EXPECT_EQ(v.get_rect().width, 600u);
  EXPECT_EQ(v.get_rect().height, 400u);
  EXPECT_EQ(v.get_rect().min_z, 0.0f);
  EXPECT_EQ(v.get_rect().max_z, 1.0f);
  // 4:3 in 600 x 400: w = int(533.33 + 0.5), l = (600 - 533) / 2.
  EXPECT_EQ(v.get_work_aera(), IRect(33, 0, 566, 400));
  EXPECT_EQ(v.get_outside_rects()[0], IRect(0, 0, 33, 400));
  // The 67 pixels left over do not halve evenly: the left bar gets 33 and the right bar 34.
  EXPECT_EQ(v.get_outside_rects()[1], IRect(566, 0, 600, 400));
  EXPECT_EQ(v.get_3d_aera(), IRect(33, 0, 566, 400));
  EXPECT_FALSE(v.is_window_valid());  // no window
}

// ------------------------------------------------------------ pak node
class AeraCfgNode : public lftest::TempEnvTest {
 protected:
  // The same path is written, closed and opened again within a test, inside the fixture's
  // temporary directory.
  std::string path() const { return (dir.path() / "a.tpk").string(); }
  // Counts the message boxes shown, which lets a test tell a reported refusal from a silent one.
  lftest::MessageBoxRecorder boxes;
};

TEST_F(AeraCfgNode, WritesItsKeysInOrder) {
  CAeraCfg cfg;
  // Set away from its default to show that it is not stored: after loading it reads 1 again.
  cfg.set_all_same(0);
  cfg.set_auto_stretch_workaera(0);
  cfg.get_aspect_of_workaera_ref() = ISize(16, 9);
  cfg.set_3d_frect(FRect(0.125f, 0.25f, 0.75f, 1.0f));
  cfg.set_color_outof_workaera(0xFF102030u);

  CPakFile f;
  ASSERT_EQ(f.create(path()), 1);
  CPakNode* root = f.get_root();
  CPakNode* dir = cfg.save_aeracfg_to_node(root, "view_cfg");
  ASSERT_NE(dir, nullptr);
  const char* keys[] = {"LF_TYPE", "auto_stretch", "workaera_wid", "workaera_hei", "3d_frect1",
                        "3d_frect2", "3d_frect3", "3d_frect4", "bg_color"};
  // Records carry the ids of the node and its parent, which the pak assigns, so they are looked up
  // instead of being written into the expectation.
  int ids[9];
  for (int i = 0; i < 9; ++i) {
    CPakNode* n = dir->find(keys[i]);
    ASSERT_NE(n, nullptr) << keys[i];
    ids[i] = n->get_id();
  }
  const int d = dir->get_id();
  // The directory's record comes first, then its keys in the order they were created. The colour
  // is stored as a signed integer with the same 32 bits, hence the cast.
  const std::string expected = record("view_cfg", d, root->get_id(), NODE_DIR, "") +
                               record("LF_TYPE", ids[0], d, NODE_STR32, field("CAeraCfg", 32)) +
                               record("auto_stretch", ids[1], d, NODE_INT, i32(0)) +
                               record("workaera_wid", ids[2], d, NODE_INT, i32(16)) +
                               record("workaera_hei", ids[3], d, NODE_INT, i32(9)) +
                               record("3d_frect1", ids[4], d, NODE_FLOAT, f32(0.125f)) +
                               record("3d_frect2", ids[5], d, NODE_FLOAT, f32(0.25f)) +
                               record("3d_frect3", ids[6], d, NODE_FLOAT, f32(0.75f)) +
                               record("3d_frect4", ids[7], d, NODE_FLOAT, f32(1.0f)) +
                               record("bg_color", ids[8], d, NODE_INT, i32(std::int32_t(0xFF102030u)));
  // A second directory of the same name is refused and writes nothing.
  EXPECT_EQ(cfg.save_aeracfg_to_node(root, "view_cfg"), nullptr);
  // The file is closed before its bytes are read back and before it is opened a second time.
  ASSERT_EQ(f.close_file(), 1);
  const std::string bytes = lftest::TempDir::read(path());
  // Without this check a shorter file would make the subtraction below wrap around, and substr
  // would throw.
  ASSERT_GE(bytes.size(), expected.size());
  // Only the tail is compared, which also proves that the refused second directory appended
  // nothing after these records.
  EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected);

  CPakFile in;
  ASSERT_EQ(in.open(path(), 1), 1);
  CAeraCfg back;
  ASSERT_EQ(back.load_aeracfg_from_node(in.get_root()->find("view_cfg")), 1);
  EXPECT_EQ(back.is_all_same(), 1);  // not stored: back to the default
  EXPECT_EQ(back.is_auto_stretch_workaera(), 0);
  EXPECT_EQ(back.get_aspect_of_workaera_ref(), ISize(16, 9));
  EXPECT_EQ(back.get_3d_frect(), FRect(0.125f, 0.25f, 0.75f, 1.0f));
  EXPECT_EQ(back.get_color_outof_workaera(), 0xFF102030u);
  EXPECT_EQ(boxes.count(), 1u);  // the refused duplicate only
}

TEST_F(AeraCfgNode, LoadingKeepsDefaultsForMissingAndRefusedKeys) {
  CPakFile f;
  ASSERT_EQ(f.create(path()), 1);
  CPakNode* root = f.get_root();
  CPakNode* partial = root->create_dir_node("partial");
  partial->create_data_node("LF_TYPE", NODE_STR32, "CAeraCfg");
  // Zero is a valid switch value but not a valid side of an aspect ratio, so the same number is
  // accepted for one key and refused for another.
  const std::int32_t zero = 0, minus = -5, off = 0;
  partial->create_data_node("auto_stretch", NODE_INT, &off);
  partial->create_data_node("workaera_wid", NODE_INT, &zero);
  partial->create_data_node("workaera_hei", NODE_INT, &minus);
  // Carries another type name, which alone must make loading fail.
  CPakNode* other = root->create_dir_node("other");
  other->create_data_node("LF_TYPE", NODE_STR32, "CCamera");

  CAeraCfg cfg;
  // Values other than the defaults, so that the checks can tell a configuration left alone from
  // one that was reset.
  cfg.set_all_same(0);
  cfg.set_color_outof_workaera(0x01020304u);
  // Tried before the good node: a refused type must return before any setting is reset, which
  // could not be seen once a successful load had restored the defaults.
  EXPECT_EQ(cfg.load_aeracfg_from_node(other), 0);
  EXPECT_EQ(cfg.is_all_same(), 0);  // untouched
  // A matching type resets everything first and then takes the keys it finds, so the colour set
  // above gives way to the default although the node holds no colour.
  EXPECT_EQ(cfg.load_aeracfg_from_node(partial), 1);
  EXPECT_EQ(cfg.is_all_same(), 1);
  EXPECT_EQ(cfg.is_auto_stretch_workaera(), 0);
  EXPECT_EQ(cfg.get_aspect_of_workaera_ref(), ISize(4, 3));  // 0 and -5 refused
  EXPECT_EQ(cfg.get_color_outof_workaera(), 0xFF808080u);   // no "bg_color"
  EXPECT_EQ(cfg.get_3d_frect(), FRect(0, 0, 1, 1));
  EXPECT_EQ(boxes.count(), 0u);  // missing keys are not reported
  f.close_file();
}
