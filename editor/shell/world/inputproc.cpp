#include "editor/shell/world/inputproc.h"

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"

int CEInputProcessor::walk_dir(int vk) { return walk_dir_of_key(vk); }

void CEInputProcessor::release_all() {
  m_held.clear();
  if (g_world) CMoveCtrl::release_all(g_world);
}

int CEInputProcessor::command_of_key(int vk, bool control, bool shift) {
  if (control) return vk == 'V' ? 32975 : 0;  // 复制
  switch (vk) {
    case 46: return 32881;   // 删除
    case 'C': return 32959;  // 显示列表 (cameras)
    case 'F': return 32814;  // 前视图
    case 'L': return 32815;  // 左视图
    case 'T': return 32816;  // 顶视图
    case 'P': return 32817;  // 透视投影
    case 'U': return 32818;  // 平行投影
    case 'G': return 32781;  // 显示/隐藏地面
    case 'M': return 32810;  // 材质库
    case 'Z': return 32918;  // 居中最佳显示
    case 107:
    case 187: return shift ? 32803 : 32780;  // 视角扩大, 加速
    case 109:
    case 189: return shift ? 32804 : 32782;  // 视角变小, 减速
    case 188: return 32777;  // 上一个相机
    case 190: return 32778;  // 下一个相机
    default: return 0;
  }
}

int CEInputProcessor::on_key_down(int vk) {
  CWorld* w = g_world;
  if (!w) return 0;
  // A key that does what a menu command does runs that command, so the
  // editor shows the change as after the menu: the model list, the tool
  // buttons, the command panel's pages and the views.
  const bool control = is_control_down() != 0;
  if (const int command = command_of_key(vk, control, is_shift_down() != 0)) {
    if (g_mainframe) g_mainframe->OnCommand(command);
    return 1;
  }
  if (control) return 0;  // the other Ctrl keys are the accelerators'
  const int dir = walk_dir(vk);
  if (dir >= 0) {
    if (!m_held.insert(vk).second) return 1;  // the key repeats while held
    CMoveCtrl::process_key_down(w, dir);
    // Rising takes the walking camera off the ground: it flies now, as its
    // page and the camera menu show.
    if (vk == 36 || vk == 'Q') {
      w->api_switch_gravity(0);
      w->update_ui(1);
    }
    return 1;  // walking is drawn by the idle loop
  }
  if (vk == 192) {
    w->update_ui(-1);
    w->update_all_views();
    return 1;
  }
  return 0;
}

int CEInputProcessor::on_key_up(int vk) {
  const int dir = walk_dir(vk);
  if (dir < 0) return 0;
  const bool was_held = m_held.erase(vk) > 0;
  if (was_held && g_world) CMoveCtrl::process_key_up(g_world, dir);
  return 1;
}

int CEInputProcessor::on_sys_key_down(int vk) {
  if (vk != 'W') return 0;
  if (g_world) g_world->ToggleSplitView();
  return 1;
}
