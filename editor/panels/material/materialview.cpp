/*
 * Draws a material on one small model in its own render window. InitView has to run first: it
 * stores the core, sets up the device and the camera, loads the ball and binds the window. From
 * then on SetPreviewMaterial copies into the material of the loaded model, and DrawPreview renders
 * what that model holds at the time. Since the copy lives in the model, a newly loaded one needs
 * SetPreviewMaterial again.
 */
#include "editor/panels/material/materialview.h"

#include <list>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/log/log.h"
#include "outside/lf3d/light.h"
#include "outside/lfmdl/mesh.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/rsman/rsman.h"
#include "render/texture/texture.h"

namespace {

// In the order of the PREVIEW_ values, so 2 gives cylind.lfd. A new entry also needs the bound in
// PreviewModelFile raised.
const char* const kPreviewFiles[] = {"ball.lfd", "cube.lfd", "cylind.lfd", "plane.lfd"};

}  // namespace

CMaterialView::CMaterialView(QWidget* parent) : CRenderWindow(parent) {
  setObjectName(QStringLiteral("preview"));
  m_type_name = "CMaterialView";
}

CMaterialView::~CMaterialView() {
  // Undoes the two bindings InitView made to this object while it is still whole; the model goes
  // before the base classes do.
  set_view(nullptr);
  set_wnd(nullptr);
  m_model = nullptr;
}

std::string CMaterialView::PreviewModelFile(int k) {
  return k >= 0 && k < 4 ? kPreviewFiles[k] : std::string();
}

// The cast turns a negative index into a huge one, so a single comparison does both tests: 3
// becomes 0, while 8 and -1 come back unchanged.
int CMaterialView::PreviewCoordIndex(int index) { return static_cast<unsigned>(index) < 8u ? 0 : index; }

void CMaterialView::InitView(CDevice* device, int scale, gCore* core) {
  m_core = core;
  init_3d_envment(device, scale);
  m_camera.set_view_params(VEC(0.0f, 0.0f, -180.0f), VEC(0.0f, 0.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
  m_camera.set_proj_params(30.0f, 10.0f, 1000.0f);
  LoadPreviewModel(PREVIEW_BALL);
  set_wnd(this);
  set_view(this);
}

void CMaterialView::LoadPreviewModel(int k) {
  m_preview_index = k;
  const std::string path = appinfo::get_edit_time_model_path() + PreviewModelFile(k);
  const CTexPathInfo info(path, 1);
  CBaseLog* log = m_core ? m_core->log : nullptr;
  if (!filefun::file_exist(path)) {
    if (log) log->add_log(log_error, "Mtl Preview model NOT found! ", path.c_str());
    return;
  }
  CMyComPtr<IXFile> file = IXFile::create_xfile_from_file(m_core, path, &info, 2);
  if (!file) {
    if (log) log->add_log(log_error, "File NOT found! ", path.c_str());
    return;
  }
  if (IMesh* mesh = file->get_first_mesh()) mesh->recompute_normals();
  // Both failure returns lie above, so after a failed load m_preview_index may name another model
  // than the one drawn.
  m_model = file;
}

void CMaterialView::SetPreviewMaterial(const IMaterial* mtl) {
  if (!m_model) return;
  IMesh* mesh = m_model->get_first_mesh();
  CMyComPtr<IMaterial> m = mesh ? mesh->get_mtl() : nullptr;
  if (!m) return;
  if (!mtl) {
    m->set_default();
    return;
  }
  m->copy_material_from(mtl);
  std::list<ITexture*> textures;
  m->get_all_textures(textures);
  // Must follow the copy, as it rewrites the indices of the textures the copy put in place.
  for (ITexture* t : textures) t->set_tex_coord_inex_in_render(PreviewCoordIndex(t->get_tex_coord_inex_in_render()));
}

void CMaterialView::update_view() { DrawPreview(); }

bool CMaterialView::DrawPreview() {
  if (!m_model) return false;
  // A frame that cannot begin (no device, a hidden or empty window) draws
  // nothing: the render target then holds whatever another view left.
  if (!begin_render()) return false;
  gfx::Device* dev = get_dev();
  dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
  get_camera().apply_transform(this);
  CLight::create_point_light(VEC(-40.0f, 50.0f, -100.0f), 1.0f, 1000.0f, 0xFF303030u, 0xFFFFFFFFu, 0xFFFFFFFFu)
      .apply(m_device, 0);
  // Leaves light 0 as the only one of the first four that lights the preview.
  for (std::uint32_t i = 1; i <= 3; ++i) dev->light_enable(i, false);
  CRsMan* rs = m_device->get_rs_man();
  // The preview is filled whatever mode was set before; the old mode is put back after the render.
  const std::uint32_t old_fill = rs ? rs->set_rs(gfx::RS_FILLMODE, gfx::FILL_SOLID) : 0;
  m_model->render(CRenderOption(3, 3, nullptr, nullptr));
  if (rs) rs->set_rs(gfx::RS_FILLMODE, old_fill);
  dev->light_enable(0, false);
  end_render();
  return true;
}
