// The editor in the desktop's language: the toolkit's own texts of its boxes
// and file dialogs (the buttons, the dialog's labels) are those of the
// desktop's language, and every box of the editor carries one title, the
// program's name, whichever layer shows it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/menufun.h"
#include "testsupport/mnemonic.h"
#include "testsupport/modal.h"
#include "testsupport/selfrun.h"

namespace {

using lftest::read_as_shown;

void say(const char* key, const std::string& value) {
  std::printf("%s=%s\n", key, value.c_str());
  std::fflush(stdout);
}

// Writes the title of the box and the texts of its buttons (in the order
// asked), then answers it with the button given.
void tell_box(QMessageBox* box, const char* name, std::initializer_list<QMessageBox::StandardButton> buttons,
              QMessageBox::StandardButton answer) {
  say((std::string(name) + "_title").c_str(), box->windowTitle().toStdString());
  std::string texts;
  for (QMessageBox::StandardButton b : buttons) {
    QAbstractButton* button = box->button(b);
    texts += (texts.empty() ? "" : "|") + (button ? read_as_shown(button->text()) : std::string("<none>"));
  }
  say((std::string(name) + "_buttons").c_str(), texts);
  if (QAbstractButton* button = box->button(answer))
    button->click();
  else
    box->reject();
}

class LanguageChild : public studiotest::EditorTest {};

// Run by EditorLanguage in a process of its own, whose language that test
// chose: the editor as the user meets its boxes and its file dialog.
TEST_F(LanguageChild, WritesWhatTheEditorsBoxesAndFileDialogShow) {
  if (!lftest::in_self_run()) GTEST_SKIP() << "runs in a process of its own, started by EditorLanguage";
  const std::string scene = studiotest::save_box_scene((dir.path() / "hall.lfd").string());
  ASSERT_FALSE(scene.empty());
  const std::string damaged = dir.write("damaged.lfd", "not a scene").string();
  ASSERT_TRUE(start({scene}));
  hide_splash();
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_NE(view, nullptr);
  // A change to the scene: everything selected and deleted in the view.
  press_in_view(view, Qt::Key_A, Qt::ControlModifier);
  press_in_view(view, Qt::Key_Delete);
  ASSERT_TRUE(g_world->model_scene.models.empty());

  // File > New asks whether to save; not saved.
  QMenu* file = g_mainframe->GetMainMenuPopup(0);
  lftest::when_modal<QMessageBox>([](QMessageBox* box) {
    tell_box(box, "save", {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::No);
  });
  menufun::find_command(file, ID_FILE_NEW)->trigger();
  ASSERT_TRUE(g_world->get_project_filename().empty());

  // File > Open, with a file that is no scene chosen in it: the layer that
  // reads the file tells why, in a box it gives no title.
  lftest::when_modal<QFileDialog>([damaged](QFileDialog* dlg) {
    auto* buttons = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    say("dialog_open", open ? read_as_shown(open->text()) : "<none>");
    auto* name_label = dlg->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    say("dialog_name", name_label ? read_as_shown(name_label->text()) : "<none>");
    if (!open) {
      dlg->reject();
      return;
    }
    lftest::when_modal<QMessageBox>(
        [](QMessageBox* box) { tell_box(box, "failed", {QMessageBox::Ok}, QMessageBox::Ok); });
    dlg->selectFile(QString::fromStdString(damaged));
    QTest::mouseClick(open, Qt::LeftButton);
  });
  menufun::find_command(file, ID_FILE_OPEN)->trigger();
  EXPECT_TRUE(studiotest::spin_until([]() { return !QApplication::activeModalWidget(); }));
}

// The texts the editor's child process wrote under each key, in order.
std::vector<std::string> seen(const lftest::SelfRun& run, std::initializer_list<const char*> keys) {
  std::vector<std::string> out;
  for (const char* key : keys)
    for (const std::string& v : lftest::self_run_values(run.out, key)) out.push_back(v);
  return out;
}

TEST(EditorLanguage, BoxesAndFileDialogFollowTheDesktopsLanguageUnderOneTitle) {
  const struct {
    const char* language;
    std::vector<std::string> texts;  // save buttons, open button, name label, failure button
  } cases[] = {
      {"zh_CN.UTF-8", {"是|否|取消", "打开", "文件名称：", "确定"}},
      {"C", {"Yes|No|Cancel", "Open", "File name:", "OK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const lftest::SelfRun run = lftest::run_self(
        "LanguageChild.*", {{"LC_ALL", c.language}, {"LANG", c.language}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}});
    ASSERT_TRUE(run.finished) << run.out;
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(seen(run, {"save_buttons", "dialog_open", "dialog_name", "failed_buttons"}), c.texts) << run.out;
    // The save question gives its title; the reader of the file gives none.
    EXPECT_EQ(seen(run, {"save_title", "failed_title"}), (std::vector<std::string>{"LFD-Studio", "LFD-Studio"}));
  }
}

}  // namespace
