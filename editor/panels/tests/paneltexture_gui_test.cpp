// The panel pages "贴图" and "导航" and the texture menu behind their
// buttons: pictures chosen for several panels, what "删除" releases, the
// external editors, every way out of the menu, the page's colour, filter,
// tiling, flips and aspect, the navigation map's edges and model, and
// every edit making closing ask to save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/ini/inifile.h"
#include "editor/panels/panelprop/panelnavi.h"
#include "editor/panels/panelprop/paneltexture.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/superedit.h"
#include "outside/lfui/uvaddresscombo.h"
#include "platform/gfx/device.h"
#include "render/device/device.h"
#include "render/texture/texfile.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "render/tests/texsupport.h"
#include "testsupport/argrecord.h"
#include "testsupport/colorpickscript.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Sets the whole text at once, so there is nothing to select first; the Return key is what makes
// the page take the value.
void type(CSuperEdit* edit, const char* text) {
  ASSERT_TRUE(edit);
  edit->setFocus();
  edit->setText(QString::fromUtf8(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

// The world of the editor with a device, its active view's work area A =
// (0, 0, 800, 600), three panels at (0.125, 0.25, 0.375, 0.5) on the active
// page, and both pages shown on their own.
class PanelPagesTest : public lftest::TempEnvTest {
 public:
  // The install path is moved to the test's own directory before the frame is made, and the old
  // one is kept for TearDown. The device needs both the shown frame as its window and the world's
  // core, so it comes after them, and the pages come last, when the world has its device and
  // panels.
  void SetUp() override {
    old_install_ = appinfo::set_install_path(dir.path().string() + "/");
    fs::create_directories(dir.path() / "SysDataE");
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 700);
    frame->show();
    world = new CWorld();
    auto* dev = new CDevice(world->core);
    ASSERT_EQ(dev->create_windowed_device(frame, gfx::FMT_D24S8, 640, 480), 1);
    world->init_3d_envment(dev);
    frame->SetWorld(world);
    view = world->layout.get(0);
    view->update_aera_for_client_size(800, 600);
    world->set_active_view(view);
    world->ui_aera_cfg.set_auto_stretch_workaera(1);
    world->set_world_state(WS_UI_EDIT);
    // The pixel sums in the aspect test hold for this work area alone, so a different one stops
    // the test here.
    ASSERT_EQ(IPanel::get_ui_aera(view), IRect(0, 0, 800, 600));
    for (const char* n : {"a", "b", "c"}) {
      // The colour is neither opaque nor white (alpha 0x40, then 0x10, 0x20, 0x30), so a test can
      // tell whether an edit has replaced it.
      auto p = IPanel::create_panel(world, FRect(0.125f, 0.25f, 0.375f, 0.5f), 0x40102030u, nullptr);
      p->set_name(n);
      world->ui_scene.get_active_stage()->panels.push_back(p);
      panels.push_back(p);
    }
    tex_page = std::make_unique<CDlgPanelProp2>();
    tex_page->init_3d_envment_once(world);
    tex_page->show();
    navi_page = std::make_unique<CDlgPanelNavi>();
    navi_page->init_3d_envment_once(world);
    navi_page->show();
    picture = dir.write("pics/wide.bmp", texsupport::bmp_bytes(64, 32, 0x996633)).string();
    arrow = dir.write("pics/arrow.bmp", texsupport::bmp_bytes(8, 8, 0xFF0000)).string();
  }
  // The order counts: the menu handler captures the fixture and goes first, then the pages that
  // point to the world, then the panel references, and after that the world and the frame.
  void TearDown() override {
    menufun::set_menu_exec_handler({});
    tex_page.reset();
    navi_page.reset();
    panels.clear();
    // A test that closed the frame itself has already ended the world, and g_world is null then.
    // Otherwise the selection lets go of its items before the frame closes down.
    if (g_world) {
      g_world->selection.free(1);
      frame->CloseDown();
    }
    delete frame;
    appinfo::set_install_path(old_install_);
  }

  // The selection as the designer makes it; the pages show it.
  void select(const std::vector<IPanel*>& items) {
    std::vector<IVisItem*> list(items.begin(), items.end());
    world->selection.set_by_list(list, 1);
    // The two pages are not part of the frame here, so they are refreshed by hand. The last panel
    // in the list is the one whose values they show.
    tex_page->update_ui(2);
    navi_page->update_ui(2);
  }
  void select_all() { select({panels[0], panels[1], panels[2]}); }
  // A texture handle of the world naming the file.
  CMyComPtr<ITexture> texture(const std::string& file) {
    auto t = ITexture::create_empty(world->get_core(), 1);
    // A file that does not exist still leaves its name in the handle; the test of the missing
    // animated texture depends on that.
    t->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    return t;
  }
  // Looks in the given page alone, by the object name "ctl_" plus the number, and gives null for
  // an absent name or another widget type.
  template <class T>
  T* ctl(QWidget* page, int id) const {
    return page->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
  }
  // The next menu answers with the command; records whether the button
  // looked pressed while it was open.
  void choose(int command, CButtonST* button) {
    menufun::set_menu_exec_handler([this, command, button](QMenu*, const QPoint&) {
      // The handler runs in place of the menu, which is the one moment when the button must look
      // pressed; by the time the click returns it has to be released again.
      pressed_while_open = button->isChecked();
      return command;
    });
  }
  // A click as the user makes it: Qt checks the push-like button first.
  static void click(CButtonST* b) { QTest::mouseClick(b, Qt::LeftButton); }
  CButtonST* picture_button() { return ctl<CButtonST>(tex_page.get(), 1149); }
  CButtonST* arrow_button() { return ctl<CButtonST>(navi_page.get(), 3631); }
  void mark_saved() {
    // Textures and selections made during set-up may have marked more than the user interface
    // scene, so the flags of the other four scenes are cleared too.
    world->ui_scene.clear_modify_flag();
    for (CBaseScene* s : std::vector<CBaseScene*>{&world->model_scene, &world->skybox_scene, &world->env_scene,
                                                  &world->collide_scene})
      s->clear_modify_flag();
  }

  CMainFrame* frame = nullptr;
  CWorld* world = nullptr;
  CVport* view = nullptr;
  // The fixture's own references to the panels. They have to be dropped before the world ends,
  // which TearDown and the closing test both do.
  std::vector<CMyComPtr<IPanel>> panels;
  std::unique_ptr<CDlgPanelProp2> tex_page;
  std::unique_ptr<CDlgPanelNavi> navi_page;
  std::string picture, arrow;
  bool pressed_while_open = false;

 private:
  std::string old_install_;
};

// ---- the texture menu ----

TEST_F(PanelPagesTest, PictureChosenForThreePanelsGivesEachItsOwnHandleAndWhiteColour) {
  select_all();
  lftest::FileDialogScript files;
  files.accept({picture});
  // The menu's answer has to be in place before the click, since the click runs the menu and the
  // command to their end before it returns.
  choose(ID_IMG_PICK_FILE, picture_button());
  click(picture_button());
  EXPECT_TRUE(pressed_while_open);
  EXPECT_FALSE(picture_button()->isChecked());
  std::vector<ITexture*> handles;
  for (IPanel* p : panels) {
    ASSERT_EQ(p->get_tex()->get_tex_filename(), picture) << p->get_name();
    EXPECT_TRUE(p->get_tex()->can_render(0));
    // The handles are separate, as checked pairwise below, but share one loaded file, so the same
    // picture is not held three times.
    EXPECT_EQ(p->get_tex()->get_tex_file(), panels[0]->get_tex()->get_tex_file());
    // The panel's old colour 0x40102030 would tint the new picture and make it translucent, so a
    // successful choice resets it to opaque white.
    EXPECT_EQ(p->panel_color, 0xFFFFFFFFu);
    EXPECT_TRUE(p->get_navi_tex()->get_tex_filename().empty()) << "the arrow is another texture";
    handles.push_back(p->get_tex());
  }
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_NE(handles[1], handles[2]);
  EXPECT_NE(handles[0], handles[2]);
  EXPECT_EQ(picture_button()->text().toStdString(), "wide.bmp");
  EXPECT_EQ(world->is_project_need_save(), 1);
}

TEST_F(PanelPagesTest, PictureThatCannotBeDrawnLeavesEveryPanelAndSaysSoOnce) {
  const std::string broken = dir.write("pics/broken.bmp", "not a picture").string();
  for (const auto& p : panels) p->set_tex(texture(arrow));
  std::vector<ITexture*> before;
  // The addresses are kept to show that each panel still has the very same handle afterwards, not
  // a new one naming the old file.
  for (const auto& p : panels) before.push_back(p->get_tex());
  select_all();
  mark_saved();
  lftest::MessageBoxRecorder boxes;
  lftest::FileDialogScript files;
  // The file exists but its content is text, so the failure comes from reading the picture and not
  // from a missing file.
  files.accept({broken});
  choose(ID_IMG_PICK_FILE, picture_button());
  click(picture_button());
  // Once, naming the file and why.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"贴图加载失败!\n无法使用图片 " + broken +
                                                    ":\n不是本程序能读取的图片 (能读取的是 BMP, JPEG, PNG, TGA, DDS "
                                                    "图片和 ATX 动画贴图)"});
  for (std::size_t i = 0; i < panels.size(); ++i) {
    EXPECT_EQ(panels[i]->get_tex(), before[i]);
    EXPECT_EQ(panels[i]->get_tex()->get_tex_filename(), arrow);
    // The reset to white belongs to a successful choice; after a failed one the colour must be the
    // old one as well.
    EXPECT_EQ(panels[i]->panel_color, 0x40102030u);
  }
  EXPECT_FALSE(picture_button()->isChecked());
  EXPECT_EQ(world->is_project_need_save(), 0);
}

TEST_F(PanelPagesTest, DeleteReleasesOnlyTheTextureOfItsOwnButton) {
  struct Case {
    const char* what;
    std::function<CButtonST*()> button;
    bool picture_left, arrow_left;
  };
  const Case cases[] = {
      {"the arrow button", [this] { return arrow_button(); }, true, false},
      {"the picture button", [this] { return picture_button(); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every panel gets both textures again in each round, because the round before has released
    // one of them on two panels.
    for (const auto& p : panels) {
      p->set_tex(texture(picture));
      p->set_navi_tex(texture(arrow));
    }
    // Two of the three are selected: the third keeps both.
    select({panels[0], panels[1]});
    choose(ID_IMG_DELETE, c.button());
    click(c.button());
    for (int i = 0; i < 2; ++i) {
      // Releasing leaves a handle in place with an empty file name, so get_tex() can still be
      // followed after the delete.
      EXPECT_EQ(panels[i]->get_tex()->get_tex_filename(), c.picture_left ? picture : "");
      EXPECT_EQ(panels[i]->get_navi_tex()->get_tex_filename(), c.arrow_left ? arrow : "");
    }
    EXPECT_EQ(panels[2]->get_tex()->get_tex_filename(), picture);
    EXPECT_EQ(panels[2]->get_navi_tex()->get_tex_filename(), arrow);
    EXPECT_FALSE(c.button()->isChecked());
  }
}

TEST_F(PanelPagesTest, ExternalEditorGetsTheButtonsFileAsItsOneArgument) {
  // A name with blanks and shell characters arrives as one argument.
  const std::string odd = dir.write("my pics/a \"b\"; c $(touch pwned).bmp", texsupport::bmp_bytes(8, 8, 0x00FF00))
                              .string();
  // The menu numbers the listed editors upwards from ID_IMG_EDITOR_FIRST, so + 1 below means the
  // second entry, the recorder. The first entry names a program that is not there, so an index off
  // by one would leave nothing recorded.
  ASSERT_EQ(inifile::save_str_list_to_ini(appinfo::get_preset_ini(), "img_editors",
                                          {"/nowhere/first editor", lftest::arg_recorder_path()}),
            1);
  for (const auto& p : panels) {
    p->set_tex(texture(odd));
    p->set_navi_tex(texture(arrow));
  }
  select_all();
  // Has to exist before the first click, since it collects what the started program was given.
  lftest::ArgRecording record(dir.path() / "args.txt");
  struct Case {
    const char* what;
    std::function<CButtonST*()> button;
    std::string file;
  };
  const Case cases[] = {
      {"picture", [this] { return picture_button(); }, odd},
      {"arrow", [this] { return arrow_button(); }, arrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    choose(ID_IMG_EDITOR_FIRST + 1, c.button());
    click(c.button());
    bool started = false;
    // The program must get exactly one argument, equal to the full path. Splitting at blanks would
    // give several, and handling of the quotes would alter the text.
    EXPECT_EQ(record.next(&started), std::vector<std::string>{c.file});
    EXPECT_TRUE(started);
    EXPECT_FALSE(c.button()->isChecked());
  }
  // Had the name gone through a shell, the touch in it would have run and left a file beside the
  // picture or in the current directory.
  EXPECT_FALSE(fs::exists(dir.path() / "my pics" / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(PanelPagesTest, EveryWayOutOfTheMenuReleasesTheButton) {
  for (const auto& p : panels) p->set_tex(texture(picture));
  lftest::MessageBoxRecorder boxes;
  // No panel: released at once, no menu.
  select({});
  bool popped = false;
  // The answer 0 stands for nothing chosen; the flag tells whether the menu was asked for at all,
  // which must not happen without a panel.
  menufun::set_menu_exec_handler([&](QMenu*, const QPoint&) {
    popped = true;
    return 0;
  });
  click(picture_button());
  EXPECT_FALSE(popped);
  EXPECT_FALSE(picture_button()->isChecked());

  // Escape on the real menu: nothing chosen, nothing changed.
  select_all();
  mark_saved();
  // Without a handler the real menu opens and keeps the click from returning until it is closed.
  menufun::set_menu_exec_handler({});
  bool escaped = false;
  // Queued before the click, so it fires inside the menu's own event loop. There it notes the
  // state of the button and sends Escape; without it the test would hang in the open menu.
  QTimer::singleShot(0, [&] {
    if (QWidget* menu = QApplication::activePopupWidget()) {
      escaped = picture_button()->isChecked();
      QTest::keyClick(menu, Qt::Key_Escape);
    }
  });
  click(picture_button());
  EXPECT_TRUE(escaped) << "the menu was open with the button pressed";
  EXPECT_FALSE(picture_button()->isChecked());
  for (const auto& p : panels) EXPECT_EQ(p->get_tex()->get_tex_filename(), picture);
  EXPECT_EQ(world->is_project_need_save(), 0);

  // A cancelled file choice, and the commands with nothing to do here.
  lftest::FileDialogScript files;
  files.cancel();
  // The file choice is cancelled, and this test has set up no external editor, so the first editor
  // command has nothing to start. None of the four commands may change a texture, open a message
  // box or mark the project as changed.
  for (int command : {int(ID_IMG_PICK_FILE), int(ID_IMG_COPY), int(ID_IMG_PASTE), int(ID_IMG_EDITOR_FIRST)}) {
    choose(command, picture_button());
    click(picture_button());
    EXPECT_TRUE(pressed_while_open) << command;
    EXPECT_FALSE(picture_button()->isChecked()) << command;
  }
  for (const auto& p : panels) EXPECT_EQ(p->get_tex()->get_tex_filename(), picture);
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_EQ(world->is_project_need_save(), 0);
}

TEST_F(PanelPagesTest, MissingAnimatedTextureIsNamed) {
  const std::string gone = (dir.path() / "pics" / "gone.atx").string();
  // Set on the third panel, the last one selected, since the menu command works on the texture of
  // the panel shown.
  panels[2]->set_tex(texture(gone));
  ASSERT_EQ(panels[2]->get_tex()->get_tex_filename(), gone);
  select_all();
  lftest::MessageBoxRecorder boxes;
  choose(ID_IMG_EDIT_ATX, picture_button());
  click(picture_button());
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{gone + ", File Not Exist!"});
  EXPECT_FALSE(picture_button()->isChecked());
}

// ---- the texture page ----

TEST_F(PanelPagesTest, PickedColourIsStoredOpaqueOnEverySelectedPanel) {
  // A fully transparent white, so that the check below proves that the stored alpha becomes 0xFF
  // whatever it was before.
  panels[1]->panel_color = 0x00FFFFFFu;
  select_all();
  lftest::ColorPickScript picker;
  // Cancelled first: the button opens the picker, but all colours must stay as they were.
  picker.cancel();
  ctl<CColorBtn>(tex_page.get(), 1148)->click();
  EXPECT_EQ(panels[0]->panel_color, 0x40102030u);
  EXPECT_EQ(panels[1]->panel_color, 0x00FFFFFFu);
  picker.choose(lfui::rgb(10, 20, 30));
  ctl<CColorBtn>(tex_page.get(), 1148)->click();
  // 10, 20, 30 are 0x0A, 0x14, 0x1E, stored below an alpha of 0xFF.
  for (const auto& p : panels) EXPECT_EQ(p->panel_color, 0xFF0A141Eu) << p->get_name();
  const auto shown = ctl<CColorBtn>(tex_page.get(), 1148)->get_color();
  EXPECT_FLOAT_EQ(shown[0], 10 / 255.0f);
  EXPECT_FLOAT_EQ(shown[3], 1.0f);
}

TEST_F(PanelPagesTest, FilterTilingAndAddressGoToEverySelectedPanel) {
  // Just the first panel gets a file, so the loop over all three also shows that the filter is
  // stored on a handle without a picture.
  panels[0]->set_tex(texture(picture));
  select_all();
  auto* filter = ctl<QComboBox>(tex_page.get(), 3433);
  filter->setCurrentIndex(1);  // "线性"
  // Setting the index from code does not raise activated(), so the user's choice is completed by
  // hand.
  emit filter->activated(1);
  for (const auto& p : panels)
    EXPECT_EQ(p->get_tex()->get_filter_type(), TEX_FILTER_LINEAR) << "also without a file: " << p->get_name();
  type(ctl<CSuperEdit>(tex_page.get(), 1167), "2.5");
  type(ctl<CSuperEdit>(tex_page.get(), 1168), "3");
  for (const auto& p : panels) {
    EXPECT_FLOAT_EQ(p->tile_u, 2.5f);
    EXPECT_FLOAT_EQ(p->tile_v, 3.0f);
  }
  auto* address = ctl<CUvAddressCombo>(tex_page.get(), 3434);
  ASSERT_TRUE(address->set_cur_value(3));
  // This combo reports a choice through a signal of its own that carries the combo and the index,
  // so that one is emitted here.
  emit address->sel_changed(address, address->currentIndex());
  for (const auto& p : panels) EXPECT_EQ(p->uv_address, 3);
}

TEST_F(PanelPagesTest, FlipSurvivesSaveAndReopen) {
  select({panels[0], panels[1]});
  ctl<CButtonST>(tex_page.get(), 3479)->click();
  ctl<CButtonST>(tex_page.get(), 3480)->click();
  // The two flips end up combined in one value. The test does not fix that value; it asks that it
  // is not zero, that both selected panels agree on it and that it comes back from the file.
  const int flipped = panels[0]->get_uv_transf();
  EXPECT_NE(flipped, 0);
  EXPECT_EQ(panels[1]->get_uv_transf(), flipped);
  EXPECT_EQ(panels[2]->get_uv_transf(), 0);
  const std::string path = (dir.path() / "flip.lfd").string();
  ASSERT_EQ(world->save_project(path, nullptr), 1);
  // A fresh world, so the values compared can come from the saved file alone and not from the
  // panels still in memory.
  CBaseWorld back;
  ASSERT_EQ(back.open_project(path), 1);
  const auto& again = back.ui_scene.get_active_stage()->panels;
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0]->get_uv_transf(), flipped);
  EXPECT_EQ(again[1]->get_uv_transf(), flipped);
  EXPECT_EQ(again[2]->get_uv_transf(), 0);
}

TEST_F(PanelPagesTest, AspectFollowsThePictureAndLeavesOthersAndSystemPanels) {
  CUiStage* page = world->ui_scene.get_active_stage();
  IPanel* area = page->get_3d_aera_panel();
  // The 3D area gets the same rectangle and picture as the first panel, so its kind is the one
  // reason for it to keep its shape.
  area->set_frt(FRect(0.125f, 0.25f, 0.375f, 0.5f));
  area->set_tex(texture(picture));
  panels[0]->set_tex(texture(picture));  // 64 x 32: 200 pixels wide gives 100 high
  select({area, panels[1], panels[0]});
  ctl<QPushButton>(tex_page.get(), 1174)->click();
  const FRect got = panels[0]->get_frt();
  EXPECT_FLOAT_EQ(got.left, 0.125f);
  EXPECT_FLOAT_EQ(got.right, 0.375f);
  // The width stays at 0.25 * 800 = 200 pixels. At 64 x 32 the height becomes 200 * 32 / 64 = 100
  // pixels, counted down from the unchanged top, so the bottom is 0.25 + 100 / 600.
  EXPECT_FLOAT_EQ(got.bottom, 0.25f + 100.0f / 600.0f);
  const FRect without = panels[1]->get_frt();
  EXPECT_FLOAT_EQ(without.bottom, 0.5f) << "no picture: the rectangle stays";
  EXPECT_FLOAT_EQ(area->get_frt().bottom, 0.5f) << "the 3D area keeps its shape";
}

TEST_F(PanelPagesTest, ControlsFollowThePanelAndItsKind) {
  select({});
  tex_page->update_ui(1);
  // With nothing selected the caption is "None"; a selected panel without a picture reads "无", as
  // checked further down.
  EXPECT_EQ(picture_button()->text(), "None");
  for (int id : {1149, 1148, 1174, 1167, 1168, 3433})
    EXPECT_FALSE(ctl<QWidget>(tex_page.get(), id)->isEnabled()) << id;
  // The address combo and the flip buttons stay enabled without a selection, so their handlers
  // have to cope with an empty one.
  for (int id : {3434, 3479, 3480, 3481, 3482}) EXPECT_TRUE(ctl<QWidget>(tex_page.get(), id)->isEnabled()) << id;
  EXPECT_TRUE(ctl<QWidget>(tex_page.get(), 3479)->isVisible());
  EXPECT_FALSE(ctl<QWidget>(tex_page.get(), 3481)->isVisible());
  // The flips with nothing selected act on nothing.
  ctl<CButtonST>(tex_page.get(), 3479)->click();
  for (const auto& p : panels) EXPECT_EQ(p->get_uv_transf(), 0);

  select({panels[0]});
  EXPECT_EQ(picture_button()->text().toStdString(), "无");
  EXPECT_TRUE(ctl<QWidget>(tex_page.get(), 1174)->isEnabled());
  select({world->ui_scene.get_active_stage()->get_work_panel()});
  // The work panel cannot be fitted to a picture, but its colour can still be picked.
  EXPECT_FALSE(ctl<QWidget>(tex_page.get(), 1174)->isEnabled());
  EXPECT_TRUE(ctl<QWidget>(tex_page.get(), 1148)->isEnabled());
}

// ---- the navigation page ----

TEST_F(PanelPagesTest, EdgeValuesAreStoredUnroundedOnTheLastPanel) {
  panels[2]->set_navi_tex(texture(arrow));
  select_all();
  EXPECT_EQ(arrow_button()->text().toStdString(), "arrow.bmp");
  auto* left = ctl<CSuperEdit>(navi_page.get(), 3628);
  type(left, "12.3456");
  // The value is stored as typed, without being cut to a pixel as on the position page. Only the
  // display is rounded, to three decimals: 12.346.
  EXPECT_EQ(panels[2]->navi_left, 12.3456f);
  EXPECT_EQ(left->text().toStdString(), "12.346");
  EXPECT_EQ(panels[0]->navi_left, 0.0f) << "only the last selected panel";
  struct Edge {
    int id;
    float IPanel::*field;
  };
  const Edge edges[] = {{3630, &IPanel::navi_top}, {3627, &IPanel::navi_bottom}, {3629, &IPanel::navi_right}};
  for (const Edge& e : edges) {
    type(ctl<CSuperEdit>(navi_page.get(), e.id), "-250.5");
    // -250.5 has an exact float form, so the plain comparison holds; the pointer to member names
    // the field that each edit must reach.
    EXPECT_EQ(panels[2].get()->*e.field, -250.5f) << e.id;
  }
  select({panels[0]});
  EXPECT_EQ(arrow_button()->text().toStdString(), "无");
}

TEST_F(PanelPagesTest, NavigationModelIsBuiltAndCleared) {
  select({panels[0]});
  auto* box = ctl<QCheckBox>(navi_page.get(), 3626);
  // The box is hidden, yet click() still works, as Qt refuses it for a disabled button and not for
  // a hidden one.
  EXPECT_FALSE(box->isVisible());
  box->click();
  EXPECT_FALSE(panels[0]->navi_model.is_zero());
  box->click();
  EXPECT_TRUE(panels[0]->navi_model.is_zero());
}

// ---- every edit asks to save ----

struct SaveCase {
  const char* what;
  // Gets the fixture itself, because the edit has to find its controls on the pages that SetUp
  // made.
  std::function<void(PanelPagesTest&)> edit;
};

const std::vector<SaveCase>& save_cases() {
  static const std::vector<SaveCase> all = {
      {"texture: colour",
       [](PanelPagesTest& t) {
         // Must stay alive through the click, which opens the picker and takes its answer before
         // returning.
         lftest::ColorPickScript picker;
         picker.choose(lfui::rgb(1, 2, 3));
         t.ctl<CColorBtn>(t.tex_page.get(), 1148)->click();
       }},
      {"texture: tiling", [](PanelPagesTest& t) { type(t.ctl<CSuperEdit>(t.tex_page.get(), 1168), "4"); }},
      {"texture: filter",
       [](PanelPagesTest& t) {
         auto* filter = t.ctl<QComboBox>(t.tex_page.get(), 3433);
         filter->setCurrentIndex(0);
         emit filter->activated(0);
       }},
      {"texture: flip", [](PanelPagesTest& t) { t.ctl<CButtonST>(t.tex_page.get(), 3480)->click(); }},
      {"texture: aspect", [](PanelPagesTest& t) { t.ctl<QPushButton>(t.tex_page.get(), 1174)->click(); }},
      {"texture: picture released",
       [](PanelPagesTest& t) {
         t.choose(ID_IMG_DELETE, t.picture_button());
         PanelPagesTest::click(t.picture_button());
       }},
      {"navigation: edge", [](PanelPagesTest& t) { type(t.ctl<CSuperEdit>(t.navi_page.get(), 3629), "77"); }},
      {"navigation: model", [](PanelPagesTest& t) { t.ctl<QCheckBox>(t.navi_page.get(), 3626)->click(); }},
  };
  return all;
}

// The parameter is an index into save_cases().
class PanelSaveQuestion : public PanelPagesTest, public testing::WithParamInterface<int> {};

TEST_P(PanelSaveQuestion, AnEditMakesClosingAskToSave) {
  const SaveCase& c = save_cases()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(c.what);
  // The aspect and delete edits need a panel with a picture in order to change anything. The
  // project is marked as saved after this, so the question at closing comes from the edit.
  panels[0]->set_tex(texture(picture));
  select({panels[0], panels[1]});
  mark_saved();
  ASSERT_EQ(world->is_project_need_save(), 0);
  c.edit(*this);
  // The fixture's references are given up before closing, because the frame ends the world that
  // the panels belong to.
  panels.clear();
  lftest::MessageBoxRecorder boxes;
  boxes.answer(platform::ui::Answer::No);
  frame->close();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
  // The closing has ended the world, so TearDown skips its own closing step and just deletes the
  // frame.
  EXPECT_EQ(g_world, nullptr);
}

// The bound has to match the eight entries of save_cases(); an entry added there runs once this
// number is raised too.
INSTANTIATE_TEST_SUITE_P(Edits, PanelSaveQuestion, testing::Range(0, 8));

}  // namespace
