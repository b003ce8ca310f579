/*
 * Carries log lines and progress from a world's core to the frame's widgets. CDlgLog owns both
 * sinks and the list: its constructor builds the list and hands it to m_log, and a core calls the
 * sinks only once they are attached to its world. A new line goes first to the core's status sink,
 * then past the filter into the list, whose rows point back to their log items. Teardown runs the
 * other way: sinks detached, list unbound, list deleted.
 */
#include "editor/shell/logbar/logbar.h"

#include <QMainWindow>
#include <QResizeEvent>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/statusbar.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"

// ---------------------------------------------------------------- CAppLog

CAppLog::CAppLog() = default;

CAppLog::~CAppLog() {
  DetachAppLog();
  m_report = nullptr;
}

void CAppLog::AttachAppLog(CBaseWorld* world) {
  // Overwrites the remembered world without touching its core, so a log attached to one world has
  // to be detached before it is attached to another.
  m_world = world;
  if (world && world->core) world->core->log = this;
}

void CAppLog::DetachAppLog() {
  // The core is given its own log back only if this one is still installed, so a log that took its
  // place stays. A second call finds m_world null and does nothing, which lets both CDlgLog's
  // destructor and this class's own call it.
  if (m_world && m_world->core && m_world->core->log == this) m_world->core->log = &m_world->core->def_log;
  m_world = nullptr;
}

void CAppLog::set_filter_mask(int mask) {
  if (mask == m_filter_mask) return;
  // Stored before the refill, which reads the mask to choose the rows.
  m_filter_mask = mask;
  refill();
}

void CAppLog::ui_on_log_new(CLogItem* item) {
  if (!item) return;
  // Every line reaches the status area, whatever the filter.
  if (m_world && m_world->core && m_world->core->status) m_world->core->status->msg(item->text.c_str(), nullptr);
  // Levels are bits: an item is listed when its bit is in the mask. With the initial log_warning |
  // log_error, an item of level log_info stops here, after its echo in the status area.
  if ((static_cast<int>(item->level) & m_filter_mask) == 0) return;
  if (!m_report) return;
  const int index = m_report->append_item(item);
  m_report->ensure_visible(index);
  m_report->viewport()->update();
}

void CAppLog::ui_on_log_remove(CLogItem* item) {
  if (!m_report) return;
  const int index = m_report->find_index_from_ptr_binded(item, 1);
  // An item that the filter kept out has no row, hence the test of the index.
  if (index >= 0) m_report->remove_item(index);
}

void CAppLog::ui_on_clear_all_logs() {
  if (!m_report) return;
  m_report->remove_all_items();
  m_report->viewport()->update();
}

// Rebuilds the rows from the items the log still holds. The clearing call empties only the list,
// so get_logs() afterwards still yields every item, hidden ones included, and the view ends at the
// last row.
void CAppLog::refill() {
  ui_on_clear_all_logs();
  if (!m_report) return;
  for (CLogItem* item : get_logs())
    if (static_cast<int>(item->level) & m_filter_mask) m_report->append_item(item);
  m_report->refresh_all_item_caption();
  if (m_report->get_item_count() > 0) m_report->ensure_visible(m_report->get_item_count() - 1);
}

// ---------------------------------------------------------------- CAppStatus

namespace {

// Looked up at each call rather than kept, so the status sink holds no widget pointer and does
// nothing while there is no frame.
CTextProgressCtrl* frame_progress() { return g_mainframe ? g_mainframe->GetProgressCtrl() : nullptr; }
CExtStatusControlBar* frame_message_bar() { return g_mainframe ? g_mainframe->GetMessageBar() : nullptr; }

}  // namespace

void CAppStatus::AttachAppStatus(CBaseWorld* world) {
  m_world = world;
  if (world && world->core) world->core->status = this;
}

void CAppStatus::DetachAppStatus() {
  if (m_world && m_world->core && m_world->core->status == this) m_world->core->status = &m_world->core->def_status;
  m_world = nullptr;
}

// A count below 1 ends the progress and gives the message pane back to its text; any other count
// starts one from 0.
void CAppStatus::show_progress(int count) {
  CTextProgressCtrl* p = frame_progress();
  if (!p) return;
  CExtStatusControlBar* bar = frame_message_bar();
  if (count < 1) {
    p->hide();
    if (bar) bar->ShowMessageControl(false);
    return;
  }
  // The control keeps a 16-bit range.
  p->setRange(0, count > 65535 ? 65535 : count);
  // setRange keeps an old value that fits the new range: a bar left at 40 would start the next run
  // of 100 steps at 40.
  p->setValue(0);
  if (bar) bar->ShowMessageControl(true);
  p->show();
}

void CAppStatus::set_pos(int position) {
  if (CTextProgressCtrl* p = frame_progress()) p->setValue(position);
}

void CAppStatus::tick() {
  // QProgressBar ignores a value outside its range, so ticks beyond the maximum leave the bar
  // full.
  if (CTextProgressCtrl* p = frame_progress()) p->setValue(p->value() + 1);
}

// Joins the two parts without a separator: "Loading " and "a" give "Loading a". A null first part
// changes nothing, while an empty one clears the text and leaves the second part unused.
void CAppStatus::msg(const char* a, const char* b) {
  CExtStatusControlBar* bar = frame_message_bar();
  if (!bar || !a) return;
  std::string text;
  if (*a) {
    text = a;
    if (b && *b) text += b;
  }
  CTextProgressCtrl* p = frame_progress();
  if (p && !p->isHidden()) {
    // Progress is shown while its work holds the thread: drawn now (the
    // text a progress begins with comes right after it shows), not once
    // the work is over. Its value draws itself as it moves on.
    p->SetText(text);
    p->repaint();
  } else {
    bar->SetPaneText(1, text, true);
  }
}

// ---------------------------------------------------------------- CLogReport

CLogReport::CLogReport(QWidget* parent) : CReportList(parent) {
  setObjectName(QStringLiteral("ctl_3319"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// The result indexes the image list that init_report_list fills, so both change together: level 2
// gives image 1, icon 382, and an unlisted level gives image 0, icon 262.
int CLogReport::image_of_level(int level) {
  switch (level) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
  }
}

void CLogReport::init_report_list() {
  QList<QIcon> images;
  for (int id : {262, 382, 383, 384}) images.append(iconfun::load_icon(&theApp, id));
  set_image_list(images, QSize(12, 12));
  insert_column("级别", 0, 60, CDT_TEXT);
  insert_column("序号", 0, 60, CDT_NUMBER);
  insert_column("内容", 0, 850, CDT_TEXT);
  set_use_match_info(0);
}

// Fills the row from the log item bound to it, so the item must live as long as its row. The
// captions follow the column order of init_report_list; a row without an item is left as it is.
void CLogReport::update_item_caption(int index) {
  ReportListItemData* data = get_binded_data(index);
  if (!data || !data->ptr) return;
  const auto* item = static_cast<const CLogItem*>(data->ptr);
  data->image = image_of_level(static_cast<int>(item->level));
  data->captions.resize(3);
  data->captions[0] = CLogItem::get_level_name(item->level);
  data->captions[1] = std::to_string(item->id);
  data->captions[2] = item->text;
  redraw_items(index, index);
}

// ---------------------------------------------------------------- CDlgLog

namespace {

CButtonST* make_button(QWidget* parent, int id, const char* text, bool checkable, int icon) {
  auto* b = new CButtonST(QString::fromUtf8(text), parent);
  b->setObjectName(QStringLiteral("ctl_%1").arg(id));
  b->setCheckable(checkable);
  b->init_with_icon(icon, 1);
  return b;
}

}  // namespace

CDlgLog::CDlgLog(QWidget* parent) : CProcDialog(parent) {
  setObjectName(QStringLiteral("dlg_258"));
  resize(platform::ui::dlu(469, 69));
  m_info = make_button(this, IDC_LOG_SHOW_INFO, "Show Infomation", true, 262);
  m_warning = make_button(this, IDC_LOG_SHOW_WARNING, "Show Warning", true, 382);
  m_error = make_button(this, IDC_LOG_SHOW_ERROR, "Show Error", true, 383);
  m_clear = make_button(this, IDC_LOG_CLEAR, "Clear all", false, 385);
  m_save = make_button(this, IDC_LOG_SAVE, "Save logs to file...", false, 386);
  m_save->setEnabled(false);
  // Tops of the buttons in dialog units, each 11 high: the three filters touch (0, 11, 22) and end
  // at 33, and the next button at 35 leaves a gap of 2.
  const int ys[] = {0, 11, 22, 35, 46};
  CButtonST* buttons[] = {m_info, m_warning, m_error, m_clear, m_save};
  for (int i = 0; i < 5; ++i) buttons[i]->setGeometry(platform::ui::dlu_rect(1, ys[i], 12, 11));
  // The log is never lower than its column of buttons (taller with a
  // larger font), so the bar docked under the views shows all of them.
  setMinimumHeight(buttons[4]->geometry().bottom() + 1);
  m_report = new CLogReport(this);
  // This x is the list's left edge for good: resizeEvent reads it back. The buttons end at 1 + 12
  // = 13 units, so 3 stay free between them and the list.
  m_report->move(platform::ui::dlu_x(16), 0);
  // Binding the list before the sinks are installed: no item can arrive
  // before the list is there.
  m_report->ensure_init();
  m_log.set_report_list(m_report);
  set_checks_from_mask();
  for (CButtonST* b : {m_info, m_warning, m_error}) connect(b, &QAbstractButton::clicked, this, &CDlgLog::OnFilterChanged);
  connect(m_clear, &QAbstractButton::clicked, this, &CDlgLog::OnClearAll);
}

CDlgLog::~CDlgLog() {
  // Both sinks leave the core first, so no message arrives during the teardown. The log then
  // forgets the list before it is deleted, because m_log, a member, outlives this body and must
  // not reach a dead widget.
  m_log.DetachAppLog();
  m_status.DetachAppStatus();
  m_log.set_report_list(nullptr);
  delete m_report;
  m_report = nullptr;
}

CButtonST* CDlgLog::GetButton(int id) const {
  switch (id) {
    case IDC_LOG_SHOW_INFO: return m_info;
    case IDC_LOG_SHOW_WARNING: return m_warning;
    case IDC_LOG_SHOW_ERROR: return m_error;
    case IDC_LOG_CLEAR: return m_clear;
    case IDC_LOG_SAVE: return m_save;
    default: return nullptr;
  }
}

// Builds the mask anew from all three boxes, whichever was clicked. With none checked it is 0 and
// the list stays empty, though new lines still reach the status area.
void CDlgLog::OnFilterChanged() {
  int mask = 0;
  if (m_info->GetCheck()) mask |= log_info;
  if (m_warning->GetCheck()) mask |= log_warning;
  if (m_error->GetCheck()) mask |= log_error;
  m_log.set_filter_mask(mask);
  set_checks_from_mask();
}

// Clears the log itself: rows removed from the list alone would return with the next refill.
void CDlgLog::OnClearAll() { m_log.clear_all(); }

void CDlgLog::set_checks_from_mask() {
  const int mask = m_log.get_filter_mask();
  m_info->SetCheck((mask & log_info) ? 1 : 0, 1);
  m_warning->SetCheck((mask & log_warning) ? 1 : 0, 1);
  m_error->SetCheck((mask & log_error) ? 1 : 0, 1);
}

void CDlgLog::resizeEvent(QResizeEvent* e) {
  CProcDialog::resizeEvent(e);
  // There is no list before the constructor has made it, nor after the destructor has deleted it.
  if (!m_report) return;
  const int left = m_report->x();
  // A dialog narrower than the button column gives the list width 0, not a negative one: width 10
  // with left 24 gives 0.
  m_report->setGeometry(left, 0, std::max(0, width() - left), height());
}

// ---------------------------------------------------------------- CLogBar

CLogBar::CLogBar(QWidget* parent) : CSizingControlBar(parent) {}

CLogBar::~CLogBar() = default;

bool CLogBar::Create(const std::string& name, QMainWindow* frame, QSize default_size, bool gripper, int id) {
  // When the bar cannot be created no dialog is made, and GetDlg() stays null.
  if (!create(name, frame, default_size, gripper, id)) return false;
  m_dlg = new CDlgLog(this);
  setWidget(m_dlg);
  m_dlg->show();
  return true;
}
