// The editor's file dialogs as the toolkit shows them, reached as a user
// reaches them: what each lists of a folder under the file type it starts
// with, and the choice made in it reaching the editor. One of each kind:
// open (the image picker, the start-up window's picture), open many (import),
// save (the high-resolution capture), folder (the video's pictures).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTest>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/commands/runcmds.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/dialogs/startuppage.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/superedit.h"
#include "platform/imageio/imageio.h"
#include "platform/tests/testvideo.h"
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "testsupport/filedialog.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

class FileDialogsTest : public studiotest::EditorTest {
 protected:
  // The editor on a copy of the demo, its splash away.
  void SetUp() override {
    EditorTest::SetUp();
    demo = studiotest::copy_of_demo(dir.path() / "demo");
    ASSERT_TRUE(start({demo}));
    hide_splash();
  }

  // A folder of files a user keeps: pictures of every kind the editor
  // reads (one named in capitals, as cameras and Windows machines name
  // them), scenes, a text and a file without extension, and a folder.
  fs::path user_folder(const std::string& name) {
    const fs::path folder = dir.path() / name;
    fs::create_directories(folder);
    for (const char* picture : {"wall.jpg", "PIC.JPG", "grass.png", "brick.bmp"}) {
      QImage img(8, 8, QImage::Format_RGB32);
      img.fill(0x336699);
      EXPECT_TRUE(img.save(QString::fromStdString((folder / picture).string()))) << picture;
    }
    for (const char* other : {"sky.tga", "metal.dds", "water.atx", "notes.txt", "README"})
      dir.write(name + "/" + other, "x");
    EXPECT_EQ(studiotest::save_box_scene((folder / "hall.lfd").string()), (folder / "hall.lfd").string());
    EXPECT_EQ(studiotest::save_box_scene((folder / "YARD.LFD").string()), (folder / "YARD.LFD").string());
    fs::create_directories(folder / "older");
    return folder;
  }

  // Runs the command of the main menu as a click on its entry does.
  static void run_menu_command(int id) {
    for (int i = 0; QMenu* menu = g_mainframe->GetMainMenuPopup(i); ++i)
      if (QAction* a = menufun::find_command(menu, id)) return a->trigger();
    ADD_FAILURE() << "no menu entry runs command " << id;
  }

  std::string demo;
};

TEST_F(FileDialogsTest, OpenDialogsListThePicturesTheyAskForAndTheChosenOneIsUsed) {
  const fs::path demo_textures = fs::path(demo).parent_path() / "demo_textures";
  ASSERT_FALSE(lftest::TempDir::names_in(demo_textures).empty());
  const std::set<std::string> pictures = {"wall.jpg", "PIC.JPG", "grass.png", "brick.bmp",
                                          "sky.tga",  "metal.dds", "water.atx", "older"};
  // Each dialog goes to a folder of its own: it starts where the one before
  // was left, and the folder it starts in is read before a test can watch.
  const fs::path textures = user_folder("textures"), intro = user_folder("intro");
  const struct {
    const char* where;
    fs::path folder;
    std::function<void()> reach;  // opens the dialog; returns once it is closed
    std::vector<std::string> types;
    const char* shown;  // the type chosen at start
    std::set<std::string> listed;
    std::set<std::string> listed_in_demo;  // every picture of the demo; empty: not looked at
    const char* pick;
    std::function<void(const std::string& path)> check;
  } cases[] = {
      {"材质 › 第一层贴图 › 选择 › 从Windows文件管理器...", textures,
       [] {
         ASSERT_TRUE(studiotest::click_model_in_list("房子"));
         QWidget* page = studiotest::open_material_page("第一层贴图");
         ASSERT_NE(page, nullptr);
         auto* button = page->findChild<CButtonST*>("ctl_1017");
         ASSERT_NE(button, nullptr);
         lftest::when_popup_choose({QStringLiteral("选择"), QStringLiteral("从Windows文件管理器...")});
         QTest::mouseClick(button, Qt::LeftButton);
       },
       {"Images (*.bmp *.jpg *.tga *.dds *.png *.atx)", "All Files (*)"},
       "Images (*.bmp *.jpg *.tga *.dds *.png *.atx)",
       pictures,
       lftest::TempDir::names_in(demo_textures),
       "PIC.JPG",
       [](const std::string& path) {
         QWidget* page = studiotest::open_material_page("第一层贴图");
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->findChild<CButtonST*>("ctl_1017")->text().toStdString(), "PIC.JPG");
         IMaterial* mtl = g_material_panel->GetCurMtl();
         ASSERT_NE(mtl, nullptr);
         EXPECT_EQ(mtl->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename(), path);
         EXPECT_NE(mtl->get_tex_from_index(WTM_DIFFUSE)->get_tex_file(), nullptr) << "the picture was not read";
         EXPECT_EQ(g_world->is_project_need_save(), 1);
       }},
      {"运行 › 项目设置 › 启动窗口 › 介绍图片 选择...", intro,
       [] {
         lftest::when_modal<CDlgMainSetup>([](CDlgMainSetup* d) {
           QTabBar* tabs = d->GetTab()->GetTabBar();
           QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
           QTest::mouseClick(d->GetStartupPage()->findChild<QAbstractButton*>("ctl_3439"), Qt::LeftButton);
           QTest::mouseClick(d->findChild<QAbstractButton*>("ctl_1"), Qt::LeftButton);
         });
         run_menu_command(ID_PROJECT_SETUP);
       },
       {"Jpg, Bmp (*.jpg *.bmp)"},
       "Jpg, Bmp (*.jpg *.bmp)",
       {"wall.jpg", "PIC.JPG", "brick.bmp", "older"},
       {},
       "brick.bmp",
       [](const std::string& path) { EXPECT_EQ(g_world->get_startup_info().picture, path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const fs::path& pics = c.folder;
    bool shown = false;
    std::vector<std::string> types;
    std::string type_shown;
    std::set<std::string> listed, listed_in_demo;
    lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) {
      shown = true;
      types = lftest::file_types_offered(dlg);
      type_shown = lftest::file_type_shown(dlg);
      if (!c.listed_in_demo.empty() && lftest::go_to_folder(dlg, demo_textures))
        listed_in_demo = lftest::names_listed(dlg);
      lftest::choose_in(dlg, pics, {c.pick}, &listed);
    });
    c.reach();
    ASSERT_TRUE(shown);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(type_shown, c.shown);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(listed_in_demo, c.listed_in_demo);
    c.check((pics / c.pick).string());
  }
}

// A text named like a picture, chosen in the dialog as the user chooses a
// picture for 材质 › 第一层贴图, is refused with one box naming it, and the
// layer keeps its picture: the scene is not changed.
TEST_F(FileDialogsTest, ATextChosenAsAPictureIsRefusedAndTheLayerKeepsItsPicture) {
  const fs::path pics = user_folder("refused");
  dir.write("refused/bad.jpg", "a shopping list, not a picture\n");
  ASSERT_TRUE(studiotest::click_model_in_list("房子"));
  QWidget* page = studiotest::open_material_page("第一层贴图");
  ASSERT_NE(page, nullptr);
  IMaterial* mtl = g_material_panel->GetCurMtl();
  ASSERT_NE(mtl, nullptr);
  const std::string before = mtl->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename();
  ASSERT_FALSE(before.empty());
  lftest::MessageBoxRecorder boxes;
  std::set<std::string> listed;
  lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) { lftest::choose_in(dlg, pics, {"bad.jpg"}, &listed); });
  lftest::when_popup_choose({QStringLiteral("选择"), QStringLiteral("从Windows文件管理器...")});
  QTest::mouseClick(page->findChild<CButtonST*>("ctl_1017"), Qt::LeftButton);
  EXPECT_TRUE(listed.count("bad.jpg"));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"无法使用图片 " + (pics / "bad.jpg").string() +
                                                    ":\n不是本程序能读取的图片 (能读取的是 BMP, JPEG, PNG, TGA, DDS 图片和 ATX 动画贴图)"});
  EXPECT_EQ(mtl->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename(), before);
  EXPECT_NE(mtl->get_tex_from_index(WTM_DIFFUSE)->get_tex_file(), nullptr);
  EXPECT_EQ(page->findChild<CButtonST*>("ctl_1017")->text().toStdString(), fs::path(before).filename().string());
  EXPECT_EQ(g_world->is_project_need_save(), 0);
}

// 材质 › 第一层贴图 › 编辑图片 › 设置... › 增加: programs here have no ".exe", so the
// dialog starts with every file listed, those without a dot too.
TEST_F(FileDialogsTest, TheImageEditorDialogStartsWithEveryFileListed) {
  // The list goes into the installation's settings: a copy of them here.
  const fs::path inst = dir.path() / "inst";
  dir.write("inst/SysDataE/preset.ini", lftest::TempDir::read(appinfo::get_preset_ini()));
  struct InstallPath {
    std::string old;
    explicit InstallPath(const std::string& p) : old(appinfo::set_install_path(p)) {}
    ~InstallPath() { appinfo::set_install_path(old); }
  } install(inst.string());
  const fs::path programs = user_folder("programs");
  dir.write("programs/paint", "#!/bin/sh\n");
  fs::permissions(programs / "paint", fs::perms(0755));

  ASSERT_TRUE(studiotest::click_model_in_list("房子"));
  QWidget* page = studiotest::open_material_page("第一层贴图");
  ASSERT_NE(page, nullptr);
  std::string type_shown;
  std::set<std::string> listed;
  std::vector<std::string> in_list;
  lftest::when_popup_choose({QStringLiteral("编辑图片"), QStringLiteral("设置...")});
  lftest::when_modal<CDlgAssignImgEditor>([&](CDlgAssignImgEditor* d) {
    lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) {
      type_shown = lftest::file_type_shown(dlg);
      lftest::choose_in(dlg, programs, {"paint"}, &listed);
    });
    QTest::mouseClick(d->findChild<QAbstractButton*>("ctl_3323"), Qt::LeftButton);
    auto* list = d->findChild<QListWidget*>("ctl_1046");
    for (int i = 0; list && i < list->count(); ++i) in_list.push_back(list->item(i)->text().toStdString());
    QTest::mouseClick(d->findChild<QAbstractButton*>("ctl_1"), Qt::LeftButton);
  });
  QTest::mouseClick(page->findChild<CButtonST*>("ctl_1017"), Qt::LeftButton);
  EXPECT_EQ(type_shown, "All Files (*)");
  EXPECT_EQ(listed, lftest::TempDir::names_in(programs));
  const std::string paint = (programs / "paint").string();
  EXPECT_EQ(in_list, std::vector<std::string>{paint});
  std::vector<std::string> editors;
  LoadImgEditorList(editors);
  EXPECT_EQ(editors, std::vector<std::string>{paint});
}

// 文件 › 导入物体... lists the scenes of a folder, whatever the case of their
// names, and imports every one chosen.
TEST_F(FileDialogsTest, ImportListsTheScenesAndImportsEveryOneChosen) {
  const fs::path folder = user_folder("scenes");
  const std::size_t models = g_world->model_scene.models.size();
  std::vector<std::string> types;
  std::set<std::string> listed;
  lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) {
    types = lftest::file_types_offered(dlg);
    lftest::choose_in(dlg, folder, {"hall.lfd", "YARD.LFD"}, &listed);
  });
  run_menu_command(ID_IMPORT_OBJECTS);
  EXPECT_EQ(types, (std::vector<std::string>{"lfd文件 (*.lfd)", "All Files (*)"}));
  EXPECT_EQ(listed, (std::set<std::string>{"hall.lfd", "YARD.LFD", "older"}));
  // Each scene brings its one box.
  EXPECT_EQ(g_world->model_scene.models.size(), models + 2);
}

// 工具 › 高精度抓图, "...": the save dialog lists the pictures of the chosen
// type; a name typed without an extension gets the type's, and the capture
// is written there.
TEST_F(FileDialogsTest, TheCapturesSaveDialogListsEachTypesPicturesAndGivesTheTypedName) {
  const fs::path folder = user_folder("shots");
  run_menu_command(ID_EXPORT_IMAGE);
  ASSERT_TRUE(lftest::wait_until([] { return g_export_img_dlg && g_export_img_dlg->isVisible(); }));
  CDlgExportImg* capture = g_export_img_dlg;
  std::vector<std::string> types;
  std::set<std::string> listed;
  lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) {
    types = lftest::file_types_offered(dlg);
    if (!lftest::go_to_folder(dlg, folder)) return dlg->reject();
    listed = lftest::names_listed(dlg);
    lftest::choose_file_type(dlg, 1);
    // The list follows the type once the dialog has sorted it anew.
    const std::set<std::string> bitmaps = {"brick.bmp", "older"};
    EXPECT_TRUE(lftest::wait_until([&] { return lftest::names_listed(dlg) == bitmaps; }))
        << "listed as Bmp: " << ::testing::PrintToString(lftest::names_listed(dlg));
    lftest::type_file_name(dlg, "shot");
    lftest::press_accept(dlg);
  });
  QTest::mouseClick(capture->findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(CDlgExportImg::IDC_BROWSE)),
                    Qt::LeftButton);
  EXPECT_EQ(types, (std::vector<std::string>{"Jpeg (*.jpg)", "Bmp (*.bmp)", "All Files (*)"}));
  EXPECT_EQ(listed, (std::set<std::string>{"wall.jpg", "PIC.JPG", "older"}));
  const std::string shot = (folder / "shot.bmp").string();
  auto* file = capture->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgExportImg::IDC_FILE));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->text().toStdString(), shot);

  lftest::when_modal<CDlgImgViewer>([](CDlgImgViewer* v) { v->reject(); });
  QTest::mouseClick(capture->findChild<QAbstractButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
  platform::imageio::Image img;
  ASSERT_TRUE(platform::imageio::decode_file(shot, img));
  EXPECT_EQ(lftest::TempDir::read(shot).substr(0, 2), "BM");
}

// 工具 › 导出AVI序列帧: the video is chosen among the folder's videos, then
// the folder for its pictures among folders only; the pictures land there.
TEST_F(FileDialogsTest, TheVideosPicturesGoToTheFolderChosenAmongFolders) {
  const fs::path videos = dir.path() / "videos";
  fs::create_directories(videos);
  ASSERT_EQ(testvideo::write(videos / "clip.avi", testvideo::Kind::MjpegAvi, 3, 64, 48), "");
  dir.write("videos/clip notes.txt", "x");
  const fs::path out = dir.path() / "out";
  for (const char* f : {"frames", "other"}) fs::create_directories(out / f);
  dir.write("out/list.txt", "x");

  std::vector<std::string> video_types;
  std::set<std::string> videos_listed, folders_listed;
  lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) {
    video_types = lftest::file_types_offered(dlg);
    lftest::choose_in(dlg, videos, {"clip.avi"}, &videos_listed);
    // The folder picker comes next (this dialog is put away by now).
    lftest::when_modal<QFileDialog>([&](QFileDialog* folder_dlg) {
      lftest::choose_in(folder_dlg, out, {"frames"}, &folders_listed);
    });
  });
  lftest::MessageBoxRecorder boxes;
  run_menu_command(32960);
  EXPECT_EQ(video_types, (std::vector<std::string>{"AVI 视频 (*.avi)", "所有文件 (*)"}));
  EXPECT_EQ(videos_listed, std::set<std::string>{"clip.avi"});
  EXPECT_EQ(folders_listed, (std::set<std::string>{"frames", "other"}));
  EXPECT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());
  EXPECT_EQ(lftest::TempDir::names_in(out / "frames"),
            (std::set<std::string>{"clip_0000.jpg", "clip_0001.jpg", "clip_0002.jpg"}));
  EXPECT_TRUE(fs::is_empty(out / "other"));
}

}  // namespace
