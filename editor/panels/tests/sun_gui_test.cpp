// The sun page and editor: Cancel restores the scene's sun, a new sun
// cannot end with OK, the preview's size follows the viewer, flares move
// and go, and the page's edits follow whether the scene has a sun.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/pak/pakfile.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/environment/sunviewer.h"
#include "editor/panels/tests/acceptoffer.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/strinput.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/superedit.h"
#include "platform/gfx/device.h"
#include "render/device/device.h"
#include "render/texture/texfile.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a frame, a world with a 3D device and three small flare pictures. Tests either
// build a CDlgSunEdit and call its methods directly, or let the page open one modally and act on
// it through drive_editor. flare_files then shows what the sun holds.
class SunTest : public FrameTest {
 protected:
  void SetUp() override {
    install_in_test_folder();
    // Set before the frame and the device exist, so both are created under this mode. The windowed
    // device below asks for the same 800 x 600.
    gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8});
    ASSERT_TRUE(open_frame());
    world = new CWorld();
    auto* device = new CDevice(world->core);
    ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, 800, 600), 1);
    // The world gets its device before the frame, and with it the page, is given the world.
    world->init_3d_envment(device);
    frame->SetWorld(world);
    // The page comes from a global pointer, so the check on its world makes sure that it belongs
    // to this test's frame.
    page = g_sun_panel;
    ASSERT_TRUE(page);
    ASSERT_EQ(page->get_world(), world);
    for (int i = 0; i < 3; ++i) {
      QImage img(16, 16, QImage::Format_RGB32);
      img.fill(QColor::fromHsv(i * 100, 255, 255));
      const std::string p = (dir.path() / ("flare" + std::to_string(i) + ".png")).string();
      ASSERT_TRUE(img.save(QString::fromStdString(p)));
      pictures.push_back(p);
    }
  }
  // The frame is closed while the display mode override still holds. The override is not part of
  // the fixture and would carry over into later tests if it were not reset.
  void TearDown() override {
    close_frame();
    gfx::set_display_mode_override(std::nullopt);
    FrameTest::TearDown();
  }
  // Runs `inside` on the sun editor once it is up, then ends it with `ok`.
  void drive_editor(std::function<void(CDlgSunEdit*)> inside, bool ok) {
    QTimer::singleShot(0, [inside, ok]() {
      auto* dlg = qobject_cast<CDlgSunEdit*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dlg);
      inside(dlg);
      ok ? dlg->accept() : dlg->reject();
    });
  }
  // Gives file names without folders, in list order, so one comparison covers which flares there
  // are and how they are ordered.
  std::vector<std::string> flare_files(ISunObj* sun) const {
    std::vector<std::string> out;
    for (const CFlare& f : sun->get_flares()) out.push_back(fs::path(f.tex->get_tex_filename()).filename().string());
    return out;
  }
  // The search starts at the page. The editor has a ctl_3429 of its own, a push button, which is
  // not the field found here.
  CSuperEdit* edit(int id) const { return page->findChild<CSuperEdit*>(QStringLiteral("ctl_%1").arg(id)); }

  CDlgSunObj* page = nullptr;
  std::vector<std::string> pictures;
};

TEST_F(SunTest, CancelOnTheScenesSunUndoesItsChanges) {
  CMyComPtr<ISunObj> sun = ISunObj::create_empty(world);
  world->env_scene.set_sun_obj(sun);
  {
    // This editor is neither accepted nor rejected, and its flare stays in the sun. That gives the
    // scene's sun one flare for Cancel to return to.
    CDlgSunEdit setup(world, 1, sun);
    setup.OnInitDialog();
    setup.AddFlareFile(pictures[0]);
  }
  // Cleared so that the flag read later speaks only of the editor runs below.
  world->env_scene.clear_modify_flag();
  drive_editor([&](CDlgSunEdit* dlg) {
    dlg->AddFlareFile(pictures[1]);
    dlg->AddFlareFile(pictures[2]);
    // The scene's sun changes at once.
    EXPECT_EQ(world->env_scene.get_sun_obj()->get_flares().size(), 3u);
  }, false);
  page->OnEditCurrentSun();
  // Cancel puts the old content back into the same object and does not swap in another, so
  // pointers to the scene's sun stay good.
  EXPECT_EQ(world->env_scene.get_sun_obj(), sun.get());
  EXPECT_EQ(flare_files(sun), std::vector<std::string>{"flare0.png"});
  EXPECT_EQ(world->env_scene.get_modify_flag(), 0);

  // The counterpart with OK: the change stays and the scene counts as modified. The result has two
  // flares, so nothing of the cancelled run came back.
  drive_editor([&](CDlgSunEdit* dlg) { dlg->AddFlareFile(pictures[1]); }, true);
  page->OnEditCurrentSun();
  EXPECT_EQ(flare_files(sun), (std::vector<std::string>{"flare0.png", "flare1.png"}));
  EXPECT_NE(world->env_scene.get_modify_flag(), 0);
}

TEST_F(SunTest, EditingWithoutASunLeavesAnEmptyOneAfterCancel) {
  ASSERT_EQ(world->env_scene.get_sun_obj(), nullptr);
  drive_editor([&](CDlgSunEdit* dlg) { dlg->AddFlareFile(pictures[0]); }, false);
  page->OnEditCurrentSun();
  // The sun made for the editing stays in the scene. Cancel takes back the flare but does not
  // return the scene to having no sun.
  ASSERT_NE(world->env_scene.get_sun_obj(), nullptr);
  EXPECT_TRUE(world->env_scene.get_sun_obj()->get_flares().empty());
}

TEST_F(SunTest, ANewSunCannotEndWithOk) {
  // Starts as true, so the check below passes only if the editor came up and its button was found
  // disabled.
  bool ok_enabled = true;
  drive_editor([&](CDlgSunEdit* dlg) {
    ok_enabled = dlg->findChild<QPushButton*>(QStringLiteral("ctl_1"))->isEnabled();
  }, false);
  page->OnNewSun();
  EXPECT_FALSE(ok_enabled);
  // Unlike editing without a sun, starting a new one and cancelling leaves the scene with none.
  EXPECT_EQ(world->env_scene.get_sun_obj(), nullptr);
}

TEST_F(SunTest, ThePreviewIsSeventySixWideInTheViewersProportion) {
  CMyComPtr<ISunObj> sun = ISunObj::create_empty(world);
  CDlgSunEdit dlg(world, 0, sun);
  dlg.OnInitDialog();
  dlg.SetSunTextureFile(pictures[0]);
  struct Case {
    int w, h;
    bool written;
    QSize size;
  };
  // The height is 76 * h / w, rounded down but at least 1: 200 x 150 gives 57, 400 x 20 gives 3.8
  // and so 3, 800 x 4 gives 0.38 and so 1. A width of 0 has no proportion, and no file is written.
  const Case cases[] = {{200, 150, true, {76, 57}}, {400, 20, true, {76, 3}}, {800, 4, true, {76, 1}},
                        {0, 0, false, {}},          {0, 150, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    dlg.viewer()->update_aera_for_client_size(c.w, c.h);
    const std::string file = (dir.path() / "preview.jpg").string();
    // Removes the previous round's picture, so that its presence below says something about this
    // round.
    fs::remove(file);
    EXPECT_EQ(dlg.write_preview(file), c.written ? 1 : 0);
    EXPECT_EQ(fs::exists(file), c.written);
    if (c.written) {
      EXPECT_EQ(QImage(QString::fromStdString(file)).size(), c.size);
    }
  }

  // A save with an empty viewer stores the preset without a preview.
  dlg.viewer()->update_aera_for_client_size(0, 0);
  AcceptOffer names;
  // The preview is optional for a sun: the preset is saved and its path returned even though no
  // picture could be made.
  const std::string preset = dlg.SaveSunFile();
  ASSERT_EQ(preset, dir.path().string() + "/SysDataE/sun/Sun00.sun");
  EXPECT_TRUE(fs::exists(preset));
  EXPECT_FALSE(fs::exists(ISunObj::get_preview_img_file(preset)));
}

// A style keeps a copy of every picture it names, also of one that did not
// load when it was saved: it never points at files outside its folder.
TEST_F(SunTest, AStyleCopiesEveryPictureLoadedOrNot) {
  const std::string broken = dir.write("broken.png", "not a picture").string();
  CMyComPtr<ISunObj> sun = ISunObj::create_empty(world);
  CDlgSunEdit dlg(world, 0, sun);
  dlg.OnInitDialog();
  dlg.AddFlareFile(pictures[0]);
  dlg.AddFlareFile(broken);
  // An unreadable picture still becomes a flare. Its texture keeps the file name, which is what
  // lets the save copy the file.
  ASSERT_EQ(sun->get_flares().size(), 2u);
  ASSERT_FALSE(sun->get_flares().back().tex->get_tex_file()->is_loaded());
  AcceptOffer names;
  const std::string preset = dlg.SaveSunFile();
  ASSERT_FALSE(preset.empty());
  const std::string folder = appinfo::get_lfd_texture_path(preset);
  EXPECT_TRUE(fs::exists(folder + "flare0.png"));
  // The content is no picture at all, so the copy must be made from the file's bytes and not from
  // a loaded image.
  EXPECT_EQ(lftest::TempDir::read(folder + "broken.png"), "not a picture");

  // Applied after the outside pictures are gone, the style still names
  // files of its own folder (read from a working copy of it).
  fs::remove(broken);
  fs::remove(pictures[0]);
  // The list is filled again first, then the only style is selected, because LoadSunFile works on
  // the selection.
  page->FillSunList();
  page->list()->select_item(0, 0);
  page->LoadSunFile();
  ISunObj* applied = world->env_scene.get_sun_obj();
  ASSERT_TRUE(applied);
  for (const CFlare& f : applied->get_flares()) {
    const std::string used = f.tex->get_tex_filename();
    // The folder in use may differ from the style's own, so files are matched by name and compared
    // by content.
    EXPECT_EQ(lftest::TempDir::read(used), lftest::TempDir::read(folder + fs::path(used).filename().string())) << used;
  }
}

TEST_F(SunTest, FlaresMoveWithinTheListAndDeletingClearsTheSelection) {
  CMyComPtr<ISunObj> sun = ISunObj::create_empty(world);
  CDlgSunEdit dlg(world, 0, sun);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("ctl_3429"))->text(), QStringLiteral("None"));
  EXPECT_FALSE(dlg.findChild<QWidget*>(QStringLiteral("ctl_1149"))->isEnabled());
  EXPECT_FALSE(dlg.findChild<QWidget*>(QStringLiteral("ctl_3421"))->isEnabled());
  for (const std::string& p : pictures) dlg.AddFlareFile(p);
  // Marks flare0 with a value besides its picture, to show that a move takes the whole flare
  // along.
  sun->get_flares().front().extra = 7.0f;
  auto* list = dlg.findChild<QTreeWidget*>(QStringLiteral("ctl_3227"));
  ASSERT_TRUE(list);
  // Clears first, so that exactly one row is selected whatever the moves before have left.
  auto select = [&](int row) {
    list->clearSelection();
    list->topLevelItem(row)->setSelected(true);
  };
  select(0);
  // The first flare cannot go up: the order stays as it is and does not wrap round to the end.
  dlg.OnFlareUp();
  EXPECT_EQ(flare_files(sun), (std::vector<std::string>{"flare0.png", "flare1.png", "flare2.png"}));
  dlg.OnFlareDown();
  EXPECT_EQ(flare_files(sun), (std::vector<std::string>{"flare1.png", "flare0.png", "flare2.png"}));
  EXPECT_EQ(std::next(sun->get_flares().begin())->extra, 7.0f);
  // The selection follows the moved flare to row 1. GetSelFlare gives the address of the element
  // in the sun's own list, not of a copy.
  EXPECT_EQ(dlg.GetSelFlare(), &*std::next(sun->get_flares().begin()));
  // The same limit at the other end: row 2 is the last, so moving down changes nothing.
  select(2);
  dlg.OnFlareDown();
  EXPECT_EQ(flare_files(sun), (std::vector<std::string>{"flare1.png", "flare0.png", "flare2.png"}));

  // Row 2 is still selected, so flare2 goes. No neighbour is selected in its place, which is why
  // GetSelFlare gives null and the flare's controls are off.
  dlg.OnDelFlare();
  EXPECT_EQ(flare_files(sun), (std::vector<std::string>{"flare1.png", "flare0.png"}));
  EXPECT_EQ(dlg.GetSelFlare(), nullptr);
  for (int id : {3425, 3426, 3427, 1148, 3419, 3420})
    EXPECT_FALSE(dlg.findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id))->isEnabled()) << id;
}

TEST_F(SunTest, HeightAndDirectionNeedASunAndSurviveAnApply) {
  page->update_ui(1);
  EXPECT_FALSE(edit(3428)->isEnabled());
  EXPECT_FALSE(edit(3429)->isEnabled());

  // A stored style to apply.
  CMyComPtr<ISunObj> style = ISunObj::create_empty(world);
  std::string preset;
  {
    CDlgSunEdit dlg(world, 0, style);
    dlg.OnInitDialog();
    dlg.AddFlareFile(pictures[2]);
    AcceptOffer names;
    preset = dlg.SaveSunFile();
  }
  ASSERT_FALSE(preset.empty());
  // The test has not refilled the page's list; the save itself made the new style appear there.
  ASSERT_EQ(page->list()->get_item_count(), 1);

  // Even an empty sun is enough to enable the fields, once update_ui has run again.
  world->env_scene.set_sun_obj(ISunObj::create_empty(world));
  page->update_ui(1);
  ASSERT_TRUE(edit(3428)->isEnabled());
  edit(3428)->setFocus();
  edit(3428)->setText(QStringLiteral("35"));
  QTest::keyClick(edit(3428), Qt::Key_Return);
  EXPECT_EQ(world->env_scene.sun_height, 35.0f);
  EXPECT_NE(world->env_scene.get_modify_flag(), 0);

  page->list()->select_item(0, 0);
  page->LoadSunFile();
  ASSERT_TRUE(world->env_scene.get_sun_obj());
  EXPECT_EQ(flare_files(world->env_scene.get_sun_obj()), std::vector<std::string>{"flare2.png"});
  // The height is kept by env_scene and not by the sun object, so replacing the sun with the
  // style's leaves the 35 in place.
  EXPECT_EQ(world->env_scene.sun_height, 35.0f);

  // The item stays selected, so the next load asks for the deleted file. It reports the path and
  // takes the sun out of the scene.
  fs::remove(preset);
  lftest::MessageBoxRecorder boxes;
  page->LoadSunFile();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{preset + ", 该太阳文件不存在!"});
  EXPECT_EQ(world->env_scene.get_sun_obj(), nullptr);
}

}  // namespace
