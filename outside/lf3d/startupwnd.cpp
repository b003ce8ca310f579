/*
 * Builds the start-up window in one pass in the constructor, from top to bottom: picture, texts,
 * an optional contents list, an optional password row and the buttons. The password edit exists
 * only when a password is set, and accept() takes its pointer as the sign that there is something
 * to check. show_startup_window runs the dialog and turns its result into 1 or 0; api_show_about
 * first loads the texts and the picture bytes from a file and then goes the same way.
 */
#include "outside/lf3d/startupwnd.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdint>
#include <vector>

#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/world.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "platform/userfile/userfile.h"
#include "render/core/core.h"
#include "render/filecheck/chosenfile.h"

namespace {

// The length is passed along so that a text with a zero byte inside is not cut there.
QString qs(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }

// A plain-text edit shows markup in a scene's text as typed; the parent owns the widget.
QPlainTextEdit* read_only_text(const std::string& text, const char* name, QWidget* parent) {
  auto* edit = new QPlainTextEdit(qs(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

CDlgStartup::CDlgStartup(const CStartupInfo& info, const std::string& picture_data, QWidget* parent, CBaseLog* log)
    : QDialog(parent), m_password(info.password) {
  setObjectName(QStringLiteral("startup_window"));
  setWindowTitle(platform::ui::plain_title(qs(info.title.empty() ? std::string("LFD") : info.title)));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* picture = platform::ui::plain_label(this);
  picture->setObjectName(QStringLiteral("startup_picture"));
  picture->setFixedSize(kPictureWidth, kPictureHeight);
  picture->setAlignment(Qt::AlignCenter);
  // Bytes handed in win over info.picture: the file is read only when there are none. Bytes that
  // do not decode leave the image null, with no second try from the file and no log line.
  QImage image;
  if (!picture_data.empty())
    image.loadFromData(reinterpret_cast<const uchar*>(picture_data.data()), static_cast<int>(picture_data.size()));
  else if (!info.picture.empty()) {
    // The scene names the picture: it is read through the one reader, so a
    // named pipe or a folder by that name leaves the box empty at once
    // instead of holding the window back, and the log says why.
    std::vector<std::uint8_t> bytes;
    int err = 0;
    // Stays empty on success, so it doubles as the failure flag for the log line below.
    std::string why;
    if (!platform::userfile::read_all(info.picture, bytes, &err))
      why = platform::userfile::reason(err);
    else if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size())))
      why = chosen_file_problem(info.picture, ChosenUse::Picture);
    if (!why.empty()) log_unusable_file(log, "介绍图片", info.picture, why);
  }
  // The picture is fitted inside the box without distortion: a 546 x 546 one becomes 273 x 273
  // and, being centred, leaves 108 pixels free on either side. A null image gets the dark
  // background instead.
  if (!image.isNull())
    picture->setPixmap(QPixmap::fromImage(
        image.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  else
    picture->setStyleSheet(QStringLiteral("background: #303030"));
  layout->addWidget(picture, 0, Qt::AlignHCenter);

  auto* texts = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  left->addWidget(platform::ui::plain_label(QStringLiteral("说明文字"), this));
  left->addWidget(read_only_text(info.description, "startup_description", this));
  texts->addLayout(left);
  auto* right = new QVBoxLayout();
  right->addWidget(platform::ui::plain_label(QStringLiteral("推荐硬件配置"), this));
  right->addWidget(read_only_text(info.hardware, "startup_hardware", this));
  if (!info.info_list.empty()) {
    right->addWidget(platform::ui::plain_label(QStringLiteral("场景内容"), this));
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("startup_list"));
    for (const std::string& line : info.info_list) list->addItem(qs(line));
    right->addWidget(list);
  }
  texts->addLayout(right);
  layout->addLayout(texts);

  // Without a password m_password_edit stays null, and accept() lets the user through unasked.
  if (!m_password.empty()) {
    auto* row = new QHBoxLayout();
    row->addWidget(platform::ui::plain_label(QStringLiteral("启动密码"), this));
    m_password_edit = new QLineEdit(this);
    m_password_edit->setObjectName(QStringLiteral("startup_password"));
    m_password_edit->setEchoMode(QLineEdit::Password);
    row->addWidget(m_password_edit);
    layout->addLayout(row);
  }

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* go = buttons->addButton(QStringLiteral("进 入"), QDialogButtonBox::AcceptRole);
  go->setObjectName(QStringLiteral("startup_go"));
  // Lets Enter in the password edit press this button.
  go->setDefault(true);
  QPushButton* quit = buttons->addButton(QStringLiteral("退 出"), QDialogButtonBox::RejectRole);
  quit->setObjectName(QStringLiteral("startup_quit"));
  // Going on passes through the password check in accept(); quitting goes straight to QDialog's
  // reject and needs no password.
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgStartup::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  if (m_password_edit) m_password_edit->setFocus();
}

// The typed text must match the password exactly as UTF-8, case and spaces included. On a mismatch
// QDialog::accept() is not reached, so the window stays open for another try.
void CDlgStartup::accept() {
  if (m_password_edit && m_password_edit->text().toStdString() != m_password) {
    platform::ui::message_box("密码错误!", windowTitle().toStdString(), platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, this);
    m_password_edit->clear();
    m_password_edit->setFocus();
    return;
  }
  QDialog::accept();
}

int show_startup_window(const CStartupInfo& info, const std::string& picture_data, QWidget* parent, CBaseLog* log) {
  CDlgStartup dlg(info, picture_data, parent, log);
  // Escape and the title bar's close button end in Rejected as well, hence 0.
  return dlg.exec() == QDialog::Accepted ? 1 : 0;
}

// -1 tells a file that could not be loaded from a user who quit (0). When the file brings no
// picture bytes, the window falls back on info.picture.
int CBaseWorld::api_show_about(const std::string& path, int, QWidget* parent) {
  CStartupInfo info;
  std::string picture;
  if (!info.load_startup_info_from_tpk_file(core ? core->log : nullptr, path, &picture)) return -1;
  return show_startup_window(info, picture, parent, core ? core->log : nullptr);
}
