/*
 * Runs the capture window, from the two factors and the file name to the written picture. accept
 * hands the world, its active view, the size factor and the anti-aliasing factor to the exporter,
 * then moves the file name on to the next free number and opens the viewer on the picture just
 * made. The window stays open between captures, so its fields carry over from one to the next. The
 * free functions at the end share one dialog through g_export_img_dlg.
 */
#include "editor/shell/dialogs/exportimg.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/file/filefun.h"
#include "core/filedlg/filedlg.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/expimg.h"
#include "outside/lfui/iconfun.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

// A QPointer turns null by itself when the dialog is destroyed, for example with its parent frame,
// so ShowExportImgDlg then makes a new one instead of using a dead pointer.
QPointer<CDlgExportImg> g_export_img_dlg;

namespace {

using platform::ui::dlu_x;
using platform::ui::dlu_y;

// Places a control given in dialog units and returns it with its own type, so that making, placing
// and naming it fit in one expression.
template <class W>
W* at(W* w, int x, int y, int cx, int cy) {
  w->setGeometry(dlu_x(x), dlu_y(y), dlu_x(cx), dlu_y(cy));
  return w;
}

template <class W>
W* named(W* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

constexpr float kDefaultAa = 3.0f;
constexpr float kDefaultSize = 1.0f;

// The number after the last "-": its leading decimal digits; 0 for text
// that is not a number or a number an int cannot hold.
long long number_after_dash(const std::string& text) {
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise make a good number count as too large.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // An end still at the start means that no digits were read. Text after the digits is ignored:
  // "12b" gives 12, while "b12" gives 0.
  if (end == text.c_str() || errno == ERANGE || v < 0 || v > INT_MAX) return 0;
  return v;
}

}  // namespace

CDlgExportImg::CDlgExportImg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_141"));
  setWindowTitle(QStringLiteral("高精度抓图"));
  setWindowIcon(iconfun::load_icon(&theApp, 348));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(platform::ui::dlu(220, 110));

  at(platform::ui::plain_label(QStringLiteral("抗锯齿："), this), 7, 10, 45, 8);
  // Both factors step by the slider, the wheel and the arrow keys; their
  // text cannot be typed over.
  m_aa = named(at(new CSuperEdit(this), 55, 8, 60, 12), IDC_AA);
  m_aa->set_text_read_only(true);
  m_aa->enable_ver_slider(true);
  m_aa->set_range(1.0f, 4.0f, 1.0f);
  m_aa->set_format_string("%.0f 倍");
  m_aa->set_pos(kDefaultAa);
  auto* def = named(at(new QPushButton(QStringLiteral("默认"), this), 125, 7, 40, 14), IDC_DEFAULT);
  // A push button in a dialog is auto-default unless told otherwise, and would take Enter while it
  // has the focus. Switched off here and on the browse and cancel buttons, it leaves Enter to the
  // capture button.
  def->setAutoDefault(false);
  connect(def, &QPushButton::clicked, this, [this]() { OnDefault(); });

  at(platform::ui::plain_label(QStringLiteral("图象大小："), this), 7, 28, 45, 8);
  m_size = named(at(new CSuperEdit(this), 55, 26, 60, 12), IDC_SIZE);
  m_size->set_text_read_only(true);
  m_size->enable_ver_slider(true);
  m_size->set_range(1.0f, 4.0f, 1.0f);
  m_size->set_format_string("%.0f 倍窗口");
  m_size->set_pos(kDefaultSize);
  m_size_label = named(at(platform::ui::plain_label(QStringLiteral("Static"), this), 125, 28, 90, 8), IDC_SIZE_LABEL);
  // The label follows every change of the factor.
  connect(m_size, &QLineEdit::textChanged, this, [this]() { UpdateSizeLabel(); });

  at(platform::ui::plain_label(QStringLiteral("输出文件："), this), 7, 48, 45, 8);
  m_file = named(at(new QLineEdit(this), 55, 46, 135, 12), IDC_FILE);
  auto* browse = named(at(new QPushButton(QStringLiteral("..."), this), 193, 45, 20, 14), IDC_BROWSE);
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this]() { OnBrowse(); });

  m_auto_number = named(at(new QCheckBox(QStringLiteral("文件名自动累加"), this), 55, 64, 100, 10), IDC_AUTO_NUMBER);
  m_auto_number->setChecked(true);

  auto* ok = named(at(new QPushButton(QStringLiteral("抓 图 !"), this), 55, 86, 60, 16), 1);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgExportImg::accept);
  auto* cancel = named(at(new QPushButton(QStringLiteral("取 消"), this), 125, 86, 60, 16), 2);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &CDlgExportImg::reject);
  // The factor was set before textChanged was connected, so the label needs this first call to
  // replace its initial text.
  UpdateSizeLabel();
  // Runs last because it works on the dialog's controls, which must all exist by then.
  platform::ui::fit_texts(this);
}

CDlgExportImg::~CDlgExportImg() = default;

// "shot-007.png" gives base "shot" and n = 7, so "shot-008.png" is tried first, then 009 and so
// on. "shot.png" has no dash and starts at "shot-001.png". In "shot-final.png" the part after the
// dash is no number: it is dropped, and the search also starts at "shot-001.png".
std::string CDlgExportImg::NextNumberedName(const std::string& path) {
  const std::string dir = filefun::get_file_path(path);
  const std::string name = filefun::get_pure_filename(path, 0);
  const std::string ext = filefun::get_file_ext(path, 1);
  std::string base = name;
  long long n = 0;
  const std::size_t dash = name.rfind('-');
  if (dash != std::string::npos) {
    base = name.substr(0, dash);
    n = number_after_dash(name.substr(dash + 1));
  }
  // n starts at most at INT_MAX, so counting in 64 bits cannot overflow.
  for (;;) {
    ++n;
    char number[32];
    // At least three digits, zero-filled; longer numbers keep all their digits, so 999 is followed
    // by 1000.
    std::snprintf(number, sizeof number, "%.3lld", n);
    const std::string candidate = dir + base + "-" + number + ext;
    if (!filefun::file_exist(candidate)) return candidate;
  }
}

// A view of 800 x 600 at factor 2 shows "1600 x 1200". Without a world or an active view the label
// keeps the text it had.
void CDlgExportImg::UpdateSizeLabel() {
  if (!g_world || !m_size_label) return;
  CVport* vp = g_world->get_active_view();
  if (!vp) return;
  const int k = static_cast<int>(m_size->get_pos());
  m_size_label->setText(QStringLiteral("%1 x %2").arg(vp->get_width() * k).arg(vp->get_height() * k));
}

bool CDlgExportImg::event(QEvent* e) {
  // The view may have changed its size while the window was in the background.
  if (e->type() == QEvent::WindowActivate) UpdateSizeLabel();
  return QDialog::event(e);
}

void CDlgExportImg::OnBrowse() {
  const std::string path = filedlg::pop_save_dlg_img(this);
  // An empty path means that nothing was chosen; the name already in the field then stays.
  if (!path.empty()) m_file->setText(QString::fromStdString(path));
}

void CDlgExportImg::OnDefault() {
  m_aa->set_pos(kDefaultAa);
  m_size->set_pos(kDefaultSize);
}

// Does not call QDialog::accept, which would close the window. With no file name it asks for one
// first, and giving none ends the capture without a message.
void CDlgExportImg::accept() {
  std::string path = m_file->text().toStdString();
  if (path.empty()) {
    path = filedlg::pop_save_dlg_img(this);
    if (path.empty()) return;
    m_file->setText(QString::fromStdString(path));
  }
  CVport* vp = g_world ? g_world->get_active_view() : nullptr;
  std::string why;
  if (!expimg::exp_img(g_world, path.c_str(), vp, static_cast<int>(m_size->get_pos()),
                       static_cast<int>(m_aa->get_pos()), &why)) {
    // The picture the user asked for and why it could not be written.
    platform::ui::message_box("保存文件的时候发生错误！\n" + path + ": " + why, "LFD-Studio",
                              platform::ui::Buttons::Ok, platform::ui::Icon::Warning, this);
    return;
  }
  // Recorded only after a successful export, and before the field moves on to the next name: the
  // viewer below must open the file just written, not the one still to come.
  m_last_file = path;
  if (m_auto_number->isChecked()) {
    m_file->setText(QString::fromStdString(NextNumberedName(path)));
    m_file->setCursorPosition(m_file->text().size());
  }
  PopImageViewer(m_last_file, 0);
}

// Escape and the window's close button also end up here, since QDialog routes both to reject.
void CDlgExportImg::reject() {
  QDialog::reject();
  HideExportImgDlg();
}

void ShowExportImgDlg() {
  // The window may be hidden, minimised or behind others: showNormal brings it back from the first
  // two, raise and activateWindow put it in front with the focus.
  if (g_export_img_dlg) {
    g_export_img_dlg->showNormal();
    g_export_img_dlg->raise();
    g_export_img_dlg->activateWindow();
    return;
  }
  g_export_img_dlg = new CDlgExportImg(g_mainframe);
  g_export_img_dlg->show();
}

void HideExportImgDlg() {
  if (g_export_img_dlg) g_export_img_dlg->hide();
}

void ToggleExportImgDlg() {
  // Qt counts a minimised window as visible, so the button hides it rather than restoring it.
  if (g_export_img_dlg && g_export_img_dlg->isVisible())
    HideExportImgDlg();
  else
    ShowExportImgDlg();
}
