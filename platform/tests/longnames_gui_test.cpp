// Names of any length: a label that shows one asks for no more room than a
// few words whatever the name, shows it whole where there is room and
// shortened with "…" (the whole name in its tool tip) where there is not;
// a menu entry the same within a third of the screen; texts wrapped to a
// width break at spaces and, in a word too long for a line, anywhere; and
// every tool tip, met with the pointer on the X server, wraps within the
// screen and stands on it.
#include "platform/ui/longnames.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "testsupport/namefit.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

using namespace platform::ui;

namespace {

QString repeated(const QString& piece, int length) {
  QString out;
  while (out.size() < length) out += piece;
  return out.left(length);
}

struct NameCase {
  const char* what;
  QString name;
  Elide where;
};

// Latin with and without spaces, Chinese, a path: about 150 characters.
std::vector<NameCase> long_names() {
  return {
      {"Latin words", repeated(QStringLiteral("Scene name with spaces "), 150) + QStringLiteral("end"), Elide::End},
      {"Latin without spaces", repeated(QStringLiteral("SceneNameWithoutSpaces_"), 150), Elide::End},
      {"Chinese", repeated(QStringLiteral("一个很长的场景名称"), 150), Elide::End},
      {"path", QStringLiteral("/home/user/") + repeated(QStringLiteral("long_folder_name_"), 150) +
                   QStringLiteral("/scene.lfd"),
       Elide::Middle},
  };
}

// A window with the label beside a button, as a page or a bar holds one.
struct LabelWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  NameLabel* label;

  explicit LabelWindow(const NameCase& c) {
    auto* row = new QHBoxLayout(window.get());
    row->addWidget(new QPushButton(QStringLiteral("OK"), window.get()));
    label = new NameLabel(c.where, window.get());
    row->addWidget(label, 1);
    label->setName(c.name);
    window->show();
  }
};

TEST(NameLabel, AsksForAFewWordsAndShowsWhatItsRoomHolds) {
  for (const NameCase& c : long_names()) {
    SCOPED_TRACE(c.what);
    LabelWindow w(c);
    const QFontMetrics fm(w.label->font());
    // No window grows with the name: the label asks for a few words and
    // takes a few characters.
    EXPECT_LE(w.label->sizeHint().width(), 26 * fm.averageCharWidth());
    EXPECT_LE(w.label->minimumSizeHint().width(), 8 * fm.averageCharWidth());
    EXPECT_LT(w.window->minimumSizeHint().width(), fm.horizontalAdvance(c.name) / 4);
    ASSERT_TRUE(lftest::wait_for_server_size(w.window.get()));
    EXPECT_TRUE(lftest::fits_screen_width(w.window.get()));
    EXPECT_TRUE(w.label->shortened());
    EXPECT_TRUE(lftest::shows_name(w.label, c.name));
    // Where it is shortened: a path keeps its start and its file's name.
    const QString shown = w.label->text();
    if (c.where == Elide::Middle) {
      EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/")) && shown.endsWith(QStringLiteral("/scene.lfd")))
          << shown.toStdString();
    } else {
      EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    }

    // The user widens the window until the whole name has room: it shows
    // whole, with no tip; narrowed again, it is shortened again.
    const int wide = w.window->width() + fm.horizontalAdvance(c.name);
    const QRect room = w.window->screen()->availableGeometry();
    if (wide <= room.width()) {
      ASSERT_TRUE(lftest::resize_window(w.window->winId(), wide, w.window->height()));
      ASSERT_TRUE(lftest::wait_until([&] { return !w.label->shortened(); }));
      EXPECT_EQ(w.label->text(), c.name);
      EXPECT_TRUE(w.label->toolTip().isEmpty());
      EXPECT_TRUE(lftest::shows_name(w.label, c.name));
    }
    ASSERT_TRUE(lftest::resize_window(w.window->winId(), w.window->minimumSizeHint().width() + 40,
                                      w.window->height()));
    ASSERT_TRUE(lftest::wait_until([&] { return w.label->shortened(); }));
    EXPECT_TRUE(lftest::shows_name(w.label, c.name));
    EXPECT_EQ(lftest::tip_text(w.label->toolTip()), c.name);
  }
}

TEST(NameLabel, NameThatLooksLikeMarkupShowsAsItIs) {
  const QString name = QStringLiteral("<b>bold</b> & ") + repeated(QStringLiteral("x"), 200);
  LabelWindow w({"markup", name, Elide::End});
  ASSERT_TRUE(lftest::wait_for_server_size(w.window.get()));
  EXPECT_EQ(w.label->textFormat(), Qt::PlainText);
  EXPECT_TRUE(w.label->text().startsWith(QStringLiteral("<b>bold</b> & ")));
  EXPECT_EQ(lftest::tip_text(w.label->toolTip()), name);
}

TEST(WrapText, BreaksAtSpacesAndInsideWordsTooLongForALine) {
  const QFont font = QApplication::font();
  const QFontMetrics fm(font);
  const int width = 30 * fm.averageCharWidth();
  struct Case {
    const char* what;
    QString text;
    bool breaks_in_words;
  } cases[] = {
      {"short", QStringLiteral("a short name"), false},
      {"words", repeated(QStringLiteral("words with spaces "), 200), false},
      {"path", repeated(QStringLiteral("/folder_without_spaces"), 200), true},
      {"Chinese", repeated(QStringLiteral("贴图文件未找到"), 200), true},
      {"lines", QStringLiteral("Build EXE Ok!\n") + repeated(QStringLiteral("/a_long_folder"), 150), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString wrapped = wrap_text(c.text, font, width);
    EXPECT_EQ(unwrapped_text(wrapped), c.text);
    const QStringList lines = wrapped.split(QRegularExpression(QStringLiteral("[\n\u2028]")));
    EXPECT_EQ(lines.size() > c.text.count(QLatin1Char('\n')) + 1, fm.horizontalAdvance(c.text) > width);
    for (int i = 0; i < lines.size(); ++i) {
      // As the lines are laid out when drawn: the space a line was broken
      // at takes no room.
      QString shown = lines[i];
      while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
      QTextLayout layout(shown, font);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      line.setLineWidth(1 << 20);
      layout.endLayout();
      EXPECT_LE(line.naturalTextWidth(), width) << lines[i].toStdString();
      // A line of words ends with the space it was broken at.
      if (!c.breaks_in_words && i + 1 < lines.size()) {
        EXPECT_TRUE(lines[i].endsWith(QLatin1Char(' ')));
      }
    }
  }
}

TEST(NameEntry, MenuEntriesStayWithinTheScreenWithTheWholeNameAsTip) {
  install_program_look();
  const QString short_name = QStringLiteral("Camera01");
  QMenu menu;
  std::vector<std::pair<QAction*, QString>> entries;
  for (const NameCase& c : long_names()) {
    QAction* a = menu.addAction(QString());
    set_name_entry(a, c.name, c.where, nullptr, QStringLiteral("&1 "));
    entries.push_back({a, c.name});
  }
  QAction* plain = menu.addAction(QString());
  set_name_entry(plain, short_name + QStringLiteral(" & more"));
  entries.push_back({plain, short_name + QStringLiteral(" & more")});
  EXPECT_EQ(plain->text(), QStringLiteral("Camera01 && more"));
  menu.popup(QPoint(10, 10));
  ASSERT_TRUE(lftest::wait_until([&] { return menu.isVisible(); }));
  const QRect room = menu.screen()->availableGeometry();
  EXPECT_LE(menu.width(), room.width() / 2);
  for (const auto& [entry, name] : entries) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(lftest::shows_name(&menu, entry, name));
  }
  // The pointer rests on a shortened entry: its whole name shows in a tip
  // within the screen.
  const lftest::ShownTip tip = lftest::hover_tip(&menu, menu.actionGeometry(entries[1].first).center());
  EXPECT_EQ(tip.text, entries[1].second);
  EXPECT_TRUE(lftest::tip_fits_screen(tip));
  menu.close();
}

TEST(ToolTips, WrapWithinTheScreenAndStandOnIt) {
  install_program_look();
  const QRect room = QApplication::primaryScreen()->availableGeometry();
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  struct Case {
    const char* what;
    QString tip;
  } cases[] = {
      {"path without spaces", QStringLiteral("/home/user/") + repeated(QStringLiteral("folder_"), 400) + "a.png"},
      {"Chinese", repeated(QStringLiteral("一个很长的模型名称"), 300)},
      {"words", repeated(QStringLiteral("model name with spaces "), 300)},
      {"markup", QStringLiteral("<b>x</b>") + repeated(QStringLiteral("<i>"), 400)},
      {"short", QStringLiteral("a short tip")},
  };
  std::vector<QPushButton*> buttons;
  for (const Case& c : cases) {
    auto* b = new QPushButton(QString::fromLatin1(c.what), &window);
    b->setToolTip(plain_tip(c.tip));
    row->addWidget(b);
    buttons.push_back(b);
  }
  window.setWindowTitle(QStringLiteral("tips"));
  window.show();
  ASSERT_TRUE(lftest::wait_for_server_size(&window));
  // At both edges of the screen: a tip placed right of the pointer would
  // pass the right edge.
  for (const bool at_right : {false, true}) {
    ASSERT_TRUE(lftest::move_window(window.winId(), at_right ? room.right() - window.width() : room.left(),
                                    room.top() + room.height() / 2));
    ASSERT_TRUE(lftest::wait_until([&] {
      return window.geometry().left() == (at_right ? room.right() - window.width() : room.left());
    }));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      SCOPED_TRACE(std::string(cases[i].what) + (at_right ? " at the right" : " at the left"));
      const lftest::ShownTip tip = lftest::hover_tip(buttons[i], buttons[i]->rect().center());
      EXPECT_EQ(tip.text, cases[i].tip);
      EXPECT_TRUE(lftest::tip_fits_screen(tip));
      // Not under the pointer, which would take it away from the button.
      EXPECT_FALSE(tip.geometry.contains(buttons[i]->mapToGlobal(buttons[i]->rect().center())));
    }
  }
}

}  // namespace
