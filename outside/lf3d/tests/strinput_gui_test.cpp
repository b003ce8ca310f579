/*
 * Tests a blocking prompt for a string in two ways: through the real dialog, answered by a timer
 * callback that finds it among the top-level widgets, and through a replacement handler that
 * receives the request directly. In both, the call returns 1 with the text on acceptance, and 0
 * with an empty string otherwise.
 */
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "outside/lf3d/strinput.h"
#include "testsupport/testsupport.h"

namespace {

// Answers the open prompt dialog: types the text, then OK or Cancel.
void answer_dialog(const QString& text, bool ok) {
  // Queued before the prompt opens, because the prompt call does not return until it is answered;
  // the zero timer fires once the dialog's event loop runs.
  QTimer::singleShot(0, [text, ok]() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dlg = qobject_cast<QDialog*>(w);
      if (!dlg || !dlg->isVisible() || dlg->objectName() != "str_input") continue;
      dlg->findChild<QLineEdit*>("ctl_1000")->setText(text);
      ok ? dlg->accept() : dlg->reject();
      return;
    }
    answer_dialog(text, ok);  // not shown yet
  });
}

TEST(PopDlgStrInput, DialogGivesTheTypedTextOrNothing) {
  std::string out = "old";
  answer_dialog("Sky 1", true);
  EXPECT_EQ(PopDlgStrInput(nullptr, "请输入一个名称", "Skybox00", out), 1);
  EXPECT_EQ(out, "Sky 1");
  answer_dialog("ignored", false);
  EXPECT_EQ(PopDlgStrInput(nullptr, "请输入一个名称", "Skybox00", out), 0);
  EXPECT_EQ(out, "");
}

TEST(PopDlgStrInput, ReplaceableHandlerSeesTheRequest) {
  StrInputRequest seen;
  auto old = set_str_input_handler([&](const StrInputRequest& r, std::string& out) {
    seen = r;
    out = r.default_text + "!";
    return r.prompt != "cancel";
  });
  std::string out;
  EXPECT_EQ(PopDlgStrInput(nullptr, "Camera name", "Camera01", out), 1);
  EXPECT_EQ(out, "Camera01!");
  EXPECT_EQ(seen.prompt, "Camera name");
  EXPECT_EQ(PopDlgStrInput(nullptr, "cancel", "x", out), 0);
  EXPECT_EQ(out, "");  // whatever the handler typed
  // The handler captures locals of this test by reference, so the previous one must be back before
  // they go out of scope.
  set_str_input_handler(old);
}

}  // namespace
