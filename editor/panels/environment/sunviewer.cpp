/*
 * Draws the owner dialog's sun from a fixed camera, taking the sun, world and selected flare from
 * the owner afresh at each redraw. Each completed redraw also decides whether the flicker timer
 * runs.
 */
#include "editor/panels/environment/sunviewer.h"

#include "editor/panels/environment/sunedit.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "render/device/device.h"
#include "render/rsman/rsman.h"

CSunViewer::CSunViewer(QWidget* parent) : CBaseVport(), CRenderWindow(parent) {
  m_type_name = "CSunViewer";
  // One redraw every 40 ms, about 25 a second.
  m_flicker.setInterval(40);
  QObject::connect(&m_flicker, &QTimer::timeout, this, [this]() { update_view(); });
}

CSunViewer::~CSunViewer() = default;

void CSunViewer::InitView(CDevice* device, int aa_factor) {
  init_3d_envment(device, aa_factor);
  m_camera.set_view_params(VEC(0.0f, 0.0f, -180.0f), VEC(0.0f, 0.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
  m_camera.set_proj_params(80.0f, 10.0f, 1000.0f);
  set_wnd(this);
  set_view(this);
}

void CSunViewer::update_view() {
  if (!begin_render()) return;
  CRsMan* rs = m_device ? m_device->get_rs_man() : nullptr;
  // The device is shared, so the states changed by drawing are captured here and put back before
  // the frame ends.
  const int rs_level = rs ? rs->capture_rs() : 0, tss_level = rs ? rs->capture_tss() : 0;
  if (gfx::Device* dev = get_dev()) dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
  m_camera.apply_transform(this);
  ISunObj* sun = m_owner ? m_owner->get_sun() : nullptr;
  if (sun) {
    CBaseWorld* world = m_owner->get_world();
    sun->render_sun(world, this, kSunHeight, kSunDir);
    sun->render_flares(world, this, kSunHeight, kSunDir, 0, m_owner->GetSelFlare());
  }
  if (rs) {
    rs->restore_rs(rs_level);
    rs->restore_tss(tss_level);
  }
  end_render();
  if (sun && sun->get_flicker()) {
    // start() on a running timer would restart its interval, so redraws from edits leave it
    // ticking.
    if (!m_flicker.isActive()) m_flicker.start();
  } else {
    m_flicker.stop();
  }
}
