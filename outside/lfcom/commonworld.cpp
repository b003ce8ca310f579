#include "outside/lfcom/commonworld.h"

#include <QAction>
#include <QMenu>

#include "outside/lfcom/camcontrol.h"
#include "outside/lfcom/menufun.h"

CCommonWorld::CCommonWorld() = default;
CCommonWorld::~CCommonWorld() = default;

int CCommonWorld::execute_cmd(std::uint32_t cmd, std::uint32_t p1, std::uint32_t p2) {
  return CBaseWorld::execute_cmd(cmd, p1, p2);
}

int CCommonWorld::execute_str_cmd(const std::string& text) { return CBaseWorld::execute_str_cmd(text); }

void CCommonWorld::api_close_demo() { CBaseWorld::api_close_demo(); }

void CCommonWorld::create_proper_mt_from_active_view() {
  if (!active_view) return;
  set_mt(new CCamControl(this, active_view, 1, 0));
}

int CCommonWorld::api_show_cam_list(QWidget* owner) {
  if (!active_view) return 0;
  QMenu menu(owner);
  menu.addAction("当前视图")->setData(1);
  menu.addSeparator();
  for (std::size_t i = 0; i < cam_scene.cams.size(); ++i) {
    QAction* a = menu.addAction(QString::fromStdString(cam_scene.cams[i]->get_name()));
    a->setData(static_cast<int>(i) + 2);
    a->setCheckable(true);
    a->setChecked(active_view->get_def_cam_obj() == cam_scene.cams[i]);
  }
  const int cmd = menufun::pop_menu(&menu, owner, 0);
  if (cmd <= 0) return 0;
  api_switch_cam(cmd == 1 ? nullptr : cam_scene.cams[static_cast<std::size_t>(cmd - 2)].get());
  return 1;
}

void CCommonWorld::api_set_mt_rotate(int mode, int second_mode) {
  if (!active_view) return;
  auto* cur = dynamic_cast<CCamControl*>(get_mt());
  if (mode <= 1 && cur && cur->get_name() == CCamControl::s_name && cur->get_cam_ctrl_mode() == CCamControl::MODE_ORBIT) {
    if (ICamObj* obj = active_view->get_def_cam_obj()) obj->q3_rotate = obj->q3_rotate ? 0 : 1;
    return;
  }
  set_mt(new CCamControl(this, active_view, mode, second_mode));
}

void CCommonWorld::api_set_mt_pick(std::function<int(void*, IVisItem*)> callback, void* owner, const char* name) {
  if (!active_view) return;
  set_mt(new CMtPick(this, active_view, std::move(callback), owner, name));
}
