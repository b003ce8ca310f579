// The textures a saved scene uses, through the editor's save commands: every
// copying save keeps different pictures of one name apart and never writes
// over a picture of the folder; a save whose textures cannot be kept fails
// and leaves the scene as it was; a name too long for the file's field is
// never stored cut; textures of applied library entries and presets go with
// every save (switched on or not), so deleting the preset afterwards takes
// nothing from the scene; and no picture a preset uses is lost under its
// preview's name.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/pak/pakfile.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/presets/presetlib.h"
#include "editor/panels/tests/acceptoffer.h"
#include "editor/panels/tests/frametest.h"
#include "editor/panels/uidesign/uilib.h"
#include "editor/shell/dialogs/tapelib.h"
#include "editor/shell/filecmd/safesave.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/imagelist.h"
#include "platform/folders/folders.h"
#include "platform/gfx/device.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/texture/texfile.h"
#include "render/texture/texture.h"
#include "editor/shell/tests/saveasanswer.h"
#include "testsupport/owndisk.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

std::string bmp_bytes(int w, int h, std::uint32_t argb) {
  std::vector<std::uint32_t> px(std::size_t(w) * h, argb);
  const auto bytes = platform::imageio::encode_bmp24(px.data(), w, h, std::size_t(w), true);
  return std::string(bytes.begin(), bytes.end());
}

class SaveTexTest : public FrameTest {
 public:
  // The table cases below drive the fixture from outside.
  using FrameTest::frame;
  using FrameTest::world;
  using lftest::TempEnvTest::dir;

 protected:
  void SetUp() override {
    install_in_test_folder();
    gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8});
    ASSERT_TRUE(open_frame());
    // The UI style's preview is taken from the active view.
    ASSERT_NO_FATAL_FAILURE(start_world(WorldDevice::windowed));
    user_lib = appinfo::get_user_matlib_path();
    ASSERT_FALSE(user_lib.empty());
  }
  void TearDown() override {
    set_safe_save_fault_hook({});
    menufun::set_menu_exec_handler({});
    if (g_world) g_world->selection.free(1);
    close_frame();
    gfx::set_display_mode_override(std::nullopt);
    FrameTest::TearDown();
  }


 public:
  // A picture file of its own colour.
  std::string picture(const std::string& rel, std::uint32_t argb, int size = 8) {
    return dir.write(rel, bmp_bytes(size, size, argb)).string();
  }
  IModel* add_model(const std::string& name) {
    auto m = IModel::create_empty(world, name);
    m->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_box(1, 1, 1), nullptr));
    world->model_scene.models.push_back(m);
    world->set_modified();
    return m;
  }
  static ITexture* tex(IModel* m, WHICH_TEX_OF_MATERIAL slot = WTM_DIFFUSE) {
    return m->get_show_mesh()->get_mtl()->get_tex_from_index(slot);
  }
  IModel* textured_model(const std::string& name, const std::string& file) {
    IModel* m = add_model(name);
    tex(m)->enable_texture(1);
    tex(m)->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    return m;
  }
  // The open scene becomes the file `scene` (saved once, as it is).
  std::string titled_scene(const std::string& rel) {
    const std::string scene = (dir.path() / rel).string();
    fs::create_directories(fs::path(scene).parent_path());
    EXPECT_EQ(world->save_project(scene, nullptr), 1);
    lftest::FileDialogScript dialogs;
    dialogs.accept({scene});
    frame->OnFileOpen();
    EXPECT_EQ(world->get_project_filename(), scene);
    return scene;
  }
  // A user library entry whose material uses the pictures, each in its slot
  // and switched on or off as given; applied through the library panel to
  // the model.
  struct Layer {
    WHICH_TEX_OF_MATERIAL slot;
    std::string file;
    int enabled;
  };
  void apply_entry(IModel* model, const std::string& name, const std::vector<Layer>& layers) {
    CMyComPtr<IMaterial> mtl = IMaterial::create_empty(world->core);
    for (const Layer& l : layers) {
      ITexture* t = mtl->get_tex_from_index(l.slot);
      t->enable_texture(l.enabled);
      t->create_tex_file(l.file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    }
    ASSERT_EQ(matlib::save_mtl_to_mtl_file(mtl, user_lib + name + ".material"), 1);
    dir.write(fs::relative(user_lib + name + ".jpg", dir.path()).string(), bmp_bytes(4, 4, 0xFF000000u));
    CreateMatLibPanel(1);
    CDlgMatLib* p = g_matlib_panel;
    p->ShowTab(1);
    p->RefillUserList();
    world->selection.set_by_list({model});
    world->update_ui(2);
    p->GetUserList()->select_item(p->GetUserList()->find_from_filename(user_lib + name + ".jpg"), 0);
    p->OnOK();
    world->selection.free(1);
  }
  // What a new session has not: the private copies made by applying.
  static void forget_working_copies() {
    fs::remove_all(matlib::applied_textures_root());
    fs::remove_all(CPresetLibrary::applied_textures_root());
  }
  // The texture file of each model of the scene read back by a world of its own.
  static std::map<std::string, std::string> reopened(const std::string& scene,
                                                     WHICH_TEX_OF_MATERIAL slot = WTM_DIFFUSE) {
    CBaseWorld back;
    std::map<std::string, std::string> out;
    if (!back.open_project(scene)) return out;
    for (const auto& m : back.model_scene.models) out[m->get_name()] = tex(m.get(), slot)->get_tex_filename();
    return out;
  }

  std::string user_lib;
};

// ---------------------------------------------------------------- copying saves

enum class Copying { save_as, backup, export_all };
struct CopyCase {
  const char* name;
  Copying how;
  bool own_picture;  // the target's texture folder holds a wood.bmp of the user's
};

TEST_F(SaveTexTest, CopyingSavesKeepPicturesOfOneNameApartAndWriteOverNothing) {
  const std::string red = picture("p1/wood.bmp", 0xFFFF0000u);
  const std::string blue = picture("p2/wood.bmp", 0xFF0000FFu);
  const std::string green = picture("p3/marble.png", 0xFF00FF00u);
  const std::string green_too = picture("p4/marble.png", 0xFF00FF00u);
  const CopyCase cases[] = {
      {"save as", Copying::save_as, false}, {"save as over own", Copying::save_as, true},
      {"backup", Copying::backup, false},   {"backup over own", Copying::backup, true},
      {"export", Copying::export_all, false}, {"export over own", Copying::export_all, true},
  };
  int n = 0;
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    world->selection.free(1);
    world->new_project();
    const std::map<std::string, std::string> source = {
        {"a", red}, {"b", blue}, {"c", red}, {"d", green}, {"e", green_too}};
    for (const auto& [model, file] : source) {
      IModel* m = textured_model(model, file);
      ASSERT_TRUE(tex(m)->get_tex_file()->is_loaded());
    }
    const fs::path folder = dir.path() / ("out" + std::to_string(n++));
    const std::string target = (folder / "hall.lfd").string();
    const std::string own = c.own_picture ? picture(fs::relative(folder / "hall_textures" / "wood.bmp", dir.path()).string(),
                                                    0xFF123456u)
                                          : std::string();
    const std::string own_bytes = own.empty() ? std::string() : lftest::TempDir::read(own);
    fs::create_directories(folder);

    lftest::FileDialogScript dialogs;
    lftest::MessageBoxRecorder boxes;
    dialogs.accept({target});
    switch (c.how) {
      case Copying::save_as:
        studiotest::answer_save_as(true);
        ASSERT_EQ(frame->OnFileSaveAs(), 1);
        break;
      case Copying::backup:
        ASSERT_EQ(frame->SaveCopy(0), 1);
        break;
      case Copying::export_all: {
        CBaseWorld::vis_list all;
        for (const auto& m : world->model_scene.models) all.push_back(m);
        world->selection.set_by_list(all);
        ASSERT_EQ(frame->SaveCopy(1), 1);
        break;
      }
    }
    // Nothing asked (no overwrite question), nothing failed.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    if (!own.empty()) {
      EXPECT_EQ(lftest::TempDir::read(own), own_bytes);
    }
    const std::set<std::string> expected =
        c.own_picture ? std::set<std::string>{"marble.png", "wood.bmp", "wood_1.bmp", "wood_2.bmp"}
                      : std::set<std::string>{"marble.png", "wood.bmp", "wood_1.bmp"};
    EXPECT_EQ(lftest::TempDir::names_in(folder / "hall_textures"), expected);

    const auto back = reopened(target);
    ASSERT_EQ(back.size(), source.size());
    for (const auto& [model, file] : source) {
      SCOPED_TRACE(model);
      const std::string stored = back.at(model);
      EXPECT_EQ(fs::path(stored).parent_path(), folder / "hall_textures");
      EXPECT_EQ(lftest::TempDir::read(stored), lftest::TempDir::read(file));
    }
    EXPECT_NE(back.at("a"), back.at("b"));
    EXPECT_EQ(back.at("a"), back.at("c"));  // one source, one copy
    EXPECT_EQ(back.at("d"), back.at("e"));  // the same bytes, one file
  }
}

// ---------------------------------------------------------------- failed saves

struct FailCase {
  const char* name;
  std::vector<Answer> answers;  // to the questions before the save
  // Breaks the save of the titled scene (in folder `scenes`); returns the
  // command's result.
  std::function<int(SaveTexTest&, const fs::path& scenes)> run;
  // The failure's box, given the library's own file of the applied picture.
  std::function<std::string(const fs::path& scenes, const std::string& entry_picture)> box;
};

// The box of a save the world could not write: the scene saved and the
// world's reason, then the save's own line.
std::string world_failed(const fs::path& scene, const std::string& why) {
  return "场景文件保存失败: " + scene.string() + ", " + why + "!\nSave Failed! " + scene.string();
}

TEST_F(SaveTexTest, ASaveWhoseTexturesCannotBeKeptFailsAndLeavesTheSceneAsItWas) {
  // A picture too large for a disk that fills at 256 KB.
  const std::string big = picture("pics/big.bmp", 0xFF808080u, 600);
  const std::string small = picture("pics/wood.bmp", 0xFF00FF00u);
  auto with_full_disk = [](const std::function<int()>& save) {
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small_limit = old_limit;
    small_limit.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &small_limit);
    const int r = save();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    return r;
  };
  // The applied picture is named by the library entry's own file, never by
  // the editor's working copy of it.
  const FailCase cases[] = {
      {"save: the texture folder cannot be made",
       {},
       [](SaveTexTest& t, const fs::path& scenes) {
         t.dir.write(fs::relative(scenes / "hall_textures", t.dir.path()).string(), "a file in the way");
         return t.frame->OnFileSave();
       },
       [](const fs::path& scenes, const std::string& entry_picture) {
         return world_failed(scenes / "hall.lfd",
                             "贴图无法保存: " + entry_picture + " -> hall_textures/: Not a directory");
       }},
      {"save: the disk fills while a texture is copied",
       {},
       [&](SaveTexTest& t, const fs::path&) { return with_full_disk([&t] { return t.frame->OnFileSave(); }); },
       [](const fs::path& scenes, const std::string& entry_picture) {
         return world_failed(scenes / "hall.lfd", "贴图无法保存: " + entry_picture + " -> hall_textures/: File too large");
       }},
      {"save as with copies: the disk fills while a texture is copied",
       {},
       [&](SaveTexTest& t, const fs::path& scenes) {
         lftest::FileDialogScript dialogs;
         dialogs.accept({(scenes / "new.lfd").string()});
         studiotest::answer_save_as(true);
         return with_full_disk([&t] { return t.frame->OnFileSaveAs(); });
       },
       [](const fs::path& scenes, const std::string& entry_picture) {
         return world_failed(scenes / "new.lfd", "贴图无法保存: " + entry_picture + " -> new_textures/: File too large");
       }},
      {"save as: the scene cannot take its place",
       {Answer::Yes},  // the file dialog's "replace it?"
       [](SaveTexTest& t, const fs::path& scenes) {
         fs::create_directories(scenes / "new.lfd" / "inside");  // a folder where the scene would go
         lftest::FileDialogScript dialogs;
         dialogs.accept({(scenes / "new.lfd").string()});
         studiotest::answer_save_as(false);
         return t.frame->OnFileSaveAs();
       },
       [](const fs::path& scenes, const std::string&) {
         const std::string scene = (scenes / "new.lfd").string();
         return "场景文件保存失败: " + scene + ", 写入文件失败 (new.lfd: Is a directory)!\nSave Failed! " + scene +
                " (new.lfd: Is a directory)";
       }},
  };
  int n = 0;
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    world->selection.free(1);
    world->new_project();
    const fs::path scenes = dir.path() / ("scenes" + std::to_string(n++));
    const std::string scene = titled_scene(fs::relative(scenes / "hall.lfd", dir.path()).string());
    const std::string old_bytes = lftest::TempDir::read(scene);
    // Textures from an applied entry (kept by every save) and from outside.
    IModel* applied = add_model("applied");
    const std::string entry = "e" + std::to_string(n);
    apply_entry(applied, entry, {{WTM_DIFFUSE, big, 1}});
    const std::string applied_file = tex(applied)->get_tex_filename();
    ASSERT_NE(applied_file.find(matlib::applied_textures_root()), std::string::npos) << applied_file;
    textured_model("outside", small);
    ASSERT_EQ(world->is_project_need_save(), 1);

    lftest::MessageBoxRecorder boxes;
    for (Answer a : c.answers) boxes.answer(a);
    EXPECT_EQ(c.run(*this, scenes), 0);
    ASSERT_EQ(boxes.texts().size(), c.answers.size() + 1);
    EXPECT_EQ(boxes.texts().back(), c.box(scenes, user_lib + entry + "_textures/big.bmp"));
    EXPECT_EQ(boxes.texts().back().find(platform::folders::private_work_folder()), std::string::npos);
    // The scene as it was: its name, its changes, its file, its textures.
    EXPECT_EQ(world->get_project_filename(), scene);
    EXPECT_EQ(world->is_project_need_save(), 1);
    EXPECT_EQ(lftest::TempDir::read(scene), old_bytes);
    EXPECT_EQ(tex(applied)->get_tex_filename(), applied_file);
    // Nothing cut short, temporary or half done is left beside it.
    for (const char* folder : {"hall_textures", "new_textures"}) {
      if (!fs::is_directory(scenes / folder)) continue;
      EXPECT_EQ(lftest::TempDir::names_in(scenes / folder), std::set<std::string>{}) << folder;
    }
    EXPECT_FALSE(fs::exists(scenes / "new_textures"));

    // Once the disk is sound again the next save keeps them beside the scene.
    if (fs::is_regular_file(scenes / "hall_textures")) fs::remove(scenes / "hall_textures");
    ASSERT_EQ(frame->OnFileSave(), 1);
    forget_working_copies();
    const auto back = reopened(scene);
    EXPECT_EQ(fs::path(back.at("applied")).parent_path(), scenes / "hall_textures");
    EXPECT_EQ(lftest::TempDir::read(back.at("applied")), lftest::TempDir::read(big));
    EXPECT_EQ(back.at("outside"), small);
  }
}

// The sounds a scene plays go with a Save As that collects its files: once
// their own folder is renamed, the sound list (声音文件库) shows each beside
// the saved scene, with its size.
TEST_F(SaveTexTest, SoundsGoWithASaveAsThatCollectsTheFiles) {
  const std::string sound = dir.write("sounds/bird.wav", std::string(8000, 's')).string();
  const fs::path scene = dir.path() / "scenes" / "hall.lfd";
  fs::create_directories(scene.parent_path());
  {
    CBaseWorld maker;
    auto m = IModel::create_empty(&maker, "bell");
    auto music = IMusic::create_music(sound);
    maker.music_man.add_music(music);
    m->set_event1(IBaseEvent::create_event(EVT_PLAY_MUSIC, music->get_id(), ""));
    maker.model_scene.models.push_back(m);
    ASSERT_EQ(maker.save_project(scene.string(), nullptr), 1);
  }
  {
    lftest::FileDialogScript dialogs;
    dialogs.accept({scene.string()});
    frame->OnFileOpen();
  }
  const fs::path copy = dir.path() / "copy" / "hall.lfd";
  fs::create_directories(copy.parent_path());
  {
    lftest::FileDialogScript dialogs;
    dialogs.accept({copy.string()});
    studiotest::answer_save_as(true);
    ASSERT_EQ(frame->OnFileSaveAs(), 1);
  }
  fs::rename(dir.path() / "sounds", dir.path() / "sounds-renamed");

  std::vector<std::string> row;
  studiotest::when_modal<CDlgTapeLib>([&row](CDlgTapeLib* d) {
    if (d->GetList()->get_item_count() == 1) row = d->GetList()->get_binded_data(0)->captions;
    d->reject();
  });
  ASSERT_TRUE(frame->OnCommand(32953));  // 声音文件库
  const std::string beside = (dir.path() / "copy" / "hall_textures").string() + "/";
  EXPECT_EQ(row, (std::vector<std::string>{"bird.wav", "0.008 M", "", beside}));
}

// ---------------------------------------------------------------- failures on real disks

enum class Disk { read_only_textures, full_for_picture, full_for_scene };
enum class Command { save, save_as_copying, backup, export_all };
struct DiskCase {
  const char* name;
  Disk disk;
  Command how;
  bool applied;  // the picture comes from an applied library entry (else from the user's folder)
};

// Saves that fail on a real disk, through the file commands: the box says
// which scene was saved (never the temporary file written first), which
// picture by the name the user knows (the library entry's own file for an
// applied entry's picture, never the editor's working copy) and the system's
// reason; the log keeps what the layers below said in their own words.
TEST_F(SaveTexTest, AFailedSaveNamesTheSceneThePictureAndTheSystemsReason) {
  owndisk::ThreadMounts mounts;
  // Without the right to mount, only the permission bits can protect a
  // folder, and they do not hold the superuser back.
  if (!mounts.ok() && ::geteuid() == 0) GTEST_SKIP() << "no mount namespace for the test thread";
  const std::string pic = picture("pics/newpic.bmp", 0xFF336699u, 600);  // about a megabyte
  const DiskCase cases[] = {
      {"read-only texture folder: backup", Disk::read_only_textures, Command::backup, false},
      {"read-only texture folder: save as with copies", Disk::read_only_textures, Command::save_as_copying, false},
      {"read-only texture folder: save keeping an applied picture", Disk::read_only_textures, Command::save, true},
      {"full disk: the picture does not fit: export", Disk::full_for_picture, Command::export_all, false},
      {"full disk: the picture does not fit: save keeping an applied picture", Disk::full_for_picture, Command::save,
       true},
      {"full disk: the scene does not fit: save", Disk::full_for_scene, Command::save, false},
  };
  int n = 0;
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool full = c.disk != Disk::read_only_textures;
    if (full && !mounts.ok()) continue;  // no disk of its own to fill
    world->selection.free(1);
    world->new_project();
    const fs::path folder = dir.path() / ("disk" + std::to_string(n++));
    fs::create_directories(folder);
    if (full) {
      ASSERT_TRUE(owndisk::mount_small_disk(folder, 4 * 1024 * 1024));
    }
    const fs::path scene = folder / "s3.lfd";
    if (c.how == Command::save) titled_scene(fs::relative(scene, dir.path()).string());
    IModel* m = nullptr;
    std::string known = pic;
    if (c.applied) {
      m = add_model("applied");
      const std::string entry = "d" + std::to_string(n);
      apply_entry(m, entry, {{WTM_DIFFUSE, pic, 1}});
      known = user_lib + entry + "_textures/newpic.bmp";
    } else {
      m = textured_model("outside", pic);
    }
    ASSERT_TRUE(tex(m)->get_tex_file()->is_loaded());

    std::string reason;
    if (c.disk == Disk::read_only_textures) {
      fs::create_directories(folder / "s3_textures");
      if (mounts.ok()) {
        ASSERT_TRUE(owndisk::make_read_only(folder / "s3_textures"));
        reason = "Read-only file system";
      } else {
        fs::permissions(folder / "s3_textures", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        reason = "Permission denied";
      }
    } else {
      // Room for the scene file and its side files but not the picture, or
      // for nothing at all.
      struct statvfs st {};
      ASSERT_EQ(::statvfs(folder.c_str(), &st), 0);
      const std::uintmax_t room = c.disk == Disk::full_for_picture ? 256 * 1024 : 0;
      dir.write(fs::relative(folder / "filler", dir.path()).string(),
                std::string(static_cast<std::size_t>(st.f_bavail * st.f_frsize - room), 'x'));
      reason = "No space left on device";
    }
    const std::string why = c.disk == Disk::full_for_scene
                                ? "写入文件失败 (s3.lfd: " + reason + ")"
                                : "贴图无法保存: " + known + " -> s3_textures/: " + reason;
    std::vector<std::string> expected{world_failed(scene, why)};

    const std::size_t logged_before = world->core->log->get_logs().size();
    lftest::FileDialogScript dialogs;
    lftest::MessageBoxRecorder boxes;
    int result = -1;
    switch (c.how) {
      case Command::save:
        result = frame->OnFileSave();
        break;
      case Command::save_as_copying:
        dialogs.accept({scene.string()});
        studiotest::answer_save_as(true);
        result = frame->OnFileSaveAs();
        break;
      case Command::backup:
      case Command::export_all:
        if (c.how == Command::export_all) {
          ASSERT_TRUE(frame->OnCommand(32893));  // 选择 > 所有可见对象
          ASSERT_TRUE(world->selection.is_selected(m));
        }
        dialogs.accept({scene.string()});
        result = frame->SaveCopy(c.how == Command::backup ? 0 : 1);
        // One box: the backup's words first.
        expected[0] = "备份过程中发生错误!\n" + expected[0];
        break;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(boxes.texts(), expected);
    for (const std::string& text : boxes.texts()) {
      EXPECT_EQ(text.find("-temp-"), std::string::npos) << text;
      EXPECT_EQ(text.find(platform::folders::private_work_folder()), std::string::npos) << text;
    }
    // The log keeps source and destination of the failed copy apart, and
    // the pak file's own report on the scene it could not write, naming the
    // scene as the box does: no line names a temporary file.
    std::vector<std::string> log;
    const auto& items = world->core->log->get_logs();
    for (auto it = std::next(items.begin(), static_cast<std::ptrdiff_t>(logged_before)); it != items.end(); ++it)
      log.push_back((*it)->get_text());
    const std::string expected_line =
        c.disk == Disk::full_for_scene
            ? "Can't wirte to file: " + scene.string()
            : "复制文件失败: " + tex(m)->get_tex_filename() + " -> " + (folder / "s3_textures").string() + "/: " + reason;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [&](const std::string& l) { return l.rfind(expected_line, 0) == 0; }))
        << expected_line << "\n" << ::testing::PrintToString(log);
    for (const std::string& line : log) EXPECT_EQ(line.find("-temp-"), std::string::npos) << line;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l == "Save Failed! s3.lfd"; }));
  }
}

// A save that fails on a full disk has given the room its files took back
// by the time its box shows: the box waits for the user, and a file the
// save removed must not stay held open (its room taken) meanwhile.
TEST_F(SaveTexTest, AFailedSaveGivesTheDiskItsRoomBackBeforeItsBox) {
  owndisk::ThreadMounts mounts;
  if (!mounts.ok()) GTEST_SKIP() << "no mount namespace for the test thread";
  const std::string pic = picture("pics/newpic.bmp", 0xFF336699u, 600);  // about a megabyte
  struct Case {
    const char* name;
    bool copying;                       // Save As with copies (else Save)
    std::uintmax_t room;                // bytes left free on the disk before the save
    std::optional<SafeSaveStep> fault;  // the step that fails, when the disk does not
  };
  const Case cases[] = {
      {"the scene does not fit", false, 256 * 1024, std::nullopt},
      {"the picture is copied, then the scene cannot take its place", true, 3 * 1024 * 1024,
       SafeSaveStep::replace_scene},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // A new scene, the last one's changes thrown away.
      lftest::MessageBoxRecorder ask;
      ask.answer(Answer::No);
      frame->OnFileNew();
    }
    const fs::path folder = dir.path() / ("room" + std::to_string(n++));
    fs::create_directories(folder);
    ASSERT_TRUE(owndisk::mount_small_disk(folder, 4 * 1024 * 1024));
    const fs::path scene = folder / "s3.lfd";
    if (!c.copying) titled_scene(fs::relative(scene, dir.path()).string());
    textured_model("outside", pic);
    // A model whose mesh alone outgrows the room left.
    IModel* big = add_model("big");
    big->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_sphere(5.0f, 160, 160), nullptr));

    auto free_bytes = [&folder]() {
      struct statvfs st {};
      return ::statvfs(folder.c_str(), &st) == 0 ? std::uintmax_t(st.f_bavail) * st.f_frsize : 0;
    };
    const std::uintmax_t free_now = free_bytes();
    ASSERT_GT(free_now, c.room);
    dir.write(fs::relative(folder / "filler", dir.path()).string(),
              std::string(static_cast<std::size_t>(free_now - c.room), 'x'));
    if (c.fault)
      set_safe_save_fault_hook([step = *c.fault](SafeSaveStep s, const std::string&) { return s == step ? EIO : 0; });
    const std::uintmax_t before = free_bytes();

    std::vector<std::uintmax_t> free_at_box;
    const auto old_handler = platform::ui::set_message_box_handler([&](const platform::ui::MessageBoxRequest& r) {
      free_at_box.push_back(free_bytes());
      return platform::ui::default_answer(r.buttons);
    });
    lftest::FileDialogScript dialogs;
    int result = -1;
    if (c.copying) {
      dialogs.accept({scene.string()});
      studiotest::answer_save_as(true);
      result = frame->OnFileSaveAs();
    } else {
      result = frame->OnFileSave();
    }
    platform::ui::set_message_box_handler(old_handler);
    set_safe_save_fault_hook({});
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(free_at_box.empty());
    EXPECT_EQ(free_at_box.front(), before);
    // Nothing but what was there before.
    const std::set<std::string> kept = c.copying ? std::set<std::string>{"filler"}
                                                 : std::set<std::string>{"filler", "s3.ini", "s3.lfd", "s3.script"};
    EXPECT_EQ(lftest::TempDir::names_in(folder), kept);
  }
}

// ---------------------------------------------------------------- long names

TEST_F(SaveTexTest, ANameTooLongForTheFileIsNeverStoredCut) {
  // 360 bytes of folders before the picture's name.
  const std::string deep = "deep/" + std::string(200, 'd') + "/" + std::string(150, 'e') + "/wood.bmp";
  const std::string far_away = picture(deep, 0xFF0000FFu);
  ASSERT_GT(far_away.size(), 259u);
  const std::string scene = titled_scene("scenes/hall.lfd");
  textured_model("deep", far_away);
  lftest::MessageBoxRecorder boxes;
  // Kept beside the scene, where its pure name is stored.
  ASSERT_EQ(frame->OnFileSave(), 1) << (boxes.texts().empty() ? "" : boxes.texts()[0]);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
  auto back = reopened(scene);
  EXPECT_EQ(back.at("deep"), (dir.path() / "scenes" / "hall_textures" / "wood.bmp").string());
  EXPECT_EQ(lftest::TempDir::read(back.at("deep")), lftest::TempDir::read(far_away));

  // A name that alone outgrows the field in the file's code page (each of
  // these letters takes four bytes there): the save is refused and says
  // which picture.
  std::string letters;
  for (int i = 0; i < 120; ++i) letters += "\xd8\xa8";  // U+0628
  const std::string wide = picture("pics/" + letters + ".bmp", 0xFFFF0000u);
  textured_model("wide", wide);
  const std::string before = lftest::TempDir::read(scene);
  EXPECT_EQ(frame->OnFileSave(), 0);
  ASSERT_FALSE(boxes.texts().empty());
  EXPECT_NE(boxes.texts()[0].find(wide), std::string::npos) << boxes.texts()[0];
  EXPECT_EQ(lftest::TempDir::read(scene), before);
  EXPECT_EQ(world->is_project_need_save(), 1);
}

// ---------------------------------------------------------------- what goes along

TEST_F(SaveTexTest, ABackupBringsAppliedAndPresetTexturesSwitchedOnOrNot) {
  const std::string lit = picture("pics/lit.bmp", 0xFFFF0000u);
  const std::string unlit = picture("pics/unlit.bmp", 0xFF00FF00u);
  const std::string sky = picture("pics/sky.bmp", 0xFF0000FFu, 16);
  IModel* m = add_model("box");
  apply_entry(m, "entry", {{WTM_DIFFUSE, lit, 1}, {WTM_LIGHTMAP, unlit, 0}});
  ASSERT_FALSE(tex(m, WTM_LIGHTMAP)->get_tex_file()->is_loaded());
  {
    AcceptOffer names;
    CDlgEditSkybox edit(world);
    edit.OnInitDialog();
    edit.SetFaceFile(ISkybox::FACE_BK, sky);
    edit.SaveSkyboxFile();
    ASSERT_EQ(edit.result(), QDialog::Accepted);
  }
  auto* sky_page = frame->findChild<CDlgSkybox*>();
  ASSERT_TRUE(sky_page);
  sky_page->on_set_active(1);
  sky_page->list()->select_item(0, 0);
  sky_page->LoadSkyboxFile();
  ASSERT_TRUE(world->skybox_scene.get_sky_box());

  const std::string backup = (dir.path() / "backup" / "copy.lfd").string();
  fs::create_directories(fs::path(backup).parent_path());
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  dialogs.accept({backup});
  ASSERT_EQ(frame->SaveCopy(0), 1);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
  forget_working_copies();

  const fs::path kept = dir.path() / "backup" / "copy_textures";
  CBaseWorld back;
  ASSERT_EQ(back.open_project(backup), 1);
  ASSERT_EQ(back.model_scene.models.size(), 1u);
  IModel* saved = back.model_scene.models[0].get();
  for (const auto& [slot, file] : {std::pair{WTM_DIFFUSE, lit}, std::pair{WTM_LIGHTMAP, unlit}}) {
    const std::string stored = tex(saved, slot)->get_tex_filename();
    EXPECT_EQ(fs::path(stored).parent_path(), kept) << stored;
    EXPECT_EQ(lftest::TempDir::read(stored), lftest::TempDir::read(file)) << stored;
  }
  ASSERT_TRUE(back.skybox_scene.get_sky_box());
  const std::string face = back.skybox_scene.get_sky_box()->get_tex(ISkybox::FACE_BK)->get_tex_filename();
  EXPECT_EQ(fs::path(face).parent_path(), kept) << face;
  EXPECT_EQ(lftest::TempDir::read(face), lftest::TempDir::read(sky));
}

// ---------------------------------------------------------------- links

// A save whose scene name is a symbolic link ("links/link.lfd" ->
// "../real/scene.lfd") writes the linked file; the stored texture names are
// relative to it, so the textures it keeps go beside it, and the scene finds
// them opened by either name.
enum class LinkedSave { save, save_as, save_as_copying, backup, export_selected };
struct LinkedCase {
  const char* name;
  LinkedSave how;
};

TEST_F(SaveTexTest, ASaveThroughALinkKeepsTexturesBesideTheLinkedFile) {
  const std::string lit = picture("pics/lit.bmp", 0xFFFF0000u);
  const LinkedCase cases[] = {
      {"save of a scene opened through the link", LinkedSave::save},
      {"save as onto the link", LinkedSave::save_as},
      {"save as onto the link, copying", LinkedSave::save_as_copying},
      {"backup onto the link", LinkedSave::backup},
      {"export onto the link", LinkedSave::export_selected},
  };
  int n = 0;
  for (const LinkedCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      lftest::MessageBoxRecorder leave;
      leave.answer(Answer::No);  // whatever the last round left unsaved
      frame->OnFileNew();
    }
    const fs::path folder = dir.path() / ("linked" + std::to_string(n++));
    const fs::path real = folder / "real", links = folder / "links";
    titled_scene(fs::relative(real / "scene.lfd", dir.path()).string());
    fs::create_directories(links);
    fs::create_symlink("../real/scene.lfd", links / "link.lfd");
    const std::string link = (links / "link.lfd").string();

    lftest::FileDialogScript dialogs;
    lftest::MessageBoxRecorder boxes;
    if (c.how == LinkedSave::save) {
      dialogs.accept({link});
      frame->OnFileOpen();
      ASSERT_EQ(world->get_project_filename(), link);
    } else {
      frame->OnFileNew();
      titled_scene(fs::relative(folder / "work" / "hall.lfd", dir.path()).string());
    }
    IModel* applied = add_model("applied");
    apply_entry(applied, "e" + std::to_string(n), {{WTM_DIFFUSE, lit, 1}});
    ASSERT_NE(tex(applied)->get_tex_filename().find(matlib::applied_textures_root()), std::string::npos);

    dialogs.accept({link});
    boxes.answer(Answer::Yes);  // the file dialog's "replace it?"
    switch (c.how) {
      case LinkedSave::save:
        ASSERT_EQ(frame->OnFileSave(), 1);
        break;
      case LinkedSave::save_as:
      case LinkedSave::save_as_copying:
        studiotest::answer_save_as(c.how == LinkedSave::save_as_copying);
        ASSERT_EQ(frame->OnFileSaveAs(), 1);
        break;
      case LinkedSave::backup:
        ASSERT_EQ(frame->SaveCopy(0), 1);
        break;
      case LinkedSave::export_selected:
        world->selection.set_by_list({applied});
        ASSERT_EQ(frame->SaveCopy(1), 1);
        break;
    }
    for (const std::string& text : boxes.texts())
      EXPECT_NE(text.find("已存在"), std::string::npos) << text;  // nothing but the question
    forget_working_copies();

    // Nothing new beside the link; the texture beside the linked file.
    EXPECT_EQ(lftest::TempDir::names_in(links), std::set<std::string>{"link.lfd"});
    EXPECT_TRUE(fs::is_symlink(links / "link.lfd"));
    EXPECT_EQ(lftest::TempDir::names_in(real / "scene_textures"), std::set<std::string>{"lit.bmp"});
    for (const std::string& opened : {(real / "scene.lfd").string(), link}) {
      SCOPED_TRACE(opened);
      const auto back = reopened(opened);
      ASSERT_EQ(back.count("applied"), 1u);
      EXPECT_EQ(fs::path(back.at("applied")).parent_path(), real / "scene_textures");
      EXPECT_EQ(lftest::TempDir::read(back.at("applied")), lftest::TempDir::read(lit));
    }
  }
}

// ---------------------------------------------------------------- presets

// One preset kind as the user meets it: made in its editor from a picture,
// applied from its panel, deleted from its panel; and the picture the
// scene (or the preset itself) shows.
struct PresetCase {
  const char* name;
  std::function<std::string(SaveTexTest&, const std::string& picture)> make;  // the preset file
  std::function<void(SaveTexTest&, const std::string& preset)> apply;
  std::function<void(SaveTexTest&, const std::string& preset)> remove;
  std::function<std::string(CBaseWorld&)> shown;  // the picture's file in a world
};

std::vector<PresetCase> preset_cases() {
  auto select = [](CImageListCtrl* list, const std::string& preview) {
    const int i = list->find_from_filename(preview);
    ASSERT_GE(i, 0) << preview;
    list->select_item(i, 0);
  };
  return {
      {"sky box",
       [](SaveTexTest& t, const std::string& pic) {
         AcceptOffer names;
         CDlgEditSkybox edit(t.world);
         edit.OnInitDialog();
         edit.SetFaceFile(ISkybox::FACE_BK, t.picture("faces/back.bmp", 0xFF102030u, 16));
         edit.SetFaceFile(ISkybox::FACE_UP, pic);
         edit.SaveSkyboxFile();
         return names.offers.empty() ? std::string()
                                     : appinfo::get_edit_time_skybox_path() + names.offers.back() + ".skybox";
       },
       [select](SaveTexTest& t, const std::string& preset) {
         auto* page = t.frame->findChild<CDlgSkybox*>();
         page->on_set_active(1);
         page->FillSkyboxList();
         select(page->list(), ISkybox::get_preview_img_file(preset));
         page->LoadSkyboxFile();
       },
       [select](SaveTexTest& t, const std::string& preset) {
         auto* page = t.frame->findChild<CDlgSkybox*>();
         select(page->list(), ISkybox::get_preview_img_file(preset));
         lftest::MessageBoxRecorder boxes;
         boxes.answer(Answer::Yes);
         page->library()->delete_selected(*page->list(), page);
       },
       [](CBaseWorld& w) {
         ISkybox* box = w.skybox_scene.get_sky_box();
         return box ? box->get_tex(ISkybox::FACE_UP)->get_tex_filename() : std::string();
       }},
      {"sun",
       [](SaveTexTest& t, const std::string& pic) {
         AcceptOffer names;
         CMyComPtr<ISunObj> sun = ISunObj::create_empty(t.world);
         CDlgSunEdit edit(t.world, 0, sun);
         edit.OnInitDialog();
         edit.AddFlareFile(pic);
         return edit.SaveSunFile();
       },
       [select](SaveTexTest&, const std::string& preset) {
         g_sun_panel->FillSunList();
         select(g_sun_panel->list(), ISunObj::get_preview_img_file(preset));
         g_sun_panel->LoadSunFile();
       },
       [select](SaveTexTest&, const std::string& preset) {
         select(g_sun_panel->list(), ISunObj::get_preview_img_file(preset));
         lftest::MessageBoxRecorder boxes;
         boxes.answer(Answer::Yes);
         g_sun_panel->DeleteSelected();
       },
       [](CBaseWorld& w) {
         ISunObj* sun = w.env_scene.get_sun_obj();
         return sun && !sun->get_flares().empty() ? sun->get_flares().front().tex->get_tex_filename() : std::string();
       }},
      {"UI style",
       [](SaveTexTest& t, const std::string& pic) {
         CMyComPtr<ITexture> tx = ITexture::create_empty(t.world->core, 1);
         tx->create_tex_file(pic.c_str(), nullptr, CTexFileCreateOpt(), 0);
         auto panel = IPanel::create_panel(t.world, FRect(0.1f, 0.1f, 0.3f, 0.3f), 0xFFFFFFFFu, tx);
         panel->set_name("pictured");
         t.world->ui_scene.get_active_stage()->panels.push_back(panel);
         AcceptOffer names;
         CDlgUiLib dlg(t.world);
         dlg.SaveStyle();
         // The page goes back to its defaults: only the style holds the panel.
         dlg.RestoreDefaultStyle();
         return names.offers.empty() ? std::string()
                                     : appinfo::get_edit_time_ui_path() + names.offers.back() + ".ui";
       },
       [](SaveTexTest& t, const std::string& preset) {
         CDlgUiLib dlg(t.world);
         for (int i = 0; i < dlg.GetList()->get_item_count(); ++i)
           if (dlg.GetStyleFile(i) == preset) dlg.GetList()->select_item(i, 0);
         lftest::MessageBoxRecorder boxes;
         boxes.answer(Answer::Yes);
         dlg.LoadStyle();
       },
       [](SaveTexTest& t, const std::string& preset) {
         CDlgUiLib dlg(t.world);
         for (int i = 0; i < dlg.GetList()->get_item_count(); ++i)
           if (dlg.GetStyleFile(i) == preset) dlg.GetList()->select_item(i, 0);
         lftest::MessageBoxRecorder boxes;
         boxes.answer(Answer::Yes);
         menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return int(CDlgUiLib::ID_DELETE); });
         dlg.OnRclickStyleList();
       },
       [](CBaseWorld& w) {
         for (CUiStage* s : w.ui_scene.get_all_stages())
           for (IPanel* p : s->get_all_panels())
             if (p->get_name() == "pictured" && p->get_tex()) return p->get_tex()->get_tex_filename();
         return std::string();
       }},
  };
}

TEST_F(SaveTexTest, ASceneKeepsThePicturesOfAPresetDeletedAfterTheSave) {
  int n = 0;
  for (const PresetCase& c : preset_cases()) {
    SCOPED_TRACE(c.name);
    world->new_project();
    const std::string pic = picture("pics/" + std::to_string(n) + "/look.bmp", 0xFF00A0F0u + n, 16);
    const std::string scene = titled_scene("scenes" + std::to_string(n++) + "/hall.lfd");
    const std::string preset = c.make(*this, pic);
    ASSERT_FALSE(preset.empty());
    c.apply(*this, preset);
    ASSERT_FALSE(c.shown(*world).empty());
    lftest::MessageBoxRecorder boxes;
    ASSERT_EQ(frame->OnFileSave(), 1);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    c.remove(*this, preset);
    ASSERT_FALSE(fs::exists(preset));
    ASSERT_FALSE(fs::exists(appinfo::get_lfd_texture_path(preset)));
    forget_working_copies();

    CBaseWorld back;
    ASSERT_EQ(back.open_project(scene), 1);
    const std::string shown = c.shown(back);
    EXPECT_EQ(fs::path(shown).parent_path().string() + "/", appinfo::get_lfd_texture_path(scene)) << shown;
    EXPECT_EQ(lftest::TempDir::read(shown), lftest::TempDir::read(pic)) << shown;
  }
}

TEST_F(SaveTexTest, APictureNamedLikeThePreviewKeepsItsBytes) {
  int n = 0;
  for (const PresetCase& c : preset_cases()) {
    SCOPED_TRACE(c.name);
    world->new_project();
    const std::string pic = picture("pics/" + std::to_string(n++) + "/preview.jpg", 0xFFE0C000u, 16);
    const std::string preset = c.make(*this, pic);
    ASSERT_FALSE(preset.empty());
    const std::string folder = appinfo::get_lfd_texture_path(preset);
    // The preview is the preset's own picture, not the one picked.
    ASSERT_TRUE(fs::exists(folder + "preview.jpg"));
    EXPECT_NE(lftest::TempDir::read(folder + "preview.jpg"), lftest::TempDir::read(pic));
    c.apply(*this, preset);
    const std::string shown = c.shown(*world);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(lftest::TempDir::read(shown), lftest::TempDir::read(pic)) << shown;
  }
}

}  // namespace
