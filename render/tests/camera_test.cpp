// Cameras: defaults and adjustment, the view and projection matrices checked
// against their definitions (where the eye, the target and the edges of the
// field of view must land), the block and channel modes, the offset factor
// from the installation's configuration file, guards against degenerate
// orientations, and the pak node's bytes.
#include "render/camera/camera.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "core/appinfo/appinfo.h"
#include "core/pak/pakfile.h"
#include "platform/codepage/codepage.h"
#include "render/tests/pakrec.h"
#include "render/vport/vport.h"
#include "testsupport/testsupport.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct P4 {
  double x, y, z, w;
};

// v (w = 1) times the matrix, as row vector: computed here in double.
P4 mul(const VEC& v, const MAT& m) {
  P4 r;
  r.x = v.x * double(m._11) + v.y * double(m._21) + v.z * double(m._31) + m._41;
  r.y = v.x * double(m._12) + v.y * double(m._22) + v.z * double(m._32) + m._42;
  r.z = v.x * double(m._13) + v.y * double(m._23) + v.z * double(m._33) + m._43;
  r.w = v.x * double(m._14) + v.y * double(m._24) + v.z * double(m._34) + m._44;
  return r;
}
// Projected to normalised device coordinates.
P4 ndc(const VEC& v, const MAT& m) {
  P4 p = mul(v, m);
  return P4{p.x / p.w, p.y / p.w, p.z / p.w, 1.0};
}

bool all_finite(const MAT& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!std::isfinite(m.m[i][j])) return false;
  return true;
}

// A view whose 3D area is a given size (the whole client area).
class SizedView : public CBaseVport {
 public:
  SizedView(int w, int h) { update_aera_for_client_size(w, h); }
};

}  // namespace

TEST(Camera, NewCameraAndAdjustment) {
  CCamera c;
  EXPECT_EQ(c.get_eye_pos(), VEC(0, 0, -100));
  EXPECT_EQ(c.get_target_pos(), VEC(0, 0, 900));
  EXPECT_EQ(c.get_up_vec(false), VEC(0, 1000, 0));
  EXPECT_FLOAT_EQ(c.get_fov(), float(kPi / 2));
  EXPECT_FLOAT_EQ(c.get_fov_in_degree(), 90.0f);
  EXPECT_EQ(c.get_near_plane(), 1.0f);
  EXPECT_EQ(c.get_far_plane(), 100000.0f);
  EXPECT_EQ(c.get_aspect_ratio(), 1.0f);
  EXPECT_EQ(c.is_ortho_project(), 0);
  EXPECT_EQ(c.get_ortho_proj_box_width(), 10.0f);
  EXPECT_EQ(c.get_ss_info().enabled, 0);
  EXPECT_EQ(c.get_ss_info().n, 2u);
  EXPECT_EQ(c.get_mc_info().enabled, 0);
  EXPECT_EQ(c.get_mc_info().fov, 40.0f);

  // The largest float in all three components keeps the member; the target
  // is still put at distance 1000 and the up vector made 1000 long.
  const VEC keep(FLT_MAX, FLT_MAX, FLT_MAX);
  c.set_view_params(keep, VEC(3, 4, -100), VEC(0, 0.5f, 0));
  EXPECT_EQ(c.get_eye_pos(), VEC(0, 0, -100));
  EXPECT_NEAR((c.get_target_pos() - c.get_eye_pos()).len(), 1000.0f, 1e-3f);
  EXPECT_NEAR(c.get_target_pos().x, 600.0f, 1e-3f);
  EXPECT_NEAR(c.get_target_pos().y, 800.0f, 1e-3f);
  EXPECT_NEAR(c.get_up_vec(false).y, 1000.0f, 1e-3f);
  c.set_view_params(VEC(1, 2, 3), keep, keep);
  EXPECT_EQ(c.get_eye_pos(), VEC(1, 2, 3));

  // Directions: right = up x forward.
  CCamera d;
  EXPECT_EQ(d.get_forward_dir(true), VEC(0, 0, 1));
  EXPECT_EQ(d.get_right_dir(true), VEC(1, 0, 0));
  d.shift_to_position(VEC(10, 20, 30));
  EXPECT_EQ(d.get_eye_pos(), VEC(10, 20, 30));
  EXPECT_EQ(d.get_target_pos(), VEC(10, 20, 1030));

  d.set_fov_in_degree(60.0f);
  EXPECT_NEAR(d.get_fov(), float(kPi / 3), 1e-6f);
}

TEST(Camera, ViewMatrixPutsEyeTargetAndUpWhereTheyBelong) {
  struct Case {
    VEC eye, target, up;
  };
  const Case cases[] = {
      {VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0)},
      {VEC(10, -20, 30), VEC(-40, 50, 5), VEC(0, 1, 0)},
      {VEC(5, 5, 5), VEC(5, -5, 5.5f), VEC(1, 0, 0)},
      {VEC(-300, 20, 700), VEC(0, 0, 0), VEC(0.2f, 1, -0.3f)},
  };
  for (const Case& k : cases) {
    CCamera c;
    c.set_view_params(k.eye, k.target, k.up);
    const MAT& m = c.get_view_matrix();
    const VEC f = (c.get_target_pos() - c.get_eye_pos()).get_normalize();
    const VEC up = c.get_up_vec(true);
    const VEC up_perp = (up - f * up.dot(f)).get_normalize();
    const VEC right = up.cross(f).get_normalize();  // left-handed: x = up x z
    const P4 e = mul(c.get_eye_pos(), m);
    const P4 t = mul(c.get_target_pos(), m);
    const P4 u = mul(c.get_eye_pos() + up_perp * 50.0f, m);
    const P4 r = mul(c.get_eye_pos() + right * 20.0f, m);
    EXPECT_NEAR(e.x, 0, 1e-3); EXPECT_NEAR(e.y, 0, 1e-3); EXPECT_NEAR(e.z, 0, 1e-3);
    EXPECT_NEAR(t.x, 0, 1e-2); EXPECT_NEAR(t.y, 0, 1e-2); EXPECT_NEAR(t.z, 1000, 1e-2);
    EXPECT_NEAR(u.x, 0, 1e-3); EXPECT_NEAR(u.y, 50, 1e-3); EXPECT_NEAR(u.z, 0, 1e-3);
    EXPECT_NEAR(r.x, 20, 1e-3); EXPECT_NEAR(r.y, 0, 1e-3); EXPECT_NEAR(r.z, 0, 1e-3);
    EXPECT_NEAR(m._14, 0, 0); EXPECT_NEAR(m._24, 0, 0); EXPECT_NEAR(m._34, 0, 0); EXPECT_EQ(m._44, 1.0f);
  }
}

TEST(Camera, PerspectiveMapsTheFieldOfViewEdgesAndPlanes) {
  struct Case {
    int w, h;
    float aspect, fov_deg, zn, zf;
  };
  const Case cases[] = {{800, 600, 1.0f, 90, 1, 100000}, {640, 480, 1.0f, 60, 0.5f, 1000},
                        {300, 600, 1.0f, 45, 10, 5000},    {800, 400, 1.5f, 75, 2, 300}};
  for (const Case& k : cases) {
    SizedView v(k.w, k.h);
    CCamera c;
    c.set_aspect_ratio(k.aspect);
    c.set_proj_params(k.fov_deg, k.zn, k.zf);
    MAT p;
    c.get_proj_matrix(&v, &p);
    const double a = double(k.w) / k.h * k.aspect;
    const double th = std::tan(k.fov_deg * kPi / 360.0);  // horizontal half angle
    const double tv = th / a;                             // vertical half angle
    const float z = 0.5f * (k.zn + k.zf);
    // The edges of the horizontal field of view at any depth.
    EXPECT_NEAR(ndc(VEC(float(z * th), 0, z), p).x, 1.0, 1e-4);
    EXPECT_NEAR(ndc(VEC(float(-z * th), 0, z), p).x, -1.0, 1e-4);
    EXPECT_NEAR(ndc(VEC(0, float(z * tv), z), p).y, 1.0, 1e-4);
    // Near plane at depth 0, far plane at 1.
    EXPECT_NEAR(ndc(VEC(0, 0, k.zn), p).z, 0.0, 1e-5);
    EXPECT_NEAR(ndc(VEC(0, 0, k.zf), p).z, 1.0, 1e-4);
    // w is the view depth.
    EXPECT_NEAR(mul(VEC(3, 4, z), p).w, z, 1e-3);
    EXPECT_NEAR(c.get_vertical_fov_in_radian(&v), 2 * std::atan(tv), 1e-5);
  }
  // 800 x 600, 90 degrees: vertical field of view 2 atan(0.75).
  SizedView v(800, 600);
  CCamera c;
  EXPECT_NEAR(c.get_vertical_fov_in_radian(&v) * 180.0 / kPi, 73.7398, 1e-3);
  // A field of view that gives no vertical angle falls back on 90 degrees.
  c.set_fov_in_degree(-30.0f);
  EXPECT_NEAR(c.get_vertical_fov_in_radian(&v), kPi / 2, 1e-6);
}

TEST(Camera, OrthographicMapsItsBox) {
  SizedView v(400, 200);
  CCamera c;
  c.set_ortho_project(1);
  c.set_ortho_proj_box_width(50.0f);
  c.set_proj_params(90, 5, 505);
  MAT p;
  c.get_proj_matrix(&v, &p);
  // Width 50, height 50 / 2.
  EXPECT_NEAR(ndc(VEC(25, 0, 100), p).x, 1.0, 1e-5);
  EXPECT_NEAR(ndc(VEC(0, -12.5f, 100), p).y, -1.0, 1e-5);
  EXPECT_NEAR(ndc(VEC(0, 0, 5), p).z, 0.0, 1e-6);
  EXPECT_NEAR(ndc(VEC(0, 0, 505), p).z, 1.0, 1e-5);
  EXPECT_NEAR(ndc(VEC(0, 0, 255), p).z, 0.5, 1e-5);
  EXPECT_EQ(mul(VEC(1, 2, 3), p).w, 1.0);
}

TEST(Camera, BlockModeMapsTheViewIntoItsBlock) {
  SizedView v(400, 300);
  CCamera c;
  c.get_ss_info().enabled = 1;
  c.get_ss_info().n = 2;
  c.get_ss_info().column = 1;
  c.get_ss_info().row = 0;  // counted from the bottom: the lower right block
  const MAT rhw = c.get_rhw_matrix_when_aa(&v);
  EXPECT_EQ(VEC(400, 300, 0).get_vertex_transf(rhw), VEC(400, 300, 0));
  EXPECT_EQ(VEC(200, 150, 0).get_vertex_transf(rhw), VEC(0, 0, 0));
  c.get_ss_info().enabled = 0;
  EXPECT_TRUE(c.get_rhw_matrix_when_aa(&v).is_identity());
  EXPECT_TRUE(c.get_ss_proj_matrix(&v).is_identity());

  // Every point of the scene lands in the block's viewport where the large
  // image has it: its normal pixel position mapped by the rhw matrix.
  struct Block {
    unsigned n, col, row;
  };
  const Block blocks[] = {{2, 0, 0}, {2, 1, 1}, {3, 2, 1}, {3, 0, 2}};
  const VEC pts[] = {VEC(0, 0, 500), VEC(150, -80, 400), VEC(-300, 200, 900), VEC(40, 40, 120)};
  for (const Block& b : blocks) {
    CCamera k;
    k.get_ss_info() = SSBlockInfo{1, b.n, b.col, b.row};
    MAT normal;
    k.get_proj_matrix(&v, &normal);
    const MAT block = k.get_ss_proj_matrix(&v);
    const MAT map = k.get_rhw_matrix_when_aa(&v);
    for (const VEC& p : pts) {
      const P4 a = ndc(p, normal);
      const VEC pixel(float((a.x + 1) * 200), float((1 - a.y) * 150), 0);  // in the normal view
      const VEC want = pixel.get_vertex_transf(map);                      // in this block
      const P4 g = ndc(p, block);
      EXPECT_NEAR((g.x + 1) * 200, want.x, 1e-2) << b.n << " " << b.col << " " << b.row;
      EXPECT_NEAR((1 - g.y) * 150, want.y, 1e-2) << b.n << " " << b.col << " " << b.row;
      EXPECT_NEAR(g.z, a.z, 1e-6);
    }
  }
}

TEST(Camera, ChannelModeShowsTheChannelsPart) {
  SizedView v(400, 300);
  CCamera c;
  EXPECT_TRUE(c.get_mc_proj_matrix(&v).is_identity());
  c.get_mc_info().enabled = 1;
  c.get_mc_info().fov = 60.0f;
  c.get_mc_info().channel = 1;
  c.get_mc_info().pixel_offset = 20;
  const MAT m = c.get_mc_proj_matrix(&v);
  CCamera plain;
  plain.set_fov_in_degree(60.0f);
  MAT p;
  plain.get_proj_matrix(&v, &p);
  for (const VEC& pt : {VEC(0, 0, 100), VEC(30, -10, 250)}) {
    const P4 a = ndc(pt, p), b = ndc(pt, m);
    EXPECT_NEAR(b.x, a.x + 2.0 * 20 / 400 - 2.0, 1e-5);
    EXPECT_NEAR(b.y, a.y, 1e-6);
  }
}

TEST(Camera, DegenerateOrientationsKeepThePreviousOne) {
  CCamera c;
  c.set_view_params(VEC(0, 0, 0), VEC(10, 0, 0), VEC(0, 1, 0));
  const MAT before = c.get_view_matrix();
  const VEC fwd = c.get_forward_dir(true);
  // Target on the eye: the direction stays.
  c.set_view_params(VEC(5, 5, 5), VEC(5, 5, 5), VEC(0, 1, 0));
  EXPECT_EQ(c.get_eye_pos(), VEC(5, 5, 5));
  EXPECT_TRUE(c.get_forward_dir(true).is_coincide(fwd, 1e-6f));
  EXPECT_TRUE(all_finite(c.get_view_matrix()));
  // A zero up vector: the up vector stays.
  c.set_view_params(VEC(0, 0, 0), VEC(0, 0, 10), VEC(0, 0, 0));
  EXPECT_EQ(c.get_up_vec(false), VEC(0, 1000, 0));
  EXPECT_TRUE(all_finite(c.get_view_matrix()));
  // Up along the viewing direction: the last valid matrix stays.
  c.set_view_params(VEC(0, 0, 0), VEC(10, 0, 0), VEC(0, 1, 0));
  EXPECT_EQ(c.get_view_matrix(), before);
  c.set_view_params(VEC(0, 0, 0), VEC(0, 10, 0), VEC(0, 1, 0));
  EXPECT_EQ(c.get_view_matrix(), before);
  // Non-finite input does the same.
  c.set_view_params(VEC(0, 0, 0), VEC(NAN, 0, 0), VEC(0, INFINITY, 0));
  EXPECT_TRUE(all_finite(c.get_view_matrix()));
  EXPECT_TRUE(std::isfinite(c.get_target_pos().x));
  EXPECT_TRUE(std::isfinite(c.get_up_vec(false).y));
}

TEST(Camera, CopiesAndEquality) {
  CCamera a;
  a.set_view_params(VEC(1, 2, 3), VEC(4, 5, 6), VEC(0, 1, 0));
  a.get_ss_info().enabled = 1;
  a.get_mc_info().channel = 3;
  MAT custom = MAT::get_pan_matrix(7, 8, 9);
  a.set_view_matrix(&custom);
  CCamera b(a);
  EXPECT_EQ(b.get_view_matrix(), custom);  // the cached matrix travels with the copy
  EXPECT_EQ(b.get_ss_info().enabled, 1);
  EXPECT_EQ(b.get_mc_info().channel, 3);
  EXPECT_EQ(a.is_equal(b), 1);
  b.set_near_plane(a.get_near_plane() + 0.0005f);
  EXPECT_EQ(a.is_equal(b), 1);
  b.set_near_plane(a.get_near_plane() + 0.002f);
  EXPECT_EQ(a.is_equal(b), 0);
  b = a;
  b.set_ortho_project(1);
  EXPECT_EQ(a.is_equal(b), 0);
  b = a;
  b.get_mc_info().channel = 9;  // not compared
  b.set_view_matrix(nullptr);
  EXPECT_EQ(a.is_equal(b), 1);

  CBaseVport view;
  view.set_camera(a);
  EXPECT_EQ(view.get_camera().get_view_matrix(), custom);
}

// ------------------------------------------------------------ offset factor
class CameraOffset : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    old_install_ = appinfo::set_install_path(dir.path().string());
    CCamera::reset_offset_factor();
  }
  void TearDown() override {
    appinfo::set_install_path(old_install_);
    CCamera::reset_offset_factor();
    CCamera settle;  // read the real installation's value again
  }
  void write_config(const std::string& utf8) {
    dir.write("lfd_config.ini", platform::codepage::to_file(utf8));
  }
  std::string old_install_;
};

TEST_F(CameraOffset, IsReadOnceFromTheInstallationFolder) {
  write_config("[setting]\r\n相机偏移系数=0.5\r\n");
  CCamera c;
  EXPECT_FLOAT_EQ(CCamera::get_offset_factor(), 0.5f);
  // Every projection moves the image right by a quarter of the view's width.
  SizedView v(800, 600);
  VEC s;
  ASSERT_EQ(v.proj_3dpos_to_screen(VEC(0, 0, 500), s, MAT::get_identity()), 1);
  EXPECT_NEAR(s.x, 400 + 200, 1e-3);
  EXPECT_NEAR(s.y, 300, 1e-3);
  c.set_ortho_project(1);
  MAT p;
  c.get_proj_matrix(&v, &p);
  EXPECT_NEAR(ndc(VEC(0, 0, 50), p).x, 0.5, 1e-6);

  // Not read again, whatever the file says now.
  write_config("[setting]\r\n相机偏移系数=0.25\r\n");
  CCamera later;
  EXPECT_FLOAT_EQ(CCamera::get_offset_factor(), 0.5f);
}

TEST_F(CameraOffset, MissingFileOrKeyMeansNoOffset) {
  CCamera a;
  EXPECT_EQ(CCamera::get_offset_factor(), 0.0f);
  CCamera::reset_offset_factor();
  write_config("[setting]\r\nother=3\r\n");
  CCamera b;
  EXPECT_EQ(CCamera::get_offset_factor(), 0.0f);
}

// ------------------------------------------------------------ pak node
class CameraNode : public lftest::TempEnvTest {
 protected:
  std::string path() const { return (dir.path() / "c.tpk").string(); }
  lftest::MessageBoxRecorder boxes;
};

TEST_F(CameraNode, WritesItsKeysInOrderAndReadsThemBack) {
  using namespace pakrec;
  CCamera cam;
  cam.set_view_params(VEC(1, 2, 3), VEC(1, 2, 50), VEC(0, 2, 0));
  cam.set_ortho_project(1);
  cam.set_ortho_proj_box_width(33.5f);
  cam.set_proj_params(60.0f, 0.25f, 7777.0f);

  CPakFile f;
  EXPECT_TRUE(cam.get_target_pos().is_coincide(VEC(1, 2, 1003), 1e-3f));
  ASSERT_EQ(f.create(path()), 1);
  CPakNode* root = f.get_root();
  CPakNode* dir = cam.save_to_node(root, "cam");
  ASSERT_NE(dir, nullptr);
  ASSERT_NE(cam.save_to_node(root, "cam"), nullptr);  // duplicates allowed
  const char* keys[] = {"LF_TYPE",     "EYE_POS",    "TAR_POS",   "UP_VEC", "IS_ORTHO",
                        "ORTHO_WIDTH", "NEAR_PLANE", "FAR_PLANE", "FOV"};
  int ids[9];
  for (int i = 0; i < 9; ++i) ids[i] = dir->find(keys[i])->get_id();
  const int d = dir->get_id();
  auto vec = [](const VEC& v) { return f32(v.x) + f32(v.y) + f32(v.z); };
  const std::string expected = record("cam", d, root->get_id(), NODE_DIR, "") +
                               record("LF_TYPE", ids[0], d, NODE_STR32, field("CCamera", 32)) +
                               record("EYE_POS", ids[1], d, NODE_VEC, vec(VEC(1, 2, 3))) +
                               record("TAR_POS", ids[2], d, NODE_VEC, vec(cam.get_target_pos())) +
                               record("UP_VEC", ids[3], d, NODE_VEC, vec(VEC(0, 1000, 0))) +
                               record("IS_ORTHO", ids[4], d, NODE_INT, i32(1)) +
                               record("ORTHO_WIDTH", ids[5], d, NODE_FLOAT, f32(33.5f)) +
                               record("NEAR_PLANE", ids[6], d, NODE_FLOAT, f32(0.25f)) +
                               record("FAR_PLANE", ids[7], d, NODE_FLOAT, f32(7777.0f)) +
                               record("FOV", ids[8], d, NODE_FLOAT, f32(cam.get_fov() * 57.295776f));
  ASSERT_EQ(f.close_file(), 1);
  const std::string bytes = lftest::TempDir::read(path());
  const std::size_t at = bytes.find(expected.substr(0, 64));
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.substr(at, expected.size()), expected);

  CPakFile in;
  ASSERT_EQ(in.open(path(), 1), 1);
  CCamera back;
  back.set_aspect_ratio(2.0f);  // not stored: kept
  ASSERT_EQ(back.load_from_node(in.get_root()->find("cam")), 1);
  EXPECT_EQ(back.is_equal(cam), 0);  // the aspect ratios differ
  back.set_aspect_ratio(1.0f);
  EXPECT_EQ(back.is_equal(cam), 1);
  EXPECT_NEAR(back.get_fov_in_degree(), 60.0f, 1e-4f);
  EXPECT_EQ(back.get_view_matrix(), cam.get_view_matrix());
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CameraNode, MissingKeysKeepTheCurrentValues) {
  CPakFile f;
  ASSERT_EQ(f.create(path()), 1);
  CPakNode* root = f.get_root();
  CPakNode* n = root->create_dir_node("partial");
  n->create_data_node("LF_TYPE", NODE_STR32, "CCamera");
  const VEC eye(0, 0, -10), tar(0, 0, -10), up(0, 0, 0);  // no orientation at all
  n->create_data_node("EYE_POS", NODE_VEC, &eye);
  n->create_data_node("TAR_POS", NODE_VEC, &tar);
  n->create_data_node("UP_VEC", NODE_VEC, &up);
  const std::int32_t ortho = 0;
  const float width = 12.0f;
  n->create_data_node("IS_ORTHO", NODE_INT, &ortho);
  n->create_data_node("ORTHO_WIDTH", NODE_FLOAT, &width);
  CPakNode* wrong = root->create_dir_node("wrong");
  wrong->create_data_node("LF_TYPE", NODE_STR32, "CAeraCfg");

  CCamera c;
  c.set_near_plane(3.0f);
  c.set_fov_in_degree(50.0f);
  EXPECT_EQ(c.load_from_node(wrong), 0);
  EXPECT_EQ(boxes.count(), 0u);
  ASSERT_EQ(c.load_from_node(n), 1);
  // "NEAR_PLANE" and "FAR_PLANE" may be missing; "FOV" is reported.
  EXPECT_EQ(boxes.count(), 1u);
  EXPECT_EQ(c.get_near_plane(), 3.0f);
  EXPECT_NEAR(c.get_fov_in_degree(), 50.0f, 1e-4f);
  EXPECT_EQ(c.get_ortho_proj_box_width(), 12.0f);
  // The stored eye is taken; a target on it and a zero up vector are not.
  EXPECT_EQ(c.get_eye_pos(), eye);
  EXPECT_EQ(c.get_forward_dir(true), VEC(0, 0, 1));
  EXPECT_EQ(c.get_up_vec(true), VEC(0, 1, 0));
  EXPECT_TRUE(all_finite(c.get_view_matrix()));
  f.close_file();
}
