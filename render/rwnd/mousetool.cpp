/*
 * Gives mouse tools their common behaviour: handlers that do nothing until overridden, care of an
 * option dialog, cursor tests and pop-up menus. The dialog is held through a QPointer, which turns
 * null when the dialog is destroyed elsewhere, so the null tests also cover a dialog already gone;
 * a separate flag says whether this tool has to delete it. One menu loader serves all tools,
 * behind a mutex.
 */
#include "render/rwnd/mousetool.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include <atomic>
#include <mutex>

#include "platform/ui/keystate.h"
#include "render/rwnd/rwnd.h"
#include "render/vport/vport.h"

namespace {

std::mutex g_loader_mutex;
CMouseTool::MenuLoader g_menu_loader;

std::uint64_t next_serial() {
  // Serials start at 1, which leaves 0 for CRenderWindow to mean no tool.
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

}  // namespace

// ------------------------------------------------------------ CMouseTool
CMouseTool::CMouseTool(const char* name, CBaseVport* view)
    : m_name(name ? name : ""), m_view(view), m_serial(next_serial()) {}

CMouseTool::~CMouseTool() {
  if (m_owns_dlg && m_dlg) {
    CMtDlg* dlg = m_dlg.data();
    // Detached before the close, so code that the close runs finds get_dlg() null.
    m_dlg = nullptr;
    dlg->close();
    delete dlg;
  }
}

// m_owns_dlg keeps its default of false, which leaves the deleting to the original.
CMouseTool::CMouseTool(const CMouseTool& o)
    : m_name(o.m_name), m_view(o.m_view), m_dlg(o.m_dlg), m_serial(next_serial()) {}

CMouseTool& CMouseTool::operator=(const CMouseTool& o) {
  if (this == &o) return *this;
  if (m_owns_dlg && m_dlg && m_dlg != o.m_dlg) {
    CMtDlg* dlg = m_dlg.data();
    dlg->close();
    delete dlg;
  }
  m_name = o.m_name;
  m_view = o.m_view;
  m_dlg = o.m_dlg;
  m_owns_dlg = false;
  return *this;
}

long CMouseTool::v_on_mouse_wheel(unsigned, short, IPoint) { return 0; }
long CMouseTool::v_on_lbutton_dbclick(unsigned, IPoint) { return 0; }
long CMouseTool::v_on_lbutton_down(unsigned, IPoint) { return 0; }
// For this event the 0 also makes CRenderWindow skip its default handling.
long CMouseTool::v_on_lbutton_up(unsigned, IPoint) { return 0; }
long CMouseTool::v_on_rbutton_down(unsigned, IPoint) { return 0; }
long CMouseTool::v_on_rbutton_up(unsigned, IPoint) { return 0; }
long CMouseTool::v_on_mbutton_down(unsigned, IPoint) { return 0; }
long CMouseTool::v_on_mbutton_up(unsigned, IPoint) { return 0; }
long CMouseTool::v_on_mouse_move(unsigned, IPoint) { return 0; }
void CMouseTool::v_on_active_view_changed(CBaseVport*) {}
void CMouseTool::v_on_world_sel_changed() {}
void CMouseTool::v_on_active_view_camobj_changed() {}
void CMouseTool::on_push() {}
void CMouseTool::v_on_frame_move(const CTimer*) {}
void CMouseTool::v_on_render_in_3d(gfx::Device*) {}
void CMouseTool::v_on_render_in_dc(QPainter*, const IRect*) {}

void CMouseTool::update_ui(int flags) {
  if (m_dlg) m_dlg->update_ui(flags);
}

void CMouseTool::set_active_view(CBaseVport* view) {
  // Stored first, so the handler already finds the new view through get_view().
  m_view = view;
  v_on_active_view_changed(view);
}

void CMouseTool::set_dlg(CMtDlg* dlg) {
  // Setting the same dialog again must not delete it; null deletes an owned one and leaves the
  // tool without a dialog.
  if (m_owns_dlg && m_dlg && m_dlg != dlg) {
    CMtDlg* old = m_dlg.data();
    old->close();
    delete old;
  }
  m_dlg = dlg;
  m_owns_dlg = dlg != nullptr;
}

IPoint CMouseTool::get_cursor_pos(CBaseVport* view) {
  if (!view || !view->get_wnd()) return IPoint();
  const QPoint p = view->get_wnd()->mapFromGlobal(QCursor::pos());
  return IPoint(p.x(), p.y());
}

int CMouseTool::is_mouse_in_view(int whole_window) const {
  // Tested here because get_cursor_pos answers (0, 0) without a window, a point that could pass as
  // inside.
  if (!m_view || !m_view->get_wnd()) return 0;
  const IPoint p = get_cursor_pos(m_view);
  const IRect r = whole_window ? m_view->get_wnd()->get_client_rect() : m_view->get_3d_aera();
  // The right and bottom edges lie outside: in a window 640 wide, x 639 is in and 640 is not.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom ? 1 : 0;
}

int CMouseTool::is_alt_down() { return platform::ui::is_left_alt_down() ? 1 : 0; }

CMouseTool::MenuLoader CMouseTool::set_menu_loader(MenuLoader loader) {
  std::lock_guard<std::mutex> lock(g_loader_mutex);
  MenuLoader old = std::move(g_menu_loader);
  g_menu_loader = std::move(loader);
  return old;
}

int CMouseTool::pop_menu(int menu_id, int sub_index) {
  MenuLoader loader;
  {
    std::lock_guard<std::mutex> lock(g_loader_mutex);
    // Copied so that the call below runs without the lock; a loader that itself called
    // set_menu_loader would otherwise block on the mutex.
    loader = g_menu_loader;
  }
  QMenu* menu = loader ? loader(menu_id, sub_index) : nullptr;
  if (!menu) return 0;
  QAction* chosen = menu->exec(QCursor::pos());
  if (!chosen) return 0;
  bool ok = false;
  const int id = chosen->data().toInt(&ok);
  // An action whose data is no number counts as nothing chosen, and so would a command id of 0.
  return ok ? id : 0;
}

// ------------------------------------------------------------ CMtDlg
CMtDlg::CMtDlg(QWidget* parent) : QDialog(parent) {}

CMtDlg::~CMtDlg() = default;

void CMtDlg::set_tool(CMouseTool* tool) {
  m_tool = tool;
  // Runs after the store, so an override can use get_tool(), which may be null.
  on_set_tool();
}
