/*
 * Asks for the path of the executable to build and hands it back through the caller's string. The
 * constructor copies that string into the edit field, and browsing or typing changes only the
 * field. accept tests the text step by step and writes it to the string after the last test, so a
 * cancelled or refused entry leaves the caller's path as it was. RunMakePakDialog wraps this in
 * one modal call.
 */
#include "editor/shell/dialogs/makepakdlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/file/filefun.h"
#include "core/file/filter_man.h"
#include "core/filedlg/filedlg.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace {

// Reads the bytes as UTF-8, which is also what toStdString gives in accept, so a path with Chinese
// characters comes through the edit field unchanged.
QString qs(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }

// Returns void so that accept, itself void, can show the message and leave in a single return
// statement.
void refuse(const char* text, QWidget* parent) {
  platform::ui::message_box(text, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, parent);
}

}  // namespace

// The dialog keeps the pointer, not a copy, so the string must outlive it. With a null pointer the
// field starts empty and the accepted text is not stored anywhere.
CDlgMakePak::CDlgMakePak(std::string* path, QWidget* parent) : QDialog(parent), m_path(path) {
  setObjectName(QStringLiteral("dlg_266"));
  setWindowTitle(QStringLiteral("编译独立执行Exe文件"));
  setMinimumSize(platform::ui::dlu(348, 63));

  auto* grid = new QGridLayout(this);
  auto* icon = platform::ui::plain_label(this);
  icon->setPixmap(iconfun::load_icon(nullptr, 269).pixmap(32, 32));
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(platform::ui::plain_label(QStringLiteral("Exe文件名:"), this), 0, 1);

  auto* row = new QHBoxLayout();
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QStringLiteral("ctl_3327"));
  m_edit->setText(qs(m_path ? *m_path : std::string()));
  row->addWidget(m_edit, 1);
  m_browse = new CButtonST(this);
  m_browse->setObjectName(QStringLiteral("ctl_3326"));
  m_browse->init_with_icon(253, 1);
  row->addWidget(m_browse);
  grid->addLayout(row, 1, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("开始编译！"), this);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 2);

  connect(ok, &QPushButton::clicked, this, &CDlgMakePak::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_browse, &QPushButton::clicked, this, &CDlgMakePak::OnBrowse);
}

void CDlgMakePak::OnBrowse() {
  filter_man filters;
  filters.add_filter("Exe File", "*.exe");
  filters.add_all_file();
  const std::string chosen = filedlg::pop_file_dlg(0, filters, this, nullptr);
  // An empty result leaves the field as it is, so giving up the file dialog does not lose a typed
  // path.
  if (!chosen.empty()) m_edit->setText(qs(chosen));
}

void CDlgMakePak::accept() {
  const std::string text = m_edit->text().toStdString();
  if (text.empty()) return refuse("请先设置输出的文件名!", this);
  // "exe" at the end in any letter case; the dot is not required.
  if (!filefun::is_file_type(text, "exe")) return refuse("输出文件必须具有 .exe 扩展名!", this);
  // "game.exe" passes the extension test but is stopped here for want of a folder;
  // "D:/out/game.exe" goes on to the test for an existing file.
  if (filefun::is_pure_filename(text)) return refuse("输出文件必须带有路径!", this);
  if (filefun::file_exist(text)) {
    const auto a = platform::ui::message_box(text + "\n\n该文件已存在，是否覆盖？", {}, platform::ui::Buttons::YesNo,
                                             platform::ui::Icon::Question, this);
    // No returns to the open dialog with the text still in place, ready to be changed.
    if (a == platform::ui::Answer::No) return;
  }
  if (m_path) *m_path = text;
  QDialog::accept();
}

int RunMakePakDialog(std::string& path, QWidget* parent) {
  CDlgMakePak dlg(&path, parent);
  return dlg.exec() == QDialog::Accepted ? 1 : 0;
}
