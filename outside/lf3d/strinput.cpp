/*
 * Asks for one line of text through the installed handler, or through a built-in Qt dialog while
 * g_handler is empty. Asking and installing may happen on different threads, so both reach the
 * handler under one mutex.
 */
#include "outside/lf3d/strinput.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <mutex>

#include "platform/ui/plaintext.h"

namespace {

std::mutex g_mutex;
StrInputHandler g_handler;

bool dialog_handler(const StrInputRequest& r, std::string& out) {
  // Widgets need a QApplication; with none, or just a QCoreApplication, the request counts as
  // cancelled.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dlg(r.owner);
  dlg.setObjectName(QStringLiteral("str_input"));
  dlg.setWindowTitle(platform::ui::plain_title(QString::fromStdString(r.prompt)));
  auto* layout = new QVBoxLayout(&dlg);
  auto* label = platform::ui::plain_label(QString::fromStdString(r.prompt), &dlg);
  auto* edit = new QLineEdit(QString::fromStdString(r.default_text), &dlg);
  edit->setObjectName(QStringLiteral("ctl_1000"));
  edit->selectAll();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  dlg.setMinimumWidth(280);
  if (dlg.exec() != QDialog::Accepted) return false;
  out = edit->text().toStdString();
  return true;
}

}  // namespace

int PopDlgStrInput(QWidget* owner, const std::string& prompt, const std::string& default_text, std::string& out) {
  StrInputHandler h;
  {
    // Held just for the copy: a handler may block for long or install another one itself, which
    // would deadlock on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_mutex);
    h = g_handler;
  }
  StrInputRequest request{owner, prompt, default_text};
  std::string typed;
  const bool ok = h ? h(request, typed) : dialog_handler(request, typed);
  // Text a handler left behind before cancelling is dropped here.
  out = ok ? typed : std::string();
  return ok ? 1 : 0;
}

StrInputHandler set_str_input_handler(StrInputHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Handed back so that the caller can reinstall it later.
  StrInputHandler old = std::move(g_handler);
  g_handler = std::move(handler);
  return old;
}
