// What the shipped help says of the command panel's pages, the measure tool,
// the project settings, the events a run carries out and the scene's sounds
// holds in the running editor: the controls it names are the ones the user
// finds there, the menus offer what it lists, and the things it says happen
// (or do not) do so.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "editor/panels/environment/fog.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/model/modelmisc.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/panelprop/panelevents.h"
#include "editor/panels/uidesign/uipage.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/dialogs/runcfgpage.h"
#include "editor/shell/dialogs/sizedlg.h"
#include "editor/shell/dialogs/startuppage.h"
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
#include "testsupport/sounds.h"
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

// What names the parts of a page where the user reads it: its labels (but a
// lone "x" between two fields), group titles, check boxes and radio
// buttons, those that show.
std::set<std::string> captions_in(QWidget* page) {
  std::set<std::string> out;
  auto add = [&](const QString& t) {
    if (t.size() > 1) out.insert(read_as_shown(t));
  };
  for (QWidget* c : page->findChildren<QWidget*>()) {
    if (!c->isVisibleTo(page)) continue;
    if (auto* l = qobject_cast<QLabel*>(c)) add(l->text());
    if (auto* g = qobject_cast<QGroupBox*>(c)) add(g->title());
    if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) add(static_cast<QAbstractButton*>(c)->text());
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

// The two pages of 项目设置 as the help lists them: every name it quotes for
// a page is on that page, and everything the page names is in the help. The
// start-up window has no sound, and the help says so.
TEST_F(HelpPanelsTest, TheProjectSettingsPagesHoldWhatTheHelpLists) {
  const std::string preview = helppage::section(helppage::help_page(), "preview");
  const std::regex item("<li><b>([^<]*)</b>([\\s\\S]*?)</li>");
  std::map<std::string, std::string> listed;
  for (std::sregex_iterator it(preview.begin(), preview.end(), item), end; it != end; ++it)
    listed[(*it)[1]] = (*it)[2];
  ASSERT_EQ(listed.count("运行初始化参数"), 1u);
  ASSERT_EQ(listed.count("启动窗口"), 1u);
  EXPECT_TRUE(says(listed["启动窗口"], "没有声音"));

  std::map<std::string, std::set<std::string>> on_page, captions;
  bool opened = false;
  lftest::when_modal<CDlgMainSetup>([&](CDlgMainSetup* dlg) {
    opened = true;
    const std::pair<const char*, CChildDlg*> pages[] = {{"运行初始化参数", dlg->GetRunCfgPage()},
                                                         {"启动窗口", dlg->GetStartupPage()}};
    for (const auto& [tab, page] : pages) {
      on_page[tab] = texts_in(page, false);
      captions[tab] = captions_in(page);
    }
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("ctl_2")), Qt::LeftButton);  // 取 消
  });
  menufun::find_command(main_popup(9), 32851)->trigger();  // 运行 > 项目设置...
  ASSERT_TRUE(opened);

  for (const char* tab : {"运行初始化参数", "启动窗口"}) {
    SCOPED_TRACE(tab);
    const std::string& item = listed[tab];
    const std::vector<std::string> named = quoted(item);
    for (const std::string& name : named) EXPECT_TRUE(on_page[tab].count(name)) << "the page has no \"" << name << "\"";
    for (const std::string& caption : captions[tab])
      EXPECT_NE(std::find(named.begin(), named.end(), caption), named.end()) << "the help does not name \"" << caption << "\"";
    for (const std::string& text : on_page[tab])
      for (const char* sound : {"声音", "音乐", "音效"}) EXPECT_EQ(text.find(sound), std::string::npos) << text;
  }
}

// The screenshot window holds what the tools table's row names, and its
// two factors run from 1 to 4 as the row says.
TEST_F(HelpPanelsTest, TheScreenshotRowNamesTheControlsOfItsWindow) {
  const std::vector<std::string> row = row_of(helppage::section(helppage::help_page(), "menus"), "高精度抓图");
  ASSERT_EQ(row.size(), 3u);
  const std::vector<std::string> named = quoted(row[2]);
  ASSERT_FALSE(named.empty());
  EXPECT_TRUE(says(row[2], "视图的 1 到 4 倍") && says(row[2], "（1 到 4 倍）")) << row[2];
  menufun::find_command(main_popup(7), ID_EXPORT_IMAGE)->trigger();  // 工具 > 高精度抓图
  auto* dlg = g_mainframe->findChild<CDlgExportImg*>();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(lftest::wait_until([dlg]() { return dlg->isVisible(); }));
  const std::set<std::string> on_window = texts_in(dlg, false);
  for (const std::string& name : named) EXPECT_TRUE(on_window.count(name)) << "the window has no \"" << name << "\"";
  for (int id : {CDlgExportImg::IDC_AA, CDlgExportImg::IDC_SIZE}) {
    auto* factor = dlg->findChild<CSuperEdit*>(QStringLiteral("ctl_%1").arg(id));
    ASSERT_NE(factor, nullptr) << id;
    EXPECT_EQ(factor->get_min(), 1.0f) << id;
    EXPECT_EQ(factor->get_max(), 4.0f) << id;
  }
  QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("ctl_2")), Qt::LeftButton);  // 取 消
}

// The events the help says a run carries out are the ones the pages offer:
// each event it names is a row the model's, the panel's or the run
// settings' page shows, and each row shown there is named. A second click
// is offered on no page, so the help promises none.
TEST_F(HelpPanelsTest, TheEventsARunCarriesOutAreTheOnesThePagesOffer) {
  const std::string preview = helppage::section(helppage::help_page(), "preview");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(preview, m, std::regex("运行时执行的事件：</p>\\s*<ul>([\\s\\S]*?)</ul>")));
  const std::string list = m[1];
  const std::vector<std::string> named = quoted(list);
  EXPECT_EQ(helppage::help_page().find("第二次"), std::string::npos);

  // The pages as the user finds them: the model's, the panel's events and
  // the run settings' (their rows do not depend on the scene).
  CDlgModelMisc model;
  CDlgPanelProp3 panel;
  CDlgRunCfg run(g_world);
  std::set<std::string> shown, events;
  for (QWidget* page : std::initializer_list<QWidget*>{&model, &panel, &run})
    for (const std::string& t : texts_in(page, false)) {
      shown.insert(t);
      if (t.size() >= 6 && t.compare(t.size() - 6, 6, "事件") == 0) events.insert(t);
    }
  ASSERT_FALSE(events.empty());
  std::set<std::string> named_events;
  for (const std::string& name : named) {
    EXPECT_TRUE(shown.count(name)) << "no page shows \"" << name << "\"";
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, "事件") == 0) named_events.insert(name);
  }
  EXPECT_EQ(named_events, events);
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

// 工具 › 声音文件库 shows of each sound what the menu's row of the help says:
// its size, its time and where it lies.
TEST_F(HelpPanelsTest, TheSoundListShowsWhatTheHelpSaysOfEachSound) {
  const std::vector<std::string> row = row_of(helppage::help_page(), "声音文件库");
  ASSERT_EQ(row.size(), 3u);
  const std::string said = helppage::plain(row[2]);
  // 20,000 frames at 8,000 a second, 40,044 bytes.
  const std::string bell = lftest::write_wav(dir.path() / "sounds" / "bell.wav", 20000);
  const std::string other = (dir.path() / "bells.lfd").string();
  {
    CBaseWorld w;
    studiotest::add_box(w, "bellbox", VEC(5, 5, 5), VEC(0, 5, 0));
    auto music = IMusic::create_music(bell);
    w.music_man.add_music(music);
    w.model_scene.models[0]->set_event1(IBaseEvent::create_event(EVT_PLAY_MUSIC, music->get_id(), ""));
    ASSERT_EQ(w.save_project(other, nullptr), 1);
  }
  lftest::FileDialogScript dialogs;
  dialogs.accept({other});
  menufun::find_command(main_popup(0), ID_IMPORT_OBJECTS)->trigger();

  std::vector<std::string> titles, captions;
  lftest::when_modal<CDlgTapeLib>([&](CDlgTapeLib* d) {
    QAbstractItemModel* m = d->GetList()->model();
    for (int c = 0; c < m->columnCount(); ++c) titles.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
    if (d->GetList()->get_item_count() == 1) captions = d->GetList()->get_binded_data(0)->captions;
    d->reject();
  });
  menufun::find_command(main_popup(7), ID_SOUND_LIBRARY)->trigger();
  ASSERT_EQ(titles, (std::vector<std::string>{"文件", "大小", "时间", "位置"}));
  EXPECT_EQ(captions, (std::vector<std::string>{"bell.wav", "0.040 M", "2.50", (dir.path() / "sounds").string() + "/"}));
  // Each column's title stands in the help's row; the row says the time is
  // in seconds.
  for (std::size_t c = 1; c < titles.size(); ++c) EXPECT_NE(said.find(titles[c]), std::string::npos) << titles[c];
  EXPECT_NE(said.find("秒"), std::string::npos) << said;
}

}  // namespace
