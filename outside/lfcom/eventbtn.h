// CEventBtn: buttons that show and choose an event of the world engine.
// update_btn_ui shows an event's description on a button ("None" without
// one), followed by the name of what it acts on (a camera, an object, a
// sound), which the button's tool tip names as well; on_sel_event_btn_clicked
// lets the user choose the event through the
// installed handler (by default a modal dialog of type, target and
// parameter: the targets are what the type acts on, the cameras for
// "切换相机", the models and panels for "显示物体" and "隐藏物体", the scene's
// sounds for "播放音乐" and "停止音乐", where "选择声音文件..." adds a file;
// the parameter is the function for "执行脚本" and the address for
// "打开网址"; the target list shows names of any length within the dialog,
// shortened with "…" and whole in their tool tips). Tests install a handler
// that answers instead.
#pragma once

#include <functional>

#include "outside/lf3d/event.h"

class CBaseWorld;
class QAbstractButton;
class QWidget;

class CEventBtn {
 public:
  // The choice: non-zero when `out` holds the new event (null: no event).
  using Handler = std::function<int(CBaseWorld* world, QWidget* owner, IBaseEvent* current, CMyComPtr<IBaseEvent>& out)>;

  // The world names the event's target.
  static void update_btn_ui(CBaseWorld* world, QAbstractButton* btn, IBaseEvent* event);
  // Non-zero when the user chose; `out` then holds the new event.
  static int on_sel_event_btn_clicked(CBaseWorld* world, QAbstractButton* btn, IBaseEvent* current,
                                      CMyComPtr<IBaseEvent>& out);
  // Installs a handler (an empty one puts the dialog back); the old one.
  static Handler set_handler(Handler handler);
};
