// Which models a view draws and in what order: culling against the view's
// frustum, opaque models nearest first, transparent ones last by their
// priority (floors first); the figures of the last view drawn for the debug
// display; the selected items' brackets, culled the same way.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log/busywork.h"
#include "outside/lf3d/world.h"
#include "render/boxdraw/boxdraw.h"
#include "render/camera/camera.h"

namespace {

// The view's frustum in the classic clip space (x and y from -w to w, z from
// 0 to w), for world-space boxes.
class ViewFrustum {
 public:
  explicit ViewFrustum(CVport* vp) {
    CCamera& cam = vp->get_camera();
    m_view = cam.get_view_matrix();
    MAT proj;
    // The projection the view is drawn with (camera apply_transform).
    if (cam.get_ss_info().enabled)
      proj = cam.get_ss_proj_matrix(vp);
    else if (cam.get_mc_info().enabled)
      proj = cam.get_mc_proj_matrix(vp);
    else
      cam.get_proj_matrix(vp, &proj);
    m_clip = m_view * proj;
    // The device moves the picture half a pixel and rounds at the edges: a
    // box counts as outside only when it lies a pixel or more beyond them.
    const gfx::Viewport& r = vp->get_rect();
    m_mx = 1.0f + 2.0f / static_cast<float>(std::max<std::uint32_t>(r.width, 1));
    m_my = 1.0f + 2.0f / static_cast<float>(std::max<std::uint32_t>(r.height, 1));
  }

  // The box lies wholly outside one of the six planes. An invalid box is
  // never outside (nothing is known of it).
  bool is_outside(const CBox& b) const {
    if (!b.is_valid()) return false;
    int out[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
      const VEC p = b.get_corner(i);
      const MAT& m = m_clip;
      const float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
      const float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
      const float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
      const float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
      out[0] += x < -w * m_mx;
      out[1] += x > w * m_mx;
      out[2] += y < -w * m_my;
      out[3] += y > w * m_my;
      out[4] += z < 0.0f;
      out[5] += z > w;
    }
    for (int n : out)
      if (n == 8) return true;
    return false;
  }

  // How far ahead of the eye the box's nearest corner lies (view space z).
  float near_depth(const CBox& b) const {
    if (!b.is_valid()) return FLT_MAX;
    float d = FLT_MAX;
    for (int i = 0; i < 8; ++i) {
      const VEC p = b.get_corner(i);
      d = std::min(d, p.x * m_view._13 + p.y * m_view._23 + p.z * m_view._33 + m_view._43);
    }
    return d;
  }

 private:
  MAT m_view;
  MAT m_clip;
  float m_mx = 1.0f, m_my = 1.0f;
};

// The model draws something: it shows and its mesh is visible and has
// geometry.
bool has_something_to_draw(const CBaseWorld& w, const IModel* m) {
  if (!w.is_shown(m)) return false;
  CMyComPtr<IMesh> mesh = m->get_main_mesh();
  return mesh && mesh->is_visible() && mesh->get_sys_mesh();
}

}  // namespace

void CBaseWorld::get_models_to_draw(CVport* vp, std::vector<IModel*>& out, int* culled) {
  out.clear();
  if (culled) *culled = 0;
  if (!vp) return;
  const ViewFrustum frustum(vp);
  struct Entry {
    IModel* model;
    float depth;
  };
  std::vector<Entry> opaque;
  std::vector<IModel*> transparent;
  int left_out = 0;
  for (const auto& m : model_scene.models) {
    if (!has_something_to_draw(*this, m)) continue;
    const CBox box = m->get_box().get_transf(m->get_wts_in_view(vp));
    if (model_scene.vfc_on && frustum.is_outside(box)) {
      ++left_out;
      continue;
    }
    if (m->get_main_mesh()->is_transparent())
      transparent.push_back(m);
    else
      opaque.push_back({m, model_scene.front_to_back ? frustum.near_depth(box) : 0.0f});
  }
  // Nearest first lets the depth test reject what lies behind before it is
  // shaded; the stable sort keeps the scene order among equals.
  if (model_scene.front_to_back)
    std::stable_sort(opaque.begin(), opaque.end(), [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
  // Transparent models by their material's priority, lowest first: a floor
  // (-8) lies under what stands on it and is blended in before it. The
  // stable sort keeps the scene order among equals.
  auto priority = [](const IModel* m) {
    CMyComPtr<IMesh> mesh = m->get_main_mesh();
    const CMyComPtr<IMaterial> mtl = mesh ? mesh->get_mtl() : nullptr;
    return mtl ? mtl->get_transp_priority() : 0;
  };
  std::stable_sort(transparent.begin(), transparent.end(),
                   [&](const IModel* a, const IModel* b) { return priority(a) < priority(b); });
  out.reserve(opaque.size() + transparent.size());
  for (const Entry& e : opaque) out.push_back(e.model);
  out.insert(out.end(), transparent.begin(), transparent.end());
  if (culled) *culled = left_out;
}

void CBaseWorld::draw_models(CVport* vp) {
  std::vector<IModel*> list;
  int culled = 0;
  get_models_to_draw(vp, list, &culled);
  model_scene.drawn_count = static_cast<int>(list.size());
  model_scene.culled_count = culled;
  const CRenderOption opt(3, static_cast<FILL_MODE>(fill_mode), &m_frame_timer, nullptr);
  for (IModel* m : list) {
    // A billboard turns towards this view.
    const MAT wts = m->get_wts_in_view(vp);
    m->render(opt, &wts);
    CBusyWork::poll();
  }
}

void CBaseWorld::draw_selection_boxes(CVport* vp) {
  const ViewFrustum frustum(vp);
  const IVisItem* last = selection.get_last(0);
  CBracketBatch brackets(core);
  for (IVisItem* i : selection.get_list()) {
    if (!i->is_visible() || i->get_class_id() == LF_CLASS_PANEL) continue;
    const CBox box = i->get_box();
    const MAT wts = i->get_wts_in_view(vp);
    if (!box.is_valid() || frustum.is_outside(box.get_transf(wts))) continue;
    brackets.add(box, wts, i == last ? BBOXCOLOR_LAST_SEL : BBOXCOLOR_OTHER_SEL);
    CBusyWork::poll();
  }
  brackets.flush();
}

std::string CBaseWorld::model_figures_line() const {
  char line[96];
  std::snprintf(line, sizeof line, "VFC %s: %d drawn, %d culled\n", model_scene.vfc_on ? "on" : "off",
                model_scene.drawn_count, model_scene.culled_count);
  return line;
}
