#include "outside/lfcom/cmdtest.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "outside/lf3d/world.h"

namespace {

int edit_script(const std::string& func_name, CBaseWorld* world, QWidget* parent) {
  IFunc* f = world ? world->config_scene.find_function(func_name) : nullptr;
  if (!f) return 0;
  QDialog dlg(parent);
  dlg.setWindowTitle(QString::fromStdString(func_name));
  auto* layout = new QVBoxLayout(&dlg);
  auto* text = new QPlainTextEdit(QString::fromStdString(f->get_script()), &dlg);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);
  dlg.resize(480, 320);
  if (dlg.exec() != QDialog::Accepted) return 0;
  const std::string script = text->toPlainText().toStdString();
  if (script != f->get_script()) {
    f->set_script(script);
    world->config_scene.add_modify_flag(4);
  }
  return 1;
}

CDlgCmdTest::Handler& handler() {
  static CDlgCmdTest::Handler h = edit_script;
  return h;
}

}  // namespace

int CDlgCmdTest::do_modal(const std::string& func_name, CBaseWorld* world, QWidget* parent) {
  return handler()(func_name, world, parent);
}

CDlgCmdTest::Handler CDlgCmdTest::set_handler(Handler h) {
  Handler old = handler();
  handler() = h ? std::move(h) : Handler(edit_script);
  return old;
}
