/*
 * Builds the overwrite question and turns the way it is closed into an answer. The constructor
 * makes the labels from the two paths and wires the four answer buttons to finish(), while the
 * view buttons open a file without closing the dialog. finish() stores the answer before it closes
 * the dialog, and reject() covers the ways out that press no answer button. Callers should read
 * answer() rather than the dialog's result code, which does not tell the four answers apart.
 */
#include "core/filedlg/overwrite_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/file/filefun.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The icon comes from the parent's style, so parent must not be null.
QLabel* icon_label(QStyle::StandardPixmap which, int size, QWidget* parent) {
  QLabel* l = platform::ui::plain_label(parent);
  l->setPixmap(parent->style()->standardIcon(which).pixmap(size, size));
  l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  return l;
}

}  // namespace

CDlgFileOverwrite::CDlgFileOverwrite(const std::string& src, const std::string& dst, QWidget* parent)
    : QDialog(parent), src_(src), dst_(dst) {
  setObjectName(QStringLiteral("dlg_382"));
  setWindowTitle(QStringLiteral("确认文件替换"));
  setMinimumSize(platform::ui::dlu(307, 135, &font()));

  headline_ = platform::ui::plain_label(qs(file_overwrite_headline(dst_)), this);
  headline_->setObjectName("ctl_1003");
  headline_->setWordWrap(true);
  dst_info_ = platform::ui::plain_label(qs(file_overwrite_info_text(dst_)), this);
  dst_info_->setObjectName("ctl_1005");
  src_info_ = platform::ui::plain_label(qs(file_overwrite_info_text(src_)), this);
  src_info_->setObjectName("ctl_1004");

  const int big = platform::ui::dlu_y(20, &font());
  const int small = platform::ui::dlu_y(16, &font());

  // Builds one line of the question: icon, file details, view button. It captures locals by
  // reference, so it may run only inside the constructor; the click handler copies the path
  // because it runs later.
  auto file_row = [&](QLabel* info, const char* view_name, const std::string& path) {
    QHBoxLayout* row = new QHBoxLayout;
    row->addSpacing(platform::ui::dlu_x(20, &font()));
    row->addWidget(icon_label(QStyle::SP_FileIcon, small, this));
    row->addWidget(info, 1);
    QPushButton* view = new QPushButton(QStringLiteral("查看"), this);
    view->setObjectName(view_name);
    // Push buttons in a dialog are auto-default, so Enter could open a file; switched off, Enter
    // stays with the answer buttons.
    view->setAutoDefault(false);
    // Shows the file with the desktop's program and leaves the question open.
    connect(view, &QPushButton::clicked, this, [path] { filefun::shell_open_file(path, "", 1); });
    row->addWidget(view, 0, Qt::AlignTop);
    return row;
  };

  QVBoxLayout* top = new QVBoxLayout(this);
  QHBoxLayout* head = new QHBoxLayout;
  head->addWidget(icon_label(QStyle::SP_MessageBoxQuestion, big, this));
  head->addWidget(headline_, 1);
  top->addLayout(head);
  top->addWidget(platform::ui::plain_label(QStringLiteral("是否将现有文件"), this));
  // The existing file comes first and its replacement second, to match the sentence formed by the
  // labels around them.
  top->addLayout(file_row(dst_info_, "ctl_1006", dst_));
  top->addWidget(platform::ui::plain_label(QStringLiteral("替换为"), this));
  top->addLayout(file_row(src_info_, "ctl_1008", src_));
  top->addStretch(1);

  QHBoxLayout* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  struct def {
    const char* text;
    const char* name;
    fo_dlg_btn answer;
  };
  const def defs[] = {{"是 (&Y)", "ctl_1", fo_btn_yes},
                      {"全是 (&A)", "ctl_3382", fo_btn_yes_all},
                      {"否 (&N)", "ctl_2", fo_btn_no},
                      {"全否 (&D)", "ctl_3383", fo_btn_no_all}};
  for (const def& d : defs) {
    QPushButton* b = new QPushButton(QString::fromUtf8(d.text), this);
    b->setObjectName(d.name);
    if (d.answer == fo_btn_yes) b->setDefault(true);
    // The handler needs its own copy, since defs is gone by the time a button is clicked.
    const fo_dlg_btn a = d.answer;
    connect(b, &QPushButton::clicked, this, [this, a] { finish(a); });
    buttons->addWidget(b);
  }
  top->addLayout(buttons);
}

// "Skip all" closes through accept(), because this class's reject() would turn fo_btn_no_all into
// a plain fo_btn_no. The dialog result is therefore Accepted for three of the four answers.
void CDlgFileOverwrite::finish(fo_dlg_btn answer) {
  answer_ = answer;
  if (answer == fo_btn_no)
    QDialog::reject();
  else
    accept();
}

// Esc and the close box arrive here without passing finish(), so the answer is set here too.
void CDlgFileOverwrite::reject() {
  answer_ = fo_btn_no;
  QDialog::reject();
}
