/*
 * Fills each row's icon and name from the camera bound to it, and hands a right click to the
 * world's view menu.
 */
#include "editor/panels/camera/camlist.h"

#include "outside/lf3d/camobj.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/iconfun.h"

CCamReportList::CCamReportList(QWidget* parent) : CReportList(parent) {}

void CCamReportList::init_list() {
  // In image order: the view's own camera, the types 1 to 3, animated.
  QList<QIcon> icons;
  // image_of returns a position in this list, so the order must stay in step with it: an animated
  // camera gives 4, icon 400.
  for (int id : {177, 237, 238, 379, 400}) icons.append(iconfun::load_icon(id));
  set_image_list(icons, QSize(16, 16));
  insert_column("名称", 0, 140, CDT_TEXT);
  set_use_match_info(0);
}

void CCamReportList::refresh_item_caption(int index) {
  ReportListItemData* d = get_binded_data(index);
  if (!d) return;
  const auto* cam = static_cast<const ICamObj*>(d->ptr);
  if (cam) {
    d->image = image_of(cam->get_cam_type(), cam->is_ani_cam());
    d->captions.assign(1, cam->get_name());
  }
  redraw_items(index, index);
}

void CCamReportList::on_rclick(int, const QPoint&) {
  if (m_world) m_world->pop_view_menu(this);
}
