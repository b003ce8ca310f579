/*
 * Lets the user point the installer at up to four installations of the modelling program and
 * starts the installation into each. The rows are filled from the saved settings when the dialog
 * is built, and later by browsing or by the quick search; every text change re-evaluates whether
 * Install may be pressed. The search runs inside the click handler of its button while events are
 * still handled, so the state shared through max_search() decides what a click, Esc or closing the
 * window may do meanwhile. Install works through the filled rows, then patches the scripts, and
 * closes the dialog only when all of it succeeded.
 */
#include "maxplug/installer/registplugdlg.h"

#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/wnd/openpage.h"
#include "maxplug/installer/maxfinder.h"
#include "maxplug/installer/plugininstall.h"
#include "maxplug/installer/scriptpatch.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::dlu_rect;

// The three tables share one index, the release minus 5: release 7 has index 2, so edit 1006,
// browse button 1008 and row 115 in dialog units.
constexpr int kEditIds[4] = {1000, 1002, 1006, 1009};
constexpr int kBrowseIds[4] = {1001, 1003, 1008, 1010};
constexpr int kRowY[4] = {78, 96, 115, 134};

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

// The banner across the top of the dialog.
QPixmap banner(const QSize& size) {
  QPixmap pm(size);
  QPainter p(&pm);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(24, 48, 96));
  g.setColorAt(1, QColor(80, 140, 200));
  p.fillRect(pm.rect(), g);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  // A third of the banner's height, but at least 10 pixels: a height of 90 gives 30, while 24
  // would give 8 and is raised to 10.
  f.setPixelSize(std::max(10, size.height() / 3));
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("LFD-for-Max"));
  return pm;
}

// The dialog's icon: a small cube-like mark.
QIcon dialog_icon() {
  QPixmap pm(32, 32);
  // A new pixmap has undefined contents; clearing it keeps the corners outside the rounded square
  // transparent.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(40, 90, 160));
  p.setPen(QPen(Qt::white, 2));
  p.drawRoundedRect(QRectF(3, 3, 26, 26), 5, 5);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("LF"));
  return QIcon(pm);
}

}  // namespace

CRegistPlugDlg::CRegistPlugDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("安装LFD-for-Max导出插件（支持 Max5、6、7、8）"));
  setWindowIcon(dialog_icon());
  setFixedSize(platform::ui::dlu(239, 188));

  auto* picture = platform::ui::plain_label(this);
  picture->setGeometry(dlu_rect(4, 4, 230, 64));
  // The geometry has to be set first, because the banner is drawn to the label's size.
  picture->setPixmap(banner(picture->size()));

  for (int i = 0; i < 4; ++i) {
    auto* label = platform::ui::plain_label(QString::fromUtf8("Max%1 所在目录：").arg(i + 5), this);
    label->setGeometry(dlu_rect(4, kRowY[i] + 2, 60, 10));
    m_edits[i] = new QLineEdit(this);
    m_edits[i]->setObjectName(ctl(kEditIds[i]));
    // Nothing can be typed here, so a row's text comes only from the settings, a browse or the
    // search.
    m_edits[i]->setReadOnly(true);
    m_edits[i]->setGeometry(dlu_rect(66, kRowY[i], 141, 12));
    connect(m_edits[i], &QLineEdit::textChanged, this, [this]() { update_install_button(); });
    m_browse[i] = new QPushButton(QStringLiteral("..."), this);
    m_browse[i]->setObjectName(ctl(kBrowseIds[i]));
    // Push buttons in a dialog are auto-default unless told otherwise; switching that off leaves
    // Enter to Install even when this button has the focus.
    m_browse[i]->setAutoDefault(false);
    m_browse[i]->setGeometry(dlu_rect(210, kRowY[i], 17, 12));
    // Captured by value, since the loop counter is gone by the time the button is clicked.
    const int version = i + 5;
    connect(m_browse[i], &QPushButton::clicked, this, [this, version]() { OnBrowseMax(version); });
  }

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(dlu_rect(3, 153, 231, 1));

  m_searching = platform::ui::plain_label(QString::fromUtf8("正在搜索Max路径："), this);
  m_searching->setObjectName(ctl(1005));
  m_searching->setGeometry(dlu_rect(4, 155, 60, 9));
  m_searching->hide();
  m_status = platform::ui::plain_label(QStringLiteral("Status"), this);
  m_status->setObjectName(ctl(1004));
  m_status->setGeometry(dlu_rect(65, 155, 162, 9));
  m_status->hide();

  m_search = new QPushButton(QString::fromUtf8("快速搜索..."), this);
  m_search->setObjectName(ctl(1007));
  m_search->setAutoDefault(false);
  m_search->setGeometry(dlu_rect(6, 165, 50, 14));
  connect(m_search, &QPushButton::clicked, this, &CRegistPlugDlg::OnQuickSearch);
  m_install = new QPushButton(QString::fromUtf8("安装"), this);
  m_install->setObjectName(ctl(1));
  m_install->setDefault(true);
  m_install->setGeometry(dlu_rect(120, 165, 50, 14));
  connect(m_install, &QPushButton::clicked, this, &CRegistPlugDlg::OnInstall);
  m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
  m_cancel->setObjectName(ctl(2));
  m_cancel->setAutoDefault(false);
  m_cancel->setGeometry(dlu_rect(181, 165, 50, 14));
  connect(m_cancel, &QPushButton::clicked, this, &CRegistPlugDlg::reject);

  max_search().status = m_status;
  std::string folders[4];
  read_max_paths(folders[0], folders[1], folders[2], folders[3]);
  // Setting a text can call update_install_button at once, so the Install button must exist before
  // the rows are filled.
  for (int i = 0; i < 4; ++i) m_edits[i]->setText(QString::fromStdString(folders[i]));
  // Empty folders change no text and emit no signal, so the button's first state is set
  // explicitly.
  update_install_button();
}

CRegistPlugDlg::~CRegistPlugDlg() {
  // Cleared only while it still points at this dialog's label, so that a label registered later by
  // another dialog is kept.
  if (max_search().status == m_status) max_search().status = nullptr;
}

void CRegistPlugDlg::update_install_button() {
  // While the search runs, Install would run inside it and could close the
  // dialog under the search.
  bool any = false;
  for (QLineEdit* e : m_edits) any = any || !e->text().isEmpty();
  m_install->setEnabled(any && !max_search().running);
}

void CRegistPlugDlg::OnBrowseMax(int version) {
  platform::ui::FileDialogRequest req;
  req.mode = platform::ui::FileDialogMode::Open;
  req.file_name = "3dsmax.exe";
  req.filters = {{"3dsmax.exe执行程序 ", {"3dsmax.exe"}}, {"所有文件(*.*)", {"*"}}};
  req.parent = this;
  const platform::ui::FileDialogResult r = platform::ui::file_dialog(req);
  if (r.accepted && !r.paths.empty()) {
    const std::string folder = filefun::get_file_path(r.paths.front());
    // The release found must be the row's own: choosing a release 7 folder in the release 6 row
    // shows the message and leaves the row as it was.
    if (check_max_folder(folder) == version)
      edit_of(version)->setText(QString::fromStdString(folder));
    else
      platform::ui::message_box("该目录中不含正确的Max" + std::to_string(version) + "软件!", {},
                                platform::ui::Buttons::Ok, platform::ui::Icon::None, this);
  }
  update_install_button();
}

void CRegistPlugDlg::OnQuickSearch() {
  max_search_state& state = max_search();
  // The button stays enabled during a search, and a second click arrives here from the events the
  // search handles. It only raises the flag; the first call is still on the stack and does the
  // tidying up.
  if (state.running) {
    state.stop_requested = true;
    return;
  }
  const QString caption = m_search->text();
  m_search->setText(QString::fromUtf8("停止搜索"));
  m_searching->show();
  m_status->show();
  // Painted at once, because the search starts before control returns to the event loop.
  m_searching->repaint();
  for (QLineEdit* e : m_edits) e->clear();
  // Everything that could change the rows or leave the dialog, except the search button, which now
  // serves as the stop button.
  QWidget* frozen[] = {m_cancel,    m_install,   m_browse[0], m_browse[1], m_browse[2],
                       m_browse[3], m_edits[0], m_edits[1], m_edits[2], m_edits[3]};
  for (QWidget* w : frozen) w->setEnabled(false);

  quick_search_max_folders(m_edits[0], m_edits[1], m_edits[2], m_edits[3]);

  for (QWidget* w : frozen) w->setEnabled(true);
  // The loop above enabled Install regardless; this disables it again when no row was filled.
  update_install_button();
  m_searching->hide();
  m_status->hide();
  m_search->setText(caption);
}

void CRegistPlugDlg::OnInstall() {
  if (max_search().running) return;
  bool all = true;
  for (int version = 5; version <= 8; ++version) {
    const std::string folder = edit_of(version)->text().toStdString();
    // An empty row is skipped and does not count as a failure. A failed release does not stop the
    // ones after it.
    if (!folder.empty() && !install_max_plugin(folder + "3dsmax.exe")) all = false;
  }
  // A script that could not be patched is no success either: the dialog
  // stays open for another try.
  if (!patch_bake_scripts()) all = false;
  if (!all) return;
  const platform::ui::Answer a = platform::ui::message_box(
      "插件安装成功！\n\n该插件还需要在3dsmax中进一步配置，才能方便使用，是否查看如何配置的帮助? "
      "（如果你以前配置过，无须再次配置）",
      {}, platform::ui::Buttons::YesNo, platform::ui::Icon::Question, this);
  // A page that cannot be shown is said, with its path, before the dialog goes.
  if (a == platform::ui::Answer::Yes) open_page_for_user(appinfo::get_help_path() + "anzhuangshuomin_5.html", this);
  accept();
}

void CRegistPlugDlg::reject() {
  // Esc and Cancel wait for the search: it runs inside this dialog's events.
  if (max_search().running) return;
  // Called on the base class, since calling reject() here would recurse.
  QDialog::reject();
}

void CRegistPlugDlg::closeEvent(QCloseEvent* event) {
  if (max_search().running) {
    // An ignored close event leaves the window open.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
