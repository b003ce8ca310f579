// What the shipped help says of the command panel's pages, the measure tool
// and the scene's sounds holds in the running editor: the controls it names
// are the ones the user finds there, the menus offer what it lists, and the
// things it says happen (or do not) do so.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "editor/panels/environment/fog.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/uidesign/uipage.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/dialogs/sizedlg.h"
#include "editor/shell/dialogs/tapelib.h"
#include "editor/shell/dialogs/unitsetup.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/tests/helppage.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/tools/measure.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/event.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/music.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/reportlist.h"
#include "outside/lfui/superedit.h"
#include "testsupport/mnemonic.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"

namespace {

using lftest::read_as_shown;

// The names the help puts in quotation marks (“...”) in a fragment.
std::vector<std::string> quoted(const std::string& html) {
  const QString text = QString::fromStdString(helppage::plain(html));
  std::vector<std::string> out;
  const QRegularExpression q(QStringLiteral("“([^”]*)”"));
  for (auto it = q.globalMatch(text); it.hasNext();) out.push_back(it.next().captured(1).toStdString());
  return out;
}

// A sentence of the help as it reads, wherever its source lines break.
bool says(const std::string& html, const std::string& sentence) {
  auto squeeze = [](std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
    return s;
  };
  return squeeze(helppage::plain(html)).find(squeeze(sentence)) != std::string::npos;
}

// What the user reads on a window and in it: its title, the texts of
// buttons and labels, group titles, tabs, the entries of lists to choose
// from and the tips of buttons that show only an icon. Hidden parts count
// only when `hidden` is set.
std::set<std::string> texts_in(QWidget* w, bool hidden = true) {
  std::set<std::string> out;
  auto add = [&](const QString& t) {
    if (!t.isEmpty()) out.insert(read_as_shown(t));
  };
  QList<QWidget*> all = w->findChildren<QWidget*>();
  all.prepend(w);
  for (QWidget* c : all) {
    if (!hidden && !c->isVisibleTo(w) && c != w) continue;
    if (c->isWindow()) add(c->windowTitle());
    if (auto* b = qobject_cast<QAbstractButton*>(c)) add(b->text().isEmpty() ? b->toolTip() : b->text());
    if (auto* l = qobject_cast<QLabel*>(c)) add(l->text());
    if (auto* g = qobject_cast<QGroupBox*>(c)) add(g->title());
    if (auto* t = qobject_cast<QTabBar*>(c))
      for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
    if (auto* cb = qobject_cast<QComboBox*>(c))
      for (int i = 0; i < cb->count(); ++i) add(cb->itemText(i));
  }
  return out;
}

std::set<std::string> texts_of_menu(const QMenu* menu) {
  std::set<std::string> out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out.insert(read_as_shown(a->text()));
  return out;
}

// The row of a table whose first cell reads `first`: its cells as HTML.
std::vector<std::string> row_of(const std::string& html, const std::string& first) {
  for (const auto& cells : helppage::body_rows_html(html))
    if (!cells.empty() && helppage::plain(cells[0]) == first) return cells;
  return {};
}

// The part of the page inside the element with that id.
std::string element(const std::string& html, const std::string& id) {
  const std::regex e("<(\\w+) id=\"" + id + "\">([\\s\\S]*?)</\\1>");
  std::smatch m;
  return std::regex_search(html, m, e) ? m[2].str() : std::string();
}

class HelpPanelsTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    scene_ = studiotest::save_box_scene((dir.path() / "hall.lfd").string());
    ASSERT_FALSE(scene_.empty());
    ASSERT_TRUE(start({scene_}));
    hide_splash();
  }
  // A mode page chosen on the command panel's function strip, as the user
  // chooses it.
  static void choose_mode(int key) {
    CButtonST* b = g_mainframe->GetMainBar()->GetFuncStrip()->GetButton(key);
    ASSERT_NE(b, nullptr) << key;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  template <class P>
  static P* shown_page() {
    for (P* p : g_mainframe->findChildren<P*>())
      if (p->isVisible()) return p;
    return nullptr;
  }
  static QMenu* main_popup(int index) { return g_mainframe->GetMainMenuPopup(index); }

  std::string scene_;
};

// The fog page's row names every control of the page by what it reads, and
// nothing the page does not have.
TEST_F(HelpPanelsTest, TheFogRowNamesTheControlsOfTheFogPage) {
  const std::vector<std::string> row = row_of(helppage::section(helppage::help_page(), "panel"), "雾效");
  ASSERT_EQ(row.size(), 2u);
  const std::vector<std::string> named = quoted(row[1]);
  choose_mode(PAGE_FOG);
  CDlgFog* fog = shown_page<CDlgFog>();
  ASSERT_NE(fog, nullptr);
  std::set<std::string> on_page = texts_in(fog, false);
  on_page.erase(fog->windowTitle().toStdString());  // the page's own name, the row's first cell
  EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), on_page);
}

// Every name the sky box section puts in quotation marks is one the user
// meets on the way it describes: the command panel, the sky box page, the
// sky box editor, the image browser its face buttons open, and the menu of
// the library's thumbnails.
TEST_F(HelpPanelsTest, TheSkyBoxStepsNameRealControls) {
  const std::string section = helppage::section(helppage::help_page(), "skybox");
  const std::vector<std::string> named = quoted(section);
  ASSERT_FALSE(named.empty()) << "no section on making a sky box";

  std::set<std::string> met = texts_in(g_mainframe->GetMainBar());
  choose_mode(PAGE_SKYBOX);
  CDlgSkybox* page = shown_page<CDlgSkybox>();
  ASSERT_NE(page, nullptr);
  for (const std::string& t : texts_in(page)) met.insert(t);
  bool browsed = false;
  lftest::when_modal<CDlgEditSkybox>([&](CDlgEditSkybox* editor) {
    for (const std::string& t : texts_in(editor)) met.insert(t);
    lftest::when_modal<CDlgImgBrower>([&](CDlgImgBrower* browser) {
      browsed = true;
      for (const std::string& t : texts_in(browser)) met.insert(t);
      browser->reject();
    });
    QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("ctl_3230")), Qt::LeftButton);
    editor->reject();
  });
  QAbstractButton* create = page->findChild<QAbstractButton*>(QStringLiteral("ctl_3223"));
  ASSERT_NE(create, nullptr);
  QTest::mouseClick(create, Qt::LeftButton);
  ASSERT_TRUE(browsed) << "the back face's button opened no image browser";
  QMenu* thumbs = nullptr;
  ASSERT_EQ(menufun::load_sub_menu(nullptr, IDR_POPUP_MENUS, POPUP_SKYBOX, nullptr, {}, page, thumbs), 1);
  for (const std::string& t : texts_of_menu(thumbs)) met.insert(t);
  delete thumbs;

  for (const std::string& name : named) EXPECT_TRUE(met.count(name)) << "nothing on the way reads \"" << name << "\"";
  // The editor's own hint sends the user to this section: the steps name
  // the six face buttons.
  for (const char* face : {"背面 (BK)", "前面 (FR)", "左面 (LF)", "右面 (RT)", "顶面 (UP)", "底面 (DN)"})
    EXPECT_NE(std::find(named.begin(), named.end(), face), named.end()) << face;
}

// The menu of a size label offers what the help lists, and the unit set in
// the size dialog changes only the name after the numbers, as the help's
// example shows.
TEST_F(HelpPanelsTest, TheMeasureMenuAndTheUnitAreAsTheHelpSays) {
  const std::string tools = helppage::section(helppage::help_page(), "tools");
  const std::vector<std::string> listed = quoted(element(tools, "measure-menu"));
  ASSERT_FALSE(listed.empty());
  std::smatch example;
  const std::string text = helppage::plain(tools);
  ASSERT_TRUE(std::regex_search(text, example, std::regex("例如 (\\S+ \\(\\w+\\)) 改成米以后显示为 (\\S+ \\(\\w+\\))")));

  // The box chosen in the model list, the tool from the tools menu.
  CModelReportList* list = g_mainframe->findChild<CDlgBrower*>()->GetList();
  click_row(list, 0);
  ASSERT_EQ(g_world->selection.size(), 1u);
  QAction* start_tool = menufun::find_command(main_popup(7), ID_MEASURE_TOOL);
  ASSERT_NE(start_tool, nullptr);
  start_tool->trigger();
  auto* tool = dynamic_cast<CMtMeasure*>(g_world->get_mt());
  ASSERT_NE(tool, nullptr);
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_NE(view, nullptr);
  IVisItem* box = g_world->model_scene.models[0].get();
  VEC sizes, labels[3];
  tool->MeasureItem(box, box->get_box(), sizes, labels);
  ASSERT_NE(labels[0].x, -1.0f) << "the length's label is not in the view";
  const QPoint at(int(labels[0].x), int(labels[0].y));

  // The pointer on the length's label, then a click on it.
  std::set<std::string> offered;
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&offered, timer]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    timer->deleteLater();
    offered = texts_of_menu(menu);
    menu->setActiveAction(menufun::find_command(menu, ID_MEASURE_RESIZE));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  timer->start(10);
  std::string before, after;
  lftest::when_modal<CDlgMeasure>([&](CDlgMeasure* d) {
    auto* length = d->findChild<CSuperEdit*>(QStringLiteral("ctl_3138"));
    before = length->text().toStdString();
    lftest::when_modal<CDlgUnitSetup>([](CDlgUnitSetup* u) {
      auto* units = u->findChild<QComboBox*>(QStringLiteral("ctl_1067"));
      units->setCurrentIndex(units->findText(QStringLiteral("M")));
      QTest::mouseClick(u->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
    });
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ctl_1070")), Qt::LeftButton);
    after = length->text().toStdString();
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ctl_2")), Qt::LeftButton);
  });
  QWindow* surface = view->get_present_window();
  ASSERT_TRUE(focus(view));
  QCursor::setPos(surface->mapToGlobal(at));
  QTest::mouseMove(surface, at);
  ASSERT_TRUE(studiotest::spin_until([tool]() { return tool->GetHoverItem() != nullptr; }))
      << "the pointer on the label does not light it";
  QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);

  EXPECT_EQ(offered, std::set<std::string>(listed.begin(), listed.end()));
  EXPECT_EQ(before, example[1].str());
  EXPECT_EQ(after, example[2].str());
  // The size itself is the same.
  VEC now, now_labels[3];
  tool->MeasureItem(box, box->get_box(), now, now_labels);
  EXPECT_TRUE(now.is_coincide(sizes, 1e-3f));
}

// The interface designer's page: "创建新页面..." does nothing, as the help
// says.
TEST_F(HelpPanelsTest, CreatingANewInterfacePageDoesNothing) {
  const std::vector<std::string> row = row_of(helppage::section(helppage::help_page(), "panel"), "界面编辑器");
  ASSERT_EQ(row.size(), 2u);
  ASSERT_TRUE(says(row[1], "“创建新页面...”按下后没有任何作用"));
  choose_mode(PAGE_UI_DESIGNER);
  CDlgUi* designer = shown_page<CDlgUi>();
  ASSERT_NE(designer, nullptr);
  auto* pages = designer->findChild<CReportList*>(QStringLiteral("ctl_3461"));
  auto* create = designer->findChild<QAbstractButton*>(QStringLiteral("ctl_1129"));
  ASSERT_TRUE(pages && create);
  ASSERT_EQ(read_as_shown(create->text()), "创建新页面...");
  const int listed = pages->get_item_count();
  const std::size_t stages = g_world->ui_scene.get_all_stages().size();
  const bool modified = g_world->is_project_need_save() != 0;
  QTest::mouseClick(create, Qt::LeftButton);
  EXPECT_EQ(pages->get_item_count(), listed);
  EXPECT_EQ(g_world->ui_scene.get_all_stages().size(), stages);
  EXPECT_FALSE(create->isChecked());
  EXPECT_EQ(g_world->is_project_need_save() != 0, modified);
  EXPECT_FALSE(QApplication::activeModalWidget());
}

// Objects imported from another scene bring the sounds their events play:
// the sound list shows them afterwards.
TEST_F(HelpPanelsTest, ImportedObjectsBringTheSoundsTheirEventsPlay) {
  ASSERT_TRUE(says(helppage::section(helppage::help_page(), "sounds"),
                   "用“导入物体...”导入另一个场景的物体时，这些物体的事件所播放的声音也一起加入当前场景"));
  const std::string bell = dir.write("sounds/bell.wav", "RIFF").string();
  const std::string other = (dir.path() / "bells.lfd").string();
  {
    CBaseWorld w;
    studiotest::add_box(w, "bellbox", VEC(5, 5, 5), VEC(0, 5, 0));
    auto music = IMusic::create_music(bell);
    w.music_man.add_music(music);
    auto play = IBaseEvent::create_event(EVT_PLAY_MUSIC, music->get_id(), "");
    w.model_scene.models[0]->set_event1(play);
    ASSERT_EQ(w.save_project(other, nullptr), 1);
  }
  const auto listed = []() {
    std::vector<std::string> names;
    lftest::when_modal<CDlgTapeLib>([&names](CDlgTapeLib* d) {
      for (int i = 0; i < d->GetList()->get_item_count(); ++i)
        names.push_back(d->GetList()->get_binded_data(i)->captions.at(0));
      d->reject();
    });
    menufun::find_command(g_mainframe->GetMainMenuPopup(7), ID_SOUND_LIBRARY)->trigger();
    return names;
  };
  EXPECT_TRUE(listed().empty());

  lftest::FileDialogScript dialogs;
  dialogs.accept({other});
  menufun::find_command(main_popup(0), ID_IMPORT_OBJECTS)->trigger();
  ASSERT_EQ(g_world->model_scene.models.size(), 2u);
  EXPECT_EQ(listed(), std::vector<std::string>{"bell.wav"});
}

}  // namespace
