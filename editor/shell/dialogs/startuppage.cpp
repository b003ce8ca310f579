/*
 * Edits a copy of the world's start-up information, m_info, and stores it in the world only when
 * the settings are confirmed. Typing writes into m_info at once, while a picked picture, a
 * template or the check box changes m_info first and then calls Refresh, which brings the controls
 * in line with it. m_refreshing is set meanwhile so that the edits' signals do not write back. A
 * test saves the copy, not the world's stored information, to a temporary file and lets the world
 * show that.
 */
#include "editor/shell/dialogs/startuppage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>

#include <cerrno>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/file/filter_man.h"
#include "core/filedlg/filedlg.h"
#include "core/log/log.h"
#include "editor/shell/app/app.h"
#include "editor/shell/filecmd/heldboxes.h"
#include "outside/lf3d/world.h"
#include "platform/folders/folders.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/filecheck/chosenfile.h"

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }

QPushButton* button(const char* text, int id, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return b;
}

}  // namespace

// on_parent_ok stores the copy only when this returns false, so a field left out here would lose
// its edits. info_list counts too: a test that refreshed it can make the copy differ though
// nothing was typed.
bool same_startup_info(const CStartupInfo& a, const CStartupInfo& b) {
  return a.title == b.title && a.picture == b.picture && a.description == b.description && a.hardware == b.hardware &&
         a.password == b.password && a.show == b.show && a.info_list == b.info_list;
}

CDlgEditStartup::CDlgEditStartup(CBaseWorld* world, QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_300"));
  m_world = world;
  if (world) m_info = world->get_startup_info();

  auto* layout = new QVBoxLayout(this);
  m_show = new QCheckBox(QStringLiteral("显示启动窗口"), this);
  m_show->setObjectName(QStringLiteral("ctl_3625"));
  layout->addWidget(m_show);
  auto* box = new QGroupBox(this);
  auto* grid = new QGridLayout(box);
  grid->addWidget(platform::ui::plain_label(QStringLiteral("启动窗口标题文字"), box), 0, 0);
  m_title = new QLineEdit(box);
  m_title->setObjectName(QStringLiteral("ctl_3448"));
  grid->addWidget(m_title, 0, 1, 1, 2);

  grid->addWidget(platform::ui::plain_label(QStringLiteral("介绍图片"), box), 1, 0);
  m_picture = new QLineEdit(box);
  m_picture->setObjectName(QStringLiteral("ctl_3438"));
  grid->addWidget(m_picture, 1, 1);
  QPushButton* pick = button("选择...", 3439, box);
  grid->addWidget(pick, 1, 2);
  grid->addWidget(platform::ui::plain_label(QStringLiteral("尺寸: 489 x 273"), box), 2, 1);

  grid->addWidget(platform::ui::plain_label(QStringLiteral("说明文字"), box), 3, 0);
  m_description = new QPlainTextEdit(box);
  m_description->setObjectName(QStringLiteral("ctl_3440"));
  grid->addWidget(m_description, 3, 1);
  QPushButton* desc_template = button("<- 模版", 3441, box);
  grid->addWidget(desc_template, 3, 2, Qt::AlignTop);

  grid->addWidget(platform::ui::plain_label(QStringLiteral("推荐硬件配置"), box), 4, 0);
  m_hardware = new QPlainTextEdit(box);
  m_hardware->setObjectName(QStringLiteral("ctl_3442"));
  grid->addWidget(m_hardware, 4, 1);
  QPushButton* hw_template = button("<- 模版", 3445, box);
  grid->addWidget(hw_template, 4, 2, Qt::AlignTop);

  grid->addWidget(platform::ui::plain_label(QStringLiteral("启动密码"), box), 5, 0);
  m_password = new QLineEdit(box);
  m_password->setObjectName(QStringLiteral("ctl_3451"));
  m_password->setEchoMode(QLineEdit::Password);
  grid->addWidget(m_password, 5, 1);
  QPushButton* test = button("测 试", 3436, box);
  grid->addWidget(test, 5, 2);
  layout->addWidget(box);

  // setChecked does not emit clicked, so Refresh cannot trigger this handler and it needs no
  // m_refreshing test.
  connect(m_show, &QCheckBox::clicked, this, [this](bool on) {
    m_info.show = on ? 1 : 0;
    Refresh();
  });
  // The inner lambda captures the member pointer by value, because this helper is gone when the
  // constructor returns and the connection lives on.
  auto line = [this](QLineEdit* e, std::string CStartupInfo::*field) {
    connect(e, &QLineEdit::textChanged, this, [this, field](const QString& t) {
      if (!m_refreshing) m_info.*field = t.toStdString();
    });
  };
  line(m_title, &CStartupInfo::title);
  line(m_picture, &CStartupInfo::picture);
  line(m_password, &CStartupInfo::password);
  auto text = [this](QPlainTextEdit* e, std::string CStartupInfo::*field) {
    connect(e, &QPlainTextEdit::textChanged, this, [this, e, field]() {
      if (!m_refreshing) m_info.*field = e->toPlainText().toStdString();
    });
  };
  text(m_description, &CStartupInfo::description);
  text(m_hardware, &CStartupInfo::hardware);
  connect(pick, &QPushButton::clicked, this, &CDlgEditStartup::OnPickPicture);
  connect(desc_template, &QPushButton::clicked, this, [this]() { OnTemplate(0); });
  connect(hw_template, &QPushButton::clicked, this, [this]() { OnTemplate(1); });
  connect(test, &QPushButton::clicked, this, &CDlgEditStartup::OnTest);
  Refresh();
}

// Without the flag a text would come straight back into m_info as the control changed it: a
// description stored with CR LF line ends would return with LF alone, and on_parent_ok would take
// that for an edit.
void CDlgEditStartup::Refresh() {
  m_refreshing = true;
  m_show->setChecked(m_info.show != 0);
  // Setting a text, even the same one, moves the cursor and clears the undo history, so an edit
  // that already holds the value is left alone.
  auto set_line = [](QLineEdit* e, const std::string& v) {
    if (e->text().toStdString() != v) e->setText(qs(v));
  };
  auto set_text = [](QPlainTextEdit* e, const std::string& v) {
    if (e->toPlainText().toStdString() != v) e->setPlainText(qs(v));
  };
  set_line(m_title, m_info.title);
  set_line(m_picture, m_info.picture);
  set_line(m_password, m_info.password);
  set_text(m_description, m_info.description);
  set_text(m_hardware, m_info.hardware);
  m_refreshing = false;
}

void CDlgEditStartup::OnPickPicture() {
  filter_man filters;
  filters.add_filter("Jpg, Bmp", "*.jpg;*.bmp");
  const std::string chosen = filedlg::pop_file_dlg(1, filters, this, nullptr);
  // A picture the start-up window cannot show leaves the page's picture as
  // it was.
  if (chosen.empty() || !accept_chosen_file(chosen, ChosenUse::Picture, this)) return;
  m_info.picture = chosen;
  Refresh();
}

void CDlgEditStartup::OnTemplate(int hardware) {
  const auto a = platform::ui::message_box("请注意，这将清掉已有的内容，是否继续?", {}, platform::ui::Buttons::YesNo,
                                           platform::ui::Icon::Question, this);
  if (a == platform::ui::Answer::No) return;
  if (hardware)
    m_info.hardware = CStartupInfo::get_def_hw_info_text();
  else
    m_info.description = CStartupInfo::get_def_readme_text();
  Refresh();
}

// The name is appended without a separator, so the folder has to come with its trailing slash. An
// empty result makes WriteTestFile skip the save and report a failure.
std::string CDlgEditStartup::GetTestFile() {
  const std::string folder = appinfo::get_lfd_temp_path();
  return folder.empty() ? std::string() : folder + "temp_startup.tpk";
}

bool CDlgEditStartup::WriteTestFile(const std::string& file) {
  CBaseLog* log = m_world && m_world->core ? m_world->core->log : nullptr;
  // The file lies in the editor's own folder inside the temporary folder:
  // the user knows the temporary folder, and the test by its button.
  const std::string temp = platform::folders::without_slash(platform::folders::temp_folder());
  const std::string where = "启动窗口测试用的临时文件夹 " + temp;
  CLogNames names(log);
  int err = 0;
  bool written = false;
  if (!file.empty()) {
    names.name(file, where);
    // The pak file's own report of the file it could not write is this one's.
    HeldBoxes held(log);
    written = m_info.save_startup_info_to_tpk_file(log, file, 0, &err) != 0;
    // Held boxes are shown only after a successful save; after a failure the message built below
    // takes their place.
    held.release();
    if (written) held.show_held();
  }
  if (written) return true;
  // Where the working folder could not be made, a file there is missing its
  // folder: the system's reason is found by trying the folder it lies in.
  std::string why = err && err != ENOENT ? filefun::error_text(err) : std::string();
  // Still empty after err 0 or ENOENT, where the code alone does not tell the cause, so the folder
  // is probed. Without a file name there is no folder to cut from it and the temporary folder
  // itself is probed.
  if (why.empty())
    why = platform::folders::write_failure_reason(file.empty() ? temp : filefun::get_file_path(file), 4096);
  // Last resort when the probe finds nothing either: err 0 gives the text of EIO, ENOENT its own.
  if (why.empty()) why = filefun::error_text(err ? err : EIO);
  const std::string text = "无法保存配置信息!\n" + where + " 已满或无法写入 (" + why + ")。";
  if (log) log->add_log(log_error, text.c_str());
  platform::ui::message_box(text, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, this);
  return false;
}

// The checks that can end the test come before the main window is minimised, so an early return
// has no window state to put back.
void CDlgEditStartup::OnTest() {
  const std::string file = GetTestFile();
  {
    platform::ui::WaitCursor wait;
    if (!m_info.show) {
      platform::ui::message_box("该项目没有启动窗口！若要显示启动窗口，请选中“显示启动窗口”", {},
                                platform::ui::Buttons::Ok, platform::ui::Icon::Information, this);
      return;
    }
    // A picture typed into the edit is checked as a chosen one is: the
    // window would show an empty box in its place.
    if (!PictureUsable()) return;
    // In the two states named here the copy keeps the list it has. Otherwise the list taken now
    // stays in m_info after the test and goes to the world with OK.
    if (m_world && m_world->get_world_state() != WS_UI_EDIT && m_world->get_world_state() != WS_RUN)
      m_info.info_list = m_world->get_startup_list();
    if (!WriteTestFile(file)) return;
  }
  // The window has no parent: a window owned by the minimised frame would be
  // minimised with it.
  QWidget* main = AfxGetApp() ? AfxGetApp()->GetMainWnd() : nullptr;
  // Kept so that a maximised frame comes back maximised: Maximized and Active become Maximized and
  // Minimized for the test, then Maximized and Active again. Masking out Minimized at the end
  // brings up even a frame that was minimised before.
  const Qt::WindowStates before = main ? main->windowState() : Qt::WindowNoState;
  if (main) main->setWindowState((before & ~Qt::WindowActive) | Qt::WindowMinimized);
  // Both steps that follow, bringing the frame back and deleting the file, count on this call
  // lasting until the window is closed.
  if (m_world) m_world->api_show_about(file, 1, nullptr);
  if (main) main->setWindowState(before & ~Qt::WindowMinimized);
  // The file serves this one showing of the window.
  ::unlink(file.c_str());
}

// No picture is a valid choice and is not checked. After a refusal the whole path is selected, so
// that typing replaces it.
bool CDlgEditStartup::PictureUsable() {
  if (m_info.picture.empty() || accept_chosen_file(m_info.picture, ChosenUse::Picture, this)) return true;
  m_picture->setFocus(Qt::OtherFocusReason);
  m_picture->selectAll();
  return false;
}

int CDlgEditStartup::on_parent_ok() {
  if (!m_world) return 1;
  // Only a picture that differs from the stored one is checked, so a scene whose picture file has
  // gone missing can still have its title or password edited.
  const CStartupInfo& kept = m_world->get_startup_info();
  // A picture other than the scene's (typed into the edit) is checked as a
  // chosen one is; the settings stay open on it when it is refused.
  if (m_info.picture != kept.picture && !PictureUsable()) return 0;
  if (!same_startup_info(m_info, kept)) m_world->set_startup_info(m_info);
  return 1;
}

// Reached by keys the focused control did not take: a QPlainTextEdit keeps Return for a new line,
// while a QLineEdit passes it on to the page.
void CDlgEditStartup::keyPressEvent(QKeyEvent* e) {
  QWidget* host = window();
  if (host != this && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    e->accept();
    // Called by name because the host is known only as a QWidget; it needs an invokable accept, as
    // QDialog has. Queued, so that the dialog closes after this key event has been handled and not
    // in the middle of it.
    QMetaObject::invokeMethod(host, "accept", Qt::QueuedConnection);
    return;
  }
  CChildDlg::keyPressEvent(e);
}
