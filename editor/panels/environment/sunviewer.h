// CSunViewer: the sun editor's preview. A view with its own window that
// draws the edited sun and its flares through the world's one device, from
// a fixed camera looking at the origin. While the sun flickers the preview
// draws itself again a few dozen times a second.
#pragma once

#include <QTimer>

#include "render/rwnd/rwnd.h"
#include "render/vport/vport.h"

class CDlgSunEdit;

class CSunViewer : public CBaseVport, public CRenderWindow {
 public:
  explicit CSunViewer(QWidget* parent = nullptr);
  ~CSunViewer() override;

  // Device and anti-aliasing factor; the camera; the window bound to this view.
  void InitView(CDevice* device, int aa_factor);
  void update_view() override;

  void set_owner(CDlgSunEdit* owner) { m_owner = owner; }
  CDlgSunEdit* get_owner() const { return m_owner; }

  // Where the sun stands in the preview and how its flares are drawn.
  static constexpr float kSunHeight = 16.0f, kSunDir = -26.0f;

 private:
  CDlgSunEdit* m_owner = nullptr;
  QTimer m_flicker;  // the next frame of a flickering sun
};
