/*
 * Runs a dialog that browses folders of images and hands back one chosen file. The constructor
 * builds the controls, lays them out and calls NavigateTo; from then on both NavigateTo and a
 * selection in the tree end in ShowFolder, which loads the list and records the folder for the
 * next browser. The split between tree and list is kept as a ratio, and LayoutControls derives the
 * pixel positions from it after each resize or drag. The list works with a thread, which OnOK,
 * reject and the destructor stop.
 */
#include "editor/panels/image/imgbrowser.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/file/filefun.h"
#include "core/wnd/wnd.h"
#include "editor/panels/image/imgeditors.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/panels/image/listmode.h"
#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/cursorman.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/dragbar.h"
#include "outside/lfui/iconfun.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/shelltree.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace {

std::string g_last_folder;  // for the rest of the process

constexpr const char* kCaption = "贴图浏览器";
constexpr int kButtonW = 84, kButtonH = 28, kButtonStep = 88;

// Gives the folder form NavigateTo recognises by its last character; an empty path becomes "/".
std::string with_slash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

}  // namespace

// Works inside a margin of 4 pixels and gives the drag bar about 6 pixels between tree and list.
// For an 820 x 560 client at ratio 0.3 the inner width is 812, so split is int(243.6 + 4 - 6) =
// 241 and list_left is int(243.6 + 4) = 247. The list then starts at y 36 and is 569 wide.
ImgBrowserLayout CalcImgBrowserLayout(const QRect& client, float ratio) {
  const QRect r = client.adjusted(4, 4, -4, -4);
  const int left = r.left(), top = r.top();
  // QRect::right() and bottom() name the last pixel inside, so the outer edges are computed from
  // the sizes.
  const int right = r.left() + r.width(), bottom = r.top() + r.height();  // one past the last pixel
  const double w = double(r.width());
  ImgBrowserLayout l;
  l.split = int(w * double(ratio) + left - 6.0);
  l.list_left = int(w * double(ratio) + left);
  l.tree = QRect(left, top, l.split - left, bottom - top);
  l.bar = QRect(l.split, top, l.list_left - l.split, bottom - top);
  l.list = QRect(l.list_left, top + 32, right - l.list_left, bottom - top - 32);
  l.buttons = QPoint(l.list_left, top);
  return l;
}

// Turns the ratio into pixels, adds the drag and turns it back. At client width 820, w is 804 and
// ratio 0.3 is 241 pixels; a drag of 40 gives 281 / 804, about 0.35, while a drag of -100 gives
// about 0.175 and is raised to 0.2. With no usable width the ratio is returned unchanged, which
// also avoids dividing by zero.
float DragImgBrowserRatio(int client_width, float ratio, int d) {
  const int w = client_width - 16;
  if (w <= 0) return ratio;
  const float r = float(int(float(w) * ratio) + d) / float(w);
  return std::clamp(r, 0.2f, 0.8f);
}

const std::string& CDlgImgBrower::last_folder() { return g_last_folder; }
void CDlgImgBrower::set_last_folder(const std::string& folder) { g_last_folder = folder; }

CDlgImgBrower::CDlgImgBrower(int allow_select, const std::string& start, QWidget* parent)
    : QDialog(parent), m_cur_file(start), m_allow_select(allow_select) {
  setObjectName(QStringLiteral("dlg_144"));
  setWindowTitle(QString::fromUtf8(kCaption));
  resize(820, 560);

  auto button = [this](int id, const char* text, int icon, bool check) {
    auto* b = new CButtonST(QString::fromUtf8(text), this);
    b->setObjectName(QStringLiteral("ctl_%1").arg(id));
    b->setCheckable(check);
    b->setAutoDefault(false);
    b->init_with_icon(icon, 0);
    return b;
  };
  m_view = button(1059, "查看图片", 0, false);
  m_mode = button(3231, "列表方式", 219, true);
  m_editor = button(3322, "Image Editor Tool", 372, true);
  m_ok = button(1, "选 择", 159, false);
  m_cancel = button(2, "取 消", 158, false);
  m_editor->hide();
  // Buttons wider than their places where their captions need it.
  int x = 0;
  // The widths set here are kept for good: WidestButton and LayoutControls read them later. The
  // step leaves a gap of 4 pixels, so a button 84 wide puts the next one at 88 and a button 100
  // wide puts it at 104.
  for (CButtonST* b : {m_view, m_mode, m_editor, m_ok, m_cancel}) {
    const int w = std::max(kButtonW, b->sizeHint().width());
    b->setGeometry(x, 0, w, kButtonH);
    x += w + kButtonStep - kButtonW;
  }
  const int row_w = m_cancel->geometry().right() + 1;

  m_tree = new CShellTree(this);
  m_tree->setObjectName(QStringLiteral("ctl_1048"));
  m_drag_bar = new CDragBar(this);
  m_drag_bar->setObjectName(QStringLiteral("ctl_1056"));
  m_list = new CImageListCtrl(this);
  m_list->setObjectName(QStringLiteral("ctl_1047"));

  // Start: resize control, icon, drag bar, buttons, tree, list, first folder.
  // Never so narrow that the widest button has no room beside the
  // narrowest tree (at a large font the buttons are wider).
  m_resize.Create(this, 1, 300);
  m_resize.SetGripEnabled(true);
  // Solves for the width at which the narrowest tree, ratio 0.2, still leaves the widest button
  // its room. A button of 84 needs only 131, so the 300 below decides; from a button width of 220
  // on, this value does.
  const int least_w = static_cast<int>(std::ceil((WidestButton() + 8.0) / (1.0 - 0.2))) + 16;
  m_resize.SetMinimumTrackingSize(QSize(std::max(300, least_w), 200));
  setWindowIcon(iconfun::load_icon(&theApp, 128));
  m_drag_bar->init(false, this, gCursorMan.get(CCursorMan::CUR_PAN), [](int d) { return d; },
                   [this](int d) { OnDragged(d); });
  m_tree->EnableImages(true);
  m_list->init_once(g_world ? g_world->get_device() : nullptr, 128, 128, 20, 30);
  m_list->set_filter("*.jpg;*.bmp;*.tga;*.dds;*.png;*.atx");
  m_list->set_property(1, 1, 0, 1);

  connect(m_tree, &CShellTree::folder_selection_changed, this, &CDlgImgBrower::OnTreeSelChanged);
  connect(m_list, &CImageListCtrl::item_double_clicked, this, [this](int) {
    if (m_allow_select) OnOK();
  });
  connect(m_ok, &QAbstractButton::clicked, this, &CDlgImgBrower::OnOK);
  connect(m_cancel, &QAbstractButton::clicked, this, &CDlgImgBrower::reject);
  connect(m_view, &QAbstractButton::clicked, this, &CDlgImgBrower::OnViewImage);
  connect(m_mode, &QAbstractButton::clicked, this, &CDlgImgBrower::OnListMode);
  connect(m_editor, &QAbstractButton::clicked, this, &CDlgImgBrower::OnEditorMenu);

  // At first wide enough for the row of buttons beside the tree (at a
  // large font it is wider than the usual size leaves it), as far as the
  // screen has room for the dialog.
  const int row_room = static_cast<int>(std::ceil((row_w + 8.0 - 8.0 * m_ratio) / (1.0 - m_ratio))) + 1;
  resize(size().expandedTo(QSize(row_room, 0)).boundedTo(platform::ui::client_room_on_screen(this, parent)));
  // Qt holds back the resize event of a hidden dialog until it is shown, so the first layout is
  // done by hand.
  LayoutControls();
  std::string first = m_cur_file;
  if (first.empty()) {
    if (g_last_folder.empty()) g_last_folder = filefun::get_cur_dir();
    first = g_last_folder;
  }
  NavigateTo(first);
  if (!m_allow_select) m_ok->setEnabled(false);
}

// The thread has to stop before the list, a child widget, is destroyed by the base class.
CDlgImgBrower::~CDlgImgBrower() { m_list->stop_thread(); }

void CDlgImgBrower::NavigateTo(const std::string& path_in) {
  const std::string path = filefun::normalize_path(path_in);
  std::string folder;
  // Only the trailing slash tells a folder from a file here; a folder given without one is taken
  // as a file in its parent folder.
  if (!path.empty() && path.back() == '/') {
    folder = path;
    m_cur_file.clear();
  } else {
    folder = filefun::get_file_path(path);
    m_cur_file = path;
  }
  // For a missing folder the list keeps what it already shows and its thread is begun again. Only
  // a list that has shown nothing yet falls back to the current directory.
  if (!filefun::path_exist(folder)) {
    if (!m_list->get_cur_path().empty()) {
      m_list->begin_thread();
      return;
    }
    folder = filefun::get_cur_dir();
  }
  folder = with_slash(folder);
  if (m_tree->get_selected_folder() != folder) {
    // Moving the tree's selection can signal OnTreeSelChanged. The flag makes it ignore that, so
    // the folder is loaded once, by ShowFolder below.
    m_suppress = true;
    m_tree->PopulateTree();
    m_tree->TunnelTree(folder);
    m_suppress = false;
  }
  ShowFolder(folder);
  // This has to follow ShowFolder, since the file is searched among the entries just loaded. A
  // file the list does not contain leaves the selection as it is.
  if (filefun::file_exist(path)) {
    const int i = m_list->find_from_filename(path);
    if (i >= 0) {
      m_list->clear_selected_items();
      m_list->select_item(i, 1);
    }
  }
}

void CDlgImgBrower::ShowFolder(const std::string& folder) {
  m_list->init_with_path(folder, 0);
  setWindowTitle(
      platform::ui::plain_title(QString::fromUtf8(kCaption) + QStringLiteral(" - ") + QString::fromStdString(folder)));
  g_last_folder = folder;
}

void CDlgImgBrower::OnTreeSelChanged() {
  std::string folder;
  // The tree's own handler runs first even while m_suppress is set; only the loading of the folder
  // is skipped.
  if (!m_tree->OnFolderSelected(folder) || m_suppress) return;
  ShowFolder(with_slash(folder));
}

// Without a selected image nothing happens and the dialog stays open.
void CDlgImgBrower::OnOK() {
  const int i = m_list->get_first_sel_index();
  if (i < 0) return;
  m_chosen_file = m_list->get_filename(i);
  m_list->stop_thread();
  // The base class is named because accept() is overridden to call OnOK; a plain accept() here
  // would recurse without end.
  QDialog::accept();
}

// Esc and closing the window also come through here in a QDialog, so the thread is stopped on
// those ways out too.
void CDlgImgBrower::reject() {
  m_list->stop_thread();
  QDialog::reject();
}

void CDlgImgBrower::OnViewImage() {
  const int i = m_list->get_first_sel_index();
  if (i < 0) return;
  PopImageViewer(m_list->get_filename(i), -1);
}

void CDlgImgBrower::OnListMode() { PopImgListModeMenu(m_list, m_mode); }

void CDlgImgBrower::OnEditorMenu() {
  const int i = m_list->get_first_sel_index();
  PopImageEditorMenu(m_editor, i >= 0 ? m_list->get_filename(i) : std::string());
  // The click has toggled this checkable button, so it is released once the menu is done.
  m_editor->SetCheck(0, 1);
}

void CDlgImgBrower::OnDragged(int d) {
  // The drag is limited to 0.2 to 0.8 first, then to what the buttons leave. The inner max keeps
  // the tree's share at 0.2 even when the buttons would want more.
  m_ratio = std::min(DragImgBrowserRatio(width(), m_ratio, d), std::max(0.2f, RatioRoomForButtons()));
  LayoutControls();
  update();
}

int CDlgImgBrower::WidestButton() const {
  int widest = 0;
  for (const CButtonST* b : {m_view, m_mode, m_editor, m_ok, m_cancel}) widest = std::max(widest, b->width());
  return widest;
}

float CDlgImgBrower::RatioRoomForButtons() const {
  // The list's side keeps room for the widest button (and the margins).
  const double w = width() - 8.0;
  if (w <= 0) return 1.0f;
  // The extra pixel makes up for the rounding down in the layout. With a widest button of 84, a
  // dialog 300 wide allows 1 - 85 / 292, about 0.71; at 820 it allows about 0.90, so the 0.8 limit
  // of a drag decides there.
  return static_cast<float>(1.0 - (WidestButton() + 1.0) / w);
}

void CDlgImgBrower::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayoutControls();
}

void CDlgImgBrower::LayoutControls() {
  // A layout asked for before the constructor has made the tree does nothing.
  if (!m_tree) return;
  // A window made narrower than the split left the buttons room for gives
  // the tree less for the while.
  const float ratio = std::min(m_ratio, std::max(0.2f, RatioRoomForButtons()));
  ImgBrowserLayout l = CalcImgBrowserLayout(rect(), ratio);
  // The buttons keep their order and distances (the hidden one its place)
  // and go on in another line where the list's side is too narrow for
  // them; the list starts below the last line.
  const int right = l.list.left() + l.list.width();
  int x = l.buttons.x(), y = l.buttons.y();
  for (CButtonST* b : {m_view, m_mode, m_editor, m_ok, m_cancel}) {
    // The first button of a line never wraps, however wide, so no line stays empty. At width 600
    // and ratio 0.3 the line runs from 181 to 596; with buttons of 84 the fifth would end at 617,
    // so it moves to y 36 and the list starts at 68.
    if (x > l.buttons.x() && x + b->width() > right) {
      x = l.buttons.x();
      y += kButtonH + 4;
    }
    b->move(x, y);
    x += b->width() + kButtonStep - kButtonW;
  }
  const int list_top = y + kButtonH + 4;
  // Raising the bottom first keeps the list at least one pixel high when the button lines reach
  // below the window.
  l.list.setBottom(std::max(list_top, l.list.bottom()));
  l.list.setTop(list_top);
  m_tree->setGeometry(l.tree);
  m_drag_bar->setGeometry(l.bar);
  m_list->setGeometry(l.list);
}

std::string PopImageBrowser(int allow_select, const char* start) {
  std::unique_ptr<CDlgImgBrower> dlg;
  {
    // Only while the dialog is built: over the modal run the busy cursor
    // would cover the browser itself.
    CMyWaitCursor wait;
    // The dialog is held by the pointer although it has a parent, so it is destroyed on return and
    // not kept until the parent goes.
    dlg = std::make_unique<CDlgImgBrower>(allow_select, start ? start : "", QApplication::activeWindow());
  }
  if (dlg->exec() != QDialog::Accepted) return {};
  return dlg->get_chosen_file();
}
