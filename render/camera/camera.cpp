/*
 * Turns an eye, a target and an up vector into a view matrix, and a field of view or box width
 * into a projection, then sets both on a view's device. Setters store values and mark the view
 * matrix stale; get_view_matrix rebuilds it on the next request, while projections are computed
 * afresh on every call. The block and channel projections start from get_proj_matrix and append a
 * scale or shift. The sideways offset is process-wide state behind a mutex, filled in by the first
 * construction. Loading and saving pass the camera through a pak node.
 */
#include "render/camera/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "core/appinfo/appinfo.h"
#include "core/ini/inifile.h"
#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "platform/gfx/d3dxmath.h"
#include "platform/gfx/device.h"
#include "render/camera/matconv.h"
#include "render/vport/vport.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Guards both the flag and the factor. It is not recursive, so code holding it must not call
// get_offset_factor.
std::mutex g_offset_mutex;
bool g_offset_read = false;
float g_offset = 0.0f;

void read_offset_factor_once() {
  std::lock_guard<std::mutex> lock(g_offset_mutex);
  if (g_offset_read) return;
  g_offset_read = true;
  g_offset = inifile::get_float_setting(appinfo::get_install_path() + "lfd_config.ini", "setting", "相机偏移系数", 0.0f);
  // The factor enters every projection as a translation, so a NaN or infinity here would spoil
  // them all.
  if (!std::isfinite(g_offset)) g_offset = 0.0f;
}

// All three components must match exactly; a vector with FLT_MAX in only one or two of them is
// taken as a real value.
bool is_keep_marker(const VEC& v) { return v.x == FLT_MAX && v.y == FLT_MAX && v.z == FLT_MAX; }

bool finite(const VEC& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A direction that can be made unit length.
bool usable_dir(const VEC& v) { return finite(v) && v.lensq() > 0.0f && std::isfinite(v.lensq()); }

// A key's value when the key is there and of the type. A missing key that
// must be there is reported as the pak layer reports it.
bool read_key(CPakNode* node, CPakNode* n, const char* key, int type, void* out, int report_missing) {
  if (!n) {
    // The lookup is repeated only for its report; the result is still false, and callers then keep
    // their current value.
    if (report_missing) node->find_data(key, type, out, 1);
    return false;
  }
  return n->get_data(type, out) != 0;
}

}  // namespace

// ------------------------------------------------------------ construction
CCamera::CCamera()
    : m_eye(0.0f, 0.0f, -100.0f), m_target(0.0f, 0.0f, 900.0f), m_up(0.0f, 1000.0f, 0.0f) {
  // get_view_matrix falls back on the stored matrix when a rebuild fails, so there must be a valid
  // one from the start.
  m_view.set_identity();
  read_offset_factor_once();
  set_view_params(VEC(0.0f, 0.0f, -100.0f), VEC(0.0f, 0.0f, 0.0f), VEC(0.0f, 100.0f, 0.0f));
  set_proj_params(90.0f, 1.0f, 100000.0f);
}

float CCamera::get_offset_factor() {
  std::lock_guard<std::mutex> lock(g_offset_mutex);
  return g_offset;
}

void CCamera::reset_offset_factor() {
  std::lock_guard<std::mutex> lock(g_offset_mutex);
  g_offset_read = false;
  g_offset = 0.0f;
}

void CCamera::set_view_params(const VEC& eye, const VEC& target, const VEC& up) {
  // Taken before the members are overwritten, because the adjustment needs the old direction and
  // up vector as fallbacks.
  const VEC prev_forward = m_target - m_eye;
  const VEC prev_up = m_up;
  if (!is_keep_marker(eye)) m_eye = eye;
  if (!is_keep_marker(target)) m_target = target;
  if (!is_keep_marker(up)) m_up = up;
  adjust_target_and_up(prev_forward, prev_up);
  m_view_stale = true;
}

void CCamera::adjust_target_and_up(const VEC& prev_forward, const VEC& prev_up) {
  VEC fwd = m_target - m_eye;
  // A non-finite eye also makes this difference unusable, so the old direction is chosen before
  // the eye is reset to the origin. With eye (0, 0, 0) and target (0, 0, 5) the target ends at (0,
  // 0, 1000).
  if (!usable_dir(fwd)) fwd = usable_dir(prev_forward) ? prev_forward : VEC(0.0f, 0.0f, 1.0f);
  if (!finite(m_eye)) m_eye = VEC(0.0f, 0.0f, 0.0f);
  m_target = m_eye + fwd.get_normalize() * 1000.0f;
  VEC up = m_up;
  if (!usable_dir(up)) up = usable_dir(prev_up) ? prev_up : VEC(0.0f, 1.0f, 0.0f);
  m_up = up.get_normalize() * 1000.0f;
}

void CCamera::set_proj_params(float fov_degree, float near_plane, float far_plane) {
  set_fov_in_degree(fov_degree);
  m_near = near_plane;
  m_far = far_plane;
  m_view_stale = true;
}

// ------------------------------------------------------------ directions
VEC CCamera::get_forward_dir(bool normalize) const {
  const VEC d = m_target - m_eye;
  return normalize ? d.get_normalize() : d;
}

VEC CCamera::get_up_vec(bool normalize) const { return normalize ? m_up.get_normalize() : m_up; }

VEC CCamera::get_right_dir(bool normalize) const {
  // Up (0, 1000, 0) and forward (0, 0, 1000) give (1000000, 0, 0), so without normalizing the
  // length is far from 1000.
  const VEC r = m_up.cross(m_target - m_eye);
  return normalize ? r.get_normalize() : r;
}

void CCamera::shift_to_position(const VEC& pos) {
  const VEC d = m_target - m_eye;
  m_eye = pos;
  m_target = pos + d;
  m_view_stale = true;
}

const MAT& CCamera::get_view_matrix() {
  if (m_view_stale) {
    const MAT m = from_gfx(gfx::matrix_look_at_lh(to_gfx(m_eye), to_gfx(m_target), to_gfx(m_up)));
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i)
      for (int j = 0; j < 4 && ok; ++j) ok = std::isfinite(m.m[i][j]);
    // Up along the viewing direction (or a degenerate stored camera) has no
    // orientation: the last valid matrix stays.
    if (ok) m_view = m;
    // Cleared even when the rebuild was rejected, so the failing computation is not repeated until
    // a setter marks the view stale again.
    m_view_stale = false;
  }
  return m_view;
}

// The stored matrix lasts only until a setter marks the view stale, even one for the field of
// view; the next request then rebuilds it from eye, target and up. Null keeps the current matrix
// and just cancels a pending rebuild.
void CCamera::set_view_matrix(const MAT* m) {
  if (m) m_view = *m;
  m_view_stale = false;
}

// ------------------------------------------------------------ projections
float CCamera::view_aspect(const CBaseVport* view) const {
  // Without a view, or with an empty area, the area counts as square, which avoids a division by
  // zero.
  float area = 1.0f;
  if (view) {
    const IRect& a = view->get_3d_aera();
    if (a.width() > 0 && a.height() > 0) area = float(a.width()) / float(a.height());
  }
  return area * m_aspect;
}

float CCamera::get_vertical_fov_in_radian(const CBaseVport* view) const {
  // A horizontal 90 degrees with aspect 2 gives 2 atan(1 / 2), about 0.927 radians or 53 degrees.
  const float v = 2.0f * std::atan(std::tan(m_fov * 0.5f) / view_aspect(view));
  if (v < 0.0f || v > kPi || std::isnan(v)) return kPi * 0.5f;
  return v;
}

float CCamera::get_ortho_pixel_len(const CBaseVport* view) const {
  float pixels = 1.0f;
  if (view) {
    // The area's width is divided by the antialiasing scale to get window pixels: a box width of
    // 10 over an area 2000 wide at scale 2 gives 10 / 1000 = 0.01.
    const float scale = float(view->get_aa_scale() < 1 ? 1 : view->get_aa_scale());
    pixels = std::max(1.0f, float(view->get_3d_aera().width()) / scale);
  }
  return m_ortho_width / pixels;
}

// The offset is multiplied in after the projection, so it is scaled by w and then divided by it
// again: the image shifts equally at every depth. An offset of 0.1 moves it by 5 percent of the
// width.
void CCamera::get_proj_matrix(const CBaseVport* view, MAT* out) const {
  if (!out) return;
  const float a = view_aspect(view);
  gfx::Matrix p;
  if (m_ortho)
    p = gfx::matrix_ortho_lh(m_ortho_width, m_ortho_width / a, m_near, m_far);
  else
    p = gfx::matrix_perspective_fov_lh(get_vertical_fov_in_radian(view), a, m_near, m_far);
  *out = from_gfx(p * gfx::matrix_translation(get_offset_factor(), 0.0f, 0.0f));
}

MAT CCamera::get_rhw_matrix_when_aa(const CBaseVport* view) const {
  if (!m_ss.enabled || !view) return MAT::get_identity();
  // Rows count from the bottom but pixel y runs down, hence n - row - 1. For n = 2, an 800 x 600
  // view, column 1 and row 0, pixel (600, 300) goes to (400, 0). The subtraction is done in
  // floats, so it cannot wrap as unsigned numbers would.
  const float W = float(view->get_rect().width), H = float(view->get_rect().height);
  const float n = float(m_ss.n);
  return MAT::get_scaling_matrix(n, n, 1.0f) *
         MAT::get_pan_matrix(-W * float(m_ss.column), -H * (n - float(m_ss.row) - 1.0f), 0.0f);
}

MAT CCamera::get_ss_proj_matrix(const CBaseVport* view) const {
  if (!m_ss.enabled || !view) return MAT::get_identity();
  MAT p;
  get_proj_matrix(view, &p);
  const gfx::Viewport& v = view->get_rect();
  FRect V;
  V.set(0.0f, 0.0f, float(v.width), float(v.height));
  FRect B;
  B = view->get_3d_aera();
  const MAT rhw = get_rhw_matrix_when_aa(view);
  B.transf_frect(&rhw);
  // B is the whole enlarged 3D area in the block's pixels, C its visible part. The projection
  // fills B, so it must be rescaled to the coordinates of C; with no overlap it is returned
  // unchanged.
  FRect C = B;
  if (!C.intsect_with_rect(V)) return p;
  // B in the normalised coordinates of C (x right, y up).
  const float dl = -1.0f + 2.0f * (B.left - C.left) / C.width();
  const float dr = -1.0f + 2.0f * (B.right - C.left) / C.width();
  const float dt = -1.0f + 2.0f * (C.bottom - B.top) / C.height();
  const float db = -1.0f + 2.0f * (C.bottom - B.bottom) / C.height();
  // For n = 2, a full 800 x 600 area, column 0 and row 0, B spans -1 to 3 on both axes of C. So e
  // = f = 2 and the pan is (1, 1), which spreads the lower left quarter over the view.
  const float e = (dr - dl) / 2.0f;
  const float f = std::fabs(db - dt) / 2.0f;
  return p * MAT::get_scaling_matrix(e, f, 1.0f) * MAT::get_pan_matrix(dl + e, db + f, 0.0f);
}

MAT CCamera::get_mc_proj_matrix(const CBaseVport* view) const {
  if (!m_mc.enabled) return MAT::get_identity();
  // Works on a copy, so the channel's field of view never reaches this camera.
  CCamera c(*this);
  c.m_ss.enabled = 0;
  c.m_mc.enabled = 0;
  c.set_fov_in_degree(m_mc.fov);
  MAT p;
  c.get_proj_matrix(view, &p);
  const float w = view && view->get_rect().width ? float(view->get_rect().width) : 1.0f;
  // A view is 2 units wide in normalised coordinates, so channel 1 shifts the image left by one
  // full width, and 10 pixels in a 1000 pixel view shift it right by 0.02.
  const float x = 2.0f * float(m_mc.pixel_offset) / w - 2.0f * float(m_mc.channel);
  return p * MAT::get_pan_matrix(x, 0.0f, 0.0f);
}

void CCamera::apply_transform(CBaseVport* view) {
  gfx::Device* dev = view ? view->get_dev() : nullptr;
  if (!dev) return;
  dev->set_transform(gfx::TS_VIEW, to_gfx(get_view_matrix()));
  MAT p;
  // Block mode wins when both modes are enabled.
  if (m_ss.enabled)
    p = get_ss_proj_matrix(view);
  else if (m_mc.enabled)
    p = get_mc_proj_matrix(view);
  else
    get_proj_matrix(view, &p);
  dev->set_transform(gfx::TS_PROJECTION, to_gfx(p));
}

// ------------------------------------------------------------ comparison
int CCamera::is_equal(const CCamera& o) const {
  // The block and channel settings and the cached view matrix are not compared. The field of view
  // is compared in radians, so 0.001 is about 0.06 degrees.
  return m_eye.is_coincide(o.m_eye, 0.001f) && m_target.is_coincide(o.m_target, 0.001f) &&
                 m_up.is_coincide(o.m_up, 0.001f) && IsEqual(m_aspect, o.m_aspect, 0.001f) &&
                 IsEqual(m_fov, o.m_fov, 0.001f) && IsEqual(m_near, o.m_near, 0.001f) &&
                 IsEqual(m_far, o.m_far, 0.001f) && IsEqual(m_ortho_width, o.m_ortho_width, 0.001f) &&
                 m_ortho == o.m_ortho
             ? 1
             : 0;
}

// ------------------------------------------------------------ pak node
int CCamera::load_from_node(CPakNode* node) {
  if (!node) return 0;
  CPakNode *type, *eye, *tar, *up, *ortho, *width, *near_plane, *far_plane, *fov;
  pakscan::find_children(node, {{"LF_TYPE", &type},
                                {"EYE_POS", &eye},
                                {"TAR_POS", &tar},
                                {"UP_VEC", &up},
                                {"IS_ORTHO", &ortho},
                                {"ORTHO_WIDTH", &width},
                                {"NEAR_PLANE", &near_plane},
                                {"FAR_PLANE", &far_plane},
                                {"FOV", &fov}});
  // Checked before any member changes, so a node of another type leaves the camera untouched.
  if (!pakscan::is_type(type, "CCamera")) return 0;
  const VEC prev_eye = m_eye;
  const VEC prev_forward = m_target - m_eye;
  const VEC prev_up = m_up;
  VEC v;
  std::int32_t i = 0;
  float f = 0.0f;
  if (read_key(node, eye, "EYE_POS", NODE_VEC, &v, 1)) m_eye = v;
  if (read_key(node, tar, "TAR_POS", NODE_VEC, &v, 1)) m_target = v;
  if (read_key(node, up, "UP_VEC", NODE_VEC, &v, 1)) m_up = v;
  if (read_key(node, ortho, "IS_ORTHO", NODE_INT, &i, 1)) m_ortho = i;
  if (read_key(node, width, "ORTHO_WIDTH", NODE_FLOAT, &f, 1)) m_ortho_width = f;
  if (read_key(node, near_plane, "NEAR_PLANE", NODE_FLOAT, &f, 0)) m_near = f;
  if (read_key(node, far_plane, "FAR_PLANE", NODE_FLOAT, &f, 0)) m_far = f;
  if (read_key(node, fov, "FOV", NODE_FLOAT, &f, 1)) m_fov = f * 0.017453292f;
  // Target and up stay as stored, unless they give no orientation at all.
  if (!finite(m_eye)) m_eye = prev_eye;
  // Comes after the eye's repair because the target is rebuilt from it. Unlike set_view_params,
  // this keeps the stored distance: a target 250 away stays 250 away.
  if (!usable_dir(m_target - m_eye)) m_target = m_eye + prev_forward;
  if (!usable_dir(m_up)) m_up = prev_up;
  m_view_stale = true;
  return 1;
}

CPakNode* CCamera::save_to_node(CPakNode* parent, const char* name) const {
  if (!parent) return nullptr;
  CPakNode* dir = parent->create_dir_node(name, 1);
  if (!dir) return nullptr;
  // The node stores the orthographic flag as a 32-bit integer and the field of view in degrees, as
  // load_from_node expects. Aspect ratio, block and channel settings are not written, so a loading
  // camera keeps its own.
  const std::int32_t ortho = m_ortho;
  const float fov = m_fov * 57.295776f;
  dir->create_data_node("LF_TYPE", NODE_STR32, "CCamera");
  dir->create_data_node("EYE_POS", NODE_VEC, &m_eye);
  dir->create_data_node("TAR_POS", NODE_VEC, &m_target);
  dir->create_data_node("UP_VEC", NODE_VEC, &m_up);
  dir->create_data_node("IS_ORTHO", NODE_INT, &ortho);
  dir->create_data_node("ORTHO_WIDTH", NODE_FLOAT, &m_ortho_width);
  dir->create_data_node("NEAR_PLANE", NODE_FLOAT, &m_near);
  dir->create_data_node("FAR_PLANE", NODE_FLOAT, &m_far);
  dir->create_data_node("FOV", NODE_FLOAT, &fov);
  return dir;
}
