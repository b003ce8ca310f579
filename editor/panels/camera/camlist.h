// The list of the scene's cameras on the camera panel: one column "名称",
// each row bound to its camera with the icon of its kind.
#pragma once

#include "outside/lfui/reportlist.h"

class CBaseWorld;

class CCamReportList : public CReportList {
  Q_OBJECT
 public:
  explicit CCamReportList(QWidget* parent = nullptr);
  // The world whose context menu a right click shows.
  void set_world(CBaseWorld* world) { m_world = world; }

  // The row's image for a camera: 4 for an animated camera, else its type.
  static int image_of(int cam_type, int animated) { return animated ? 4 : cam_type; }

 protected:
  void init_list() override;
  void refresh_item_caption(int index) override;
  void on_rclick(int index, const QPoint& global_pos) override;

 private:
  CBaseWorld* m_world = nullptr;
};
