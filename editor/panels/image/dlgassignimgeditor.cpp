/*
 * Lets the user edit the list of image editor programs on a private copy. The constructor loads
 * the copy, adding and deleting change it and refill the box from it, and only accept writes it
 * back, so leaving by reject discards the edits. Box rows and list entries correspond by index,
 * which every change has to preserve.
 */
#include "editor/panels/image/dlgassignimgeditor.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include <cerrno>

#include "core/file/filefun.h"
#include "editor/panels/image/imgeditors.h"
#include "editor/shell/texture/imagefiles.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"

CDlgAssignImgEditor::CDlgAssignImgEditor(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_265"));
  setWindowTitle(QStringLiteral("指定图象编辑软件"));
  m_box = new QListWidget(this);
  m_box->setObjectName(QStringLiteral("ctl_1046"));
  // Sorting must stay off: OnDelete uses the box's row as the index into m_list.
  m_box->setSortingEnabled(false);
  m_box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QStringLiteral("ctl_%1").arg(id));
    // Without this, a focused button would take over as the default and Enter would press it
    // instead of OK.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* add = button(3323, "增加");
  QPushButton* del = button(3324, "删除");
  QPushButton* ok = button(1, "确 定");
  QPushButton* cancel = button(2, "取 消");
  ok->setDefault(true);
  connect(add, &QPushButton::clicked, this, &CDlgAssignImgEditor::OnAdd);
  connect(del, &QPushButton::clicked, this, &CDlgAssignImgEditor::OnDelete);
  connect(ok, &QPushButton::clicked, this, &CDlgAssignImgEditor::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgAssignImgEditor::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_box, 0, 0, 4, 1);
  grid->addWidget(add, 0, 1);
  grid->addWidget(del, 1, 1);
  // The empty third row takes the spare height, so the two side buttons stay at the top.
  grid->setRowStretch(2, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  grid->addLayout(row, 4, 0, 1, 2);
  resize(420, 240);

  LoadImgEditorList(m_list);
  fill_list_box();
}

// Refilling drops the selection, so another delete needs a new pick.
void CDlgAssignImgEditor::fill_list_box() {
  m_box->clear();
  for (const std::string& s : m_list) m_box->addItem(QString::fromStdString(s));
}

void CDlgAssignImgEditor::OnAdd() {
  platform::ui::FileDialogRequest r;
  r.mode = platform::ui::FileDialogMode::Open;
  r.parent = this;
  r.filters = {{"Exe File (*.exe)", {"*.exe"}}, {"All Files (*.*)", {"*"}}};
  r.filter_index = 1;  // programs here have no ".exe"
  const platform::ui::FileDialogResult res = platform::ui::file_dialog(r);
  if (!res.accepted || res.paths.empty() || res.paths.front().empty()) return;
  const std::string& path = res.paths.front();
  // The list is stored one entry per ini line.
  if (path.find_first_of("\r\n") != std::string::npos) {
    platform::ui::message_box("程序路径中不能含有换行符!", {}, platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, this);
    return;
  }
  // Only a program that can be started is kept: a picture or a text chosen
  // by mistake would otherwise be offered, and choosing it would do nothing.
  const std::string why = platform::process::program_problem(path);
  if (!why.empty()) {
    platform::ui::message_box("无法使用图象编辑器 " + path + ":\n" + why, {}, platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, this);
    return;
  }
  m_list.push_back(path);
  fill_list_box();
}

void CDlgAssignImgEditor::OnDelete() {
  const int row = m_box->currentRow();
  // A list can have a current row with nothing selected, so both are checked and only a visibly
  // selected entry is deleted.
  if (row < 0 || row >= int(m_list.size()) || m_box->selectedItems().isEmpty()) return;
  m_list.erase(m_list.begin() + row);
  fill_list_box();
}

// Closes only after a successful save. On failure the edited list stays in the open dialog, so OK
// can be tried again; EIO stands in when the save reports no error code.
void CDlgAssignImgEditor::accept() {
  int err = 0;
  std::string file;
  if (!SaveImgEditorList(m_list, &err, &file)) {
    // The file keeps the list it had.
    platform::ui::message_box("无法写入 " + file + " , 图象编辑器列表未保存!\n" +
                                  filefun::error_text(err ? err : EIO),
                              {}, platform::ui::Buttons::Ok, platform::ui::Icon::Error, this);
    return;
  }
  QDialog::accept();
}
