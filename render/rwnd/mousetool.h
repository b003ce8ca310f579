// Mouse tools and their option dialogs.
//
// A render window hands every mouse event of its client area to the current
// tool (which one is current is its owner's business, see CRenderWindow::
// get_mt). The handlers get the event's key flags (MK_ bits below) and the
// cursor point in client pixels, and answer with repaint bits: 0 nothing to
// redraw, bit 1 this view, bit 2 all views.
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "core/math/irect.h"

class CBaseVport;
class CMtDlg;
class CTimer;
class QMenu;
class QPainter;
class QWidget;
namespace gfx {
class Device;
}

// Key flags of a mouse event.
enum : unsigned {
  MK_LBUTTON = 0x0001,
  MK_RBUTTON = 0x0002,
  MK_SHIFT = 0x0004,
  MK_CONTROL = 0x0008,
  MK_MBUTTON = 0x0010,
};

// Repaint bits of a tool's answer.
enum : int { REPAINT_THIS_VIEW = 1, REPAINT_ALL_VIEWS = 2 };

class CMouseTool {
 public:
  CMouseTool(const char* name, CBaseVport* view);
  // Closes and deletes the option dialog the tool owns.
  virtual ~CMouseTool();
  // A copy shares name, view and dialog, but only the original owns (and
  // deletes) the dialog; a copy never reaches a dialog that is gone.
  CMouseTool(const CMouseTool& other);
  CMouseTool& operator=(const CMouseTool& other);

  virtual long v_on_mouse_wheel(unsigned flags, short delta, IPoint pt);
  virtual long v_on_lbutton_dbclick(unsigned flags, IPoint pt);
  virtual long v_on_lbutton_down(unsigned flags, IPoint pt);
  virtual long v_on_lbutton_up(unsigned flags, IPoint pt);
  virtual long v_on_rbutton_down(unsigned flags, IPoint pt);
  virtual long v_on_rbutton_up(unsigned flags, IPoint pt);
  virtual long v_on_mbutton_down(unsigned flags, IPoint pt);
  virtual long v_on_mbutton_up(unsigned flags, IPoint pt);
  virtual long v_on_mouse_move(unsigned flags, IPoint pt);
  virtual void v_on_active_view_changed(CBaseVport* view);
  virtual void v_on_world_sel_changed();
  virtual void v_on_active_view_camobj_changed();
  virtual void on_push();
  // Forwards to the option dialog when there is one.
  virtual void update_ui(int flags);
  virtual void v_on_frame_move(const CTimer* timer);
  virtual void v_on_render_in_3d(gfx::Device* dev);
  virtual void v_on_render_in_dc(QPainter* dc, const IRect* rect);

  const std::string& get_name() const { return m_name; }
  void set_name(const char* name) { m_name = name ? name : ""; }
  CBaseVport* get_view() const { return m_view; }
  // Stores the view, then tells v_on_active_view_changed.
  void set_active_view(CBaseVport* view);
  CMtDlg* get_dlg() const { return m_dlg.data(); }
  // A number no other tool of the process has (a copy gets its own), so that
  // a tool made where a deleted one lay is never taken for it.
  std::uint64_t get_serial() const { return m_serial; }
  // The tool takes the dialog over (a dialog it owned before is deleted).
  void set_dlg(CMtDlg* dlg);

  // The cursor in client pixels of the view's window ((0, 0) without one).
  static IPoint get_cursor_pos(CBaseVport* view);
  // The cursor lies in the active view's window (whole_window nonzero) or
  // in its 3D area (zero).
  int is_mouse_in_view(int whole_window) const;

  static int is_lbut_down(unsigned flags) { return (flags & MK_LBUTTON) ? 1 : 0; }
  static int is_rbut_down(unsigned flags) { return (flags & MK_RBUTTON) ? 1 : 0; }
  static int is_shift_down(unsigned flags) { return (flags & MK_SHIFT) ? 1 : 0; }
  static int is_control_down(unsigned flags) { return (flags & MK_CONTROL) ? 1 : 0; }
  static int is_mbut_down(unsigned flags) { return (flags & MK_MBUTTON) ? 1 : 0; }
  // 1 while the left Alt key is held; the right one does not count (see
  // platform::ui::is_left_alt_down for systems that cannot tell them apart).
  static int is_alt_down();

  // Menus that tools pop up are made by whoever owns the menu resources (the
  // editor): a loader answers (menu id, sub-menu index) with a menu, or null.
  // The menu is the loader's; pop_menu only shows it.
  using MenuLoader = std::function<QMenu*(int menu_id, int sub_index)>;
  static MenuLoader set_menu_loader(MenuLoader loader);
  // Shows the menu at the cursor, over the active view's window, and answers
  // the command id (the chosen action's data as an int); 0 when nothing was
  // chosen or there is no such menu.
  int pop_menu(int menu_id, int sub_index);

 private:
  std::string m_name;
  CBaseVport* m_view = nullptr;
  QPointer<CMtDlg> m_dlg;
  bool m_owns_dlg = false;
  std::uint64_t m_serial = 0;
};

// The option dialog of a tool.
class CMtDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CMtDlg(QWidget* parent = nullptr);
  ~CMtDlg() override;

  CMouseTool* get_tool() const { return m_tool; }
  // Stores the tool, then on_set_tool.
  void set_tool(CMouseTool* tool);

  virtual void on_set_tool() {}
  virtual void update_ui(int /*flags*/) {}

 private:
  CMouseTool* m_tool = nullptr;
};
