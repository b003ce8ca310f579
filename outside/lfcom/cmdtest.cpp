/*
 * Runs a modal text editor over the scripts of the configuration scene and writes the result back
 * after OK. A call to do_modal goes through the installed handler, which is edit unless another
 * was set; edit picks the single function editor, or the whole scene editor for an empty name.
 * Both work on copies of the texts, so the scene is touched only once exec has returned Accepted.
 * Either one raises modify flag 4 only when something really changed.
 */
#include "outside/lfcom/cmdtest.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "outside/lf3d/strinput.h"
#include "outside/lf3d/world.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace {

// Gives 0 without opening a dialog when the world is null or has no function of that name. OK
// gives 1 even if the text is unchanged, so the result tells that the user confirmed, not that the
// script differs.
int edit_script(const std::string& func_name, CBaseWorld* world, QWidget* parent) {
  IFunc* f = world ? world->config_scene.find_function(func_name) : nullptr;
  if (!f) return 0;
  QDialog dlg(parent);
  dlg.setWindowTitle(platform::ui::plain_title(QString::fromStdString(func_name)));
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

// The scene's whole script: every function of the configuration scene in a
// list, the chosen one's text beside it, and new functions by name. Nothing
// is written before OK; Cancel leaves the scene as it was.
int edit_scene_script(CBaseWorld* world, QWidget* parent) {
  if (!world) return 0;
  struct Entry {
    std::string name;
    std::string script;
    CMyComPtr<IFunc> func;  // null for a function made here
  };
  // The index in this vector is also the row in the list widget. Entries are only appended, to
  // both in step, and the list must not be sorted or reordered on its own.
  std::vector<Entry> entries;
  for (const auto& f : world->config_scene.funcs) entries.push_back({f->get_name(), f->get_script(), f});

  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("脚本编辑器"));
  auto* layout = new QVBoxLayout(&dlg);
  auto* row = new QHBoxLayout();
  auto* side = new QVBoxLayout();
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("ctl_func_list"));
  auto* add = new QPushButton(QStringLiteral("新建函数..."), &dlg);
  add->setObjectName(QStringLiteral("ctl_func_new"));
  side->addWidget(list);
  side->addWidget(add);
  auto* text = new QPlainTextEdit(&dlg);
  text->setObjectName(QStringLiteral("ctl_script"));
  row->addLayout(side, 1);
  row->addWidget(text, 3);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);

  int shown = -1;  // the entry whose script the text holds
  // Edits of the shown entry live only in the text box, so this must run before another entry is
  // shown and once more after OK, or the last edits are lost.
  auto keep_text = [&]() {
    if (shown >= 0 && shown < static_cast<int>(entries.size()))
      entries[static_cast<std::size_t>(shown)].script = text->toPlainText().toStdString();
  };
  // The old entry is saved before shown moves; in the other order the old text would land in the
  // new entry. An index out of range, such as the -1 of an empty list, clears and disables the
  // text box.
  auto show_entry = [&](int i) {
    keep_text();
    shown = i >= 0 && i < static_cast<int>(entries.size()) ? i : -1;
    text->setEnabled(shown >= 0);
    text->setPlainText(shown >= 0 ? QString::fromStdString(entries[static_cast<std::size_t>(shown)].script)
                                  : QString());
  };
  for (const Entry& e : entries) list->addItem(QString::fromStdString(e.name));
  QObject::connect(list, &QListWidget::currentRowChanged, &dlg, show_entry);
  QObject::connect(add, &QPushButton::clicked, &dlg, [&]() {
    std::string name;
    if (!PopDlgStrInput(&dlg, "函数名", "", name) || name.empty()) return;
    for (const Entry& e : entries)
      if (e.name == name) {
        platform::ui::message_box("函数名已存在: " + name, "LFD-Studio", platform::ui::Buttons::Ok,
                                  platform::ui::Icon::Warning, &dlg);
        return;
      }
    // The entry is added before its row, because setCurrentRow calls show_entry, which checks the
    // row against entries.size(). With three entries the new one gets index 3 and row 3.
    entries.push_back({name, std::string(), nullptr});
    list->addItem(QString::fromStdString(name));
    list->setCurrentRow(static_cast<int>(entries.size()) - 1);
  });
  show_entry(entries.empty() ? -1 : 0);
  if (!entries.empty()) list->setCurrentRow(0);
  dlg.resize(640, 400);
  if (dlg.exec() != QDialog::Accepted) return 0;
  keep_text();

  bool changed = false;
  // Only scripts that differ are written. An entry without a function gets one created now, so a
  // function added and then cancelled never reaches the scene, and it counts as a change only if
  // add_function accepts it.
  for (Entry& e : entries) {
    if (e.func) {
      if (e.func->get_script() == e.script) continue;
      e.func->set_script(e.script);
      changed = true;
    } else {
      CMyComPtr<IFunc> f = IFunc::create_func(e.name);
      f->set_script(e.script);
      if (world->config_scene.add_function(f.get(), 1, nullptr)) changed = true;
    }
  }
  if (changed) world->config_scene.add_modify_flag(4);
  return 1;
}

int edit(const std::string& func_name, CBaseWorld* world, QWidget* parent) {
  return func_name.empty() ? edit_scene_script(world, parent) : edit_script(func_name, world, parent);
}

// Holds the one handler all calls share, made at the first use. It is never empty, since
// set_handler puts edit in place of an empty one, so do_modal calls it unchecked.
CDlgCmdTest::Handler& handler() {
  static CDlgCmdTest::Handler h = edit;
  return h;
}

}  // namespace

int CDlgCmdTest::do_modal(const std::string& func_name, CBaseWorld* world, QWidget* parent) {
  return handler()(func_name, world, parent);
}

CDlgCmdTest::Handler CDlgCmdTest::set_handler(Handler h) {
  Handler old = handler();
  handler() = h ? std::move(h) : Handler(edit);
  return old;
}
