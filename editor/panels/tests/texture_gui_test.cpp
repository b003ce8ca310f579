// The texture dialogs: the texture manager (list, totals, its commands and
// closing), the load strategy dialog and the image viewer's video-memory page.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/panels/texture/devtexprop.h"
#include "editor/panels/texture/devtexstrategy.h"
#include "editor/panels/texture/texfileman.h"
#include "editor/panels/texture/texfilelist.h"
#include "editor/panels/texture/texmemory.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/vport.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/imgstatic.h"
#include "outside/lfui/texlencombo.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/texture/texfile.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"
#include "testsupport/namedpipe.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

// Every pixel gets the same value, so the tests built on these files can check sizes, formats and
// byte counts but say nothing about picture content.
std::string bmp_bytes(int w, int h) {
  std::vector<std::uint32_t> px(std::size_t(w) * h, 0xFF336699u);
  const auto bytes = platform::imageio::encode_bmp24(px.data(), w, h, std::size_t(w), true);
  return std::string(bytes.begin(), bytes.end());
}

// Runs fn on the first visible dialog of that name once it is shown.
void when_shown(const QString& name, std::function<void(QDialog*)> fn) {
  // A zero timer that re-arms itself looks once per pass of the event loop until the dialog is
  // visible. It has to be armed before the call that opens the dialog, because a modal exec()
  // blocks the caller and fn then runs inside the dialog's own loop. There is no time limit, and
  // fn often captures locals by reference, so those must stay alive until it has run.
  QTimer::singleShot(0, [name, fn]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return fn(d);
    when_shown(name, fn);
  });
}

template <class T>
T* ctl(QWidget* dlg, int id) {
  // Controls are found by object name, so id 3207 looks for "ctl_3207". The child must also be a T
  // or derive from it; otherwise the result is null, and most callers use it unchecked.
  return dlg->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
}
std::string text(QWidget* dlg, int id) { return ctl<QLabel>(dlg, id)->text().toStdString(); }

// A view of the world that counts its draws.
class CountingView : public CVport {
 public:
  // The view is bound to the world but stays out of its list of shown views until the fixture adds
  // it there.
  explicit CountingView(CBaseWorld* w) : CVport(w, 0, 0) {}
  // Replaces the real drawing, so a redraw request costs nothing and leaves only a higher count.
  // Tests take the count before an action and expect a greater one afterwards, not an exact
  // number.
  void update_view() override { ++draws; }
  int draws = 0;
};

// Holds a fixed display mode for as long as the object lives, so that creating a windowed device
// doesn't depend on the machine's screen. The destructor clears the override rather than restoring
// an earlier one, so two of these must not be nested.
class DesktopMode {
 public:
  DesktopMode() { gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8}); }
  ~DesktopMode() { gfx::set_display_mode_override(std::nullopt); }
};

// A world with a device, so that textures are built, and a counted view.
class TexDlgTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    world = new CWorld();
    auto* device = new CDevice(world->core);
    // The device is checked before the world gets it. A failure here ends SetUp and the test body
    // does not run.
    ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, 32, 32), 1);
    world->init_3d_envment(device);
    view = std::make_unique<CountingView>(world);
    // The world's list holds a plain pointer while the fixture owns the view, which is why
    // TearDown empties the list first.
    world->shown_views.push_back(view.get());
  }
  // The order matters: the list of views, the selection, the models and the texture handles are
  // all let go while the world and its core still exist, and the world is deleted last. Left to
  // the fixture's destructor, the models and handles would be released after the world had gone.
  void TearDown() override {
    world->shown_views.clear();
    world->selection.free(1);
    models.clear();
    handles.clear();
    delete world;
  }
  CTexFileMan* man() const { return world->core->tex_man; }
  // A picture of w x h and an (enabled) handle that names it.
  CTexFile* texture(const std::string& name, int w, int h, int enabled = 1,
                    const CTexFileCreateOpt& opt = CTexFileCreateOpt()) {
    // The file really exists below tex/ in the test's temporary folder, so a name such as
    // "sub/a.bmp" gives the same file name in a second folder.
    const std::string file = dir.write("tex/" + name, bmp_bytes(w, h)).string();
    CMyComPtr<ITexture> t = ITexture::create_empty(world->core, enabled);
    t->create_tex_file(file.c_str(), nullptr, opt, 0);
    // The fixture keeps the handle for the whole test; the returned pointer is only borrowed and
    // must not be used after TearDown.
    handles.push_back(t);
    return t->get_tex_file();
  }
  // A model whose diffuse texture is the file.
  IModel* model_using(const std::string& name, const std::string& file) {
    // Builds a unit box and gives its material's diffuse slot the named file. The slot is enabled
    // before the file is set, the same state in which the fixture's own textures get built.
    auto m = IModel::create_empty(world, name);
    m->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_box(1, 1, 1), nullptr));
    ITexture* t = m->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    // The model search goes through the world's scene, so the model has to be entered there; the
    // second reference in models is for the fixture.
    world->model_scene.models.push_back(m);
    models.push_back(m);
    return m;
  }
  // Changes a copy of the current strategy and applies that, so fields the callback leaves alone
  // keep their values and successive calls add up. Textures that are already loaded are rebuilt by
  // it: a factor of 1 turns 64x64 into 32x32.
  void set_strategy(const std::function<void(CTexStrategy&)>& change) {
    CTexStrategy s = man()->get_strategy();
    change(s);
    man()->apply_new_strategy(world->get_device()->get_dev(), &s, nullptr);
  }

  // Declared before the other members and set up with the fixture object, so the display mode is
  // already fixed when SetUp creates the device.
  DesktopMode desktop;
  // Records the message boxes and supplies their answers, so a dialog under test never waits for a
  // user. Tests with several rounds clear it between them, or the texts would pile up.
  lftest::MessageBoxRecorder boxes;
  CWorld* world = nullptr;
  std::unique_ptr<CountingView> view;
  std::vector<CMyComPtr<ITexture>> handles;
  std::vector<CMyComPtr<IModel>> models;
};

// ---- memory texts and the used bar ----

TEST(TexMemory, MegabyteTexts) {
  // A megabyte here is 1,000,000 bytes, not 1,048,576, which is why 1048576 reads 1.049. The third
  // decimal is rounded: 349524 bytes are 0.349524 and show as 0.350.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.000 M"},        {1048576, "1.049 M"},
      {32000000, "32.000 M"}, {349524, "0.350 M"},  // 256 x 256 A8R8G8B8 with all mips
      {123456789, "123.457 M"}};
  for (const auto& [bytes, want] : cases) EXPECT_EQ(TexMemText(bytes), want) << bytes;
}

// The width is full * used / available, for example 200 * 16000000 / 32000000 = 100. It is 0 when
// available is not positive and is held at 32767 above that. The product must be formed in 64
// bits: 200 * 16000000 is 3.2 billion, more than a 32-bit int holds.
TEST(TexMemory, UsedBarWidth) {
  struct Case {
    int full;
    std::int64_t used, available;
    int want;
  } cases[] = {
      {200, 16000000, 32000000, 100},
      {200, 48000000, 32000000, 300},  // more used than available: wider than the full bar
      {200, 0, 32000000, 0},
      {200, 16000000, 0, 0},            // nothing available (an unreadable probe file)
      {200, 16000000, -1, 0},
      {200, 16000000, 1, 32767},        // a tiny available total stays a widget size
      {200, std::int64_t(1) << 40, 3, 32767},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UsedMemBarWidth(c.full, c.used, c.available), c.want) << c.used << " / " << c.available;
}

// ---- texture manager ----

TEST_F(TexDlgTest, ListsAndCountsOnlyEnabledUnflaggedFiles) {
  CTexFile* shown = texture("a.bmp", 64, 64);
  CTexFile* off = texture("b.bmp", 64, 64, 0);
  CTexFile* flagged = texture("c.bmp", 32, 32);
  // A loaded and enabled texture still stays out of the list and the totals once it is flagged.
  flagged->set_flag(1);
  CTexFile* gone = texture("d.bmp", 16, 16);
  ASSERT_EQ(shown->is_loaded(), 1);
  ASSERT_EQ(off->is_loaded(), 0);
  // Only the two files that should be listed are added up, so the total also proves that the
  // flagged one isn't counted.
  const std::int64_t used = shown->get_size_in_byte() + gone->get_size_in_byte();
  // The picture is deleted after loading but before the dialog opens. The row must stay, since the
  // texture is still in memory, while the columns read from the file have nothing to show.
  fs::remove(gone->get_abs_tex_filename());

  CDlgTexFileMan dlg;
  CTexFileListCtrl* list = dlg.GetList();
  ASSERT_EQ(list->get_item_count(), 2);
  EXPECT_EQ(list->get_filename(0), shown->get_abs_tex_filename());
  EXPECT_EQ(list->get_filename(1), gone->get_abs_tex_filename());
  EXPECT_EQ(list->get_mode(), 0);
  EXPECT_EQ(text(&dlg, 3207), "2");
  EXPECT_EQ(text(&dlg, 3205), TexMemText(used));

  const std::string file_size = TexMemText(std::int64_t(fs::file_size(shown->get_abs_tex_filename())));
  // The mip count is that of the full chain: 64, 32, 16, 8, 4, 2, 1 makes 7 levels, and the 16x16
  // texture below has 5. The first size column comes from the file, the second from the texture.
  const std::vector<std::string> row0 = {"a.bmp", file_size, "64x64", "64x64", "A8R8G8B8", "7",
                                         TexMemText(shown->get_size_in_byte())};
  // The missing file keeps what the texture in memory says.
  const std::vector<std::string> row1 = {"d.bmp", "Unknow", "Unknow", "16x16", "A8R8G8B8", "5",
                                         TexMemText(gone->get_size_in_byte())};
  for (int c = 0; c < CTexFileListCtrl::kColumns; ++c) {
    EXPECT_EQ(list->get_report_column_text(0, c), row0[std::size_t(c)]) << c;
    EXPECT_EQ(list->get_report_column_text(1, c), row1[std::size_t(c)]) << c;
  }
  std::vector<std::string> titles;
  for (int c = 0; c < list->get_report_column_count(); ++c) titles.push_back(list->get_report_column_title(c));
  EXPECT_EQ(titles, (std::vector<std::string>{"文件名", "文件大小", "原始尺寸", "内存尺寸", "内存格式", "Mipmap",
                                              "内存占用"}));
}

TEST_F(TexDlgTest, ListIsSortedByFileNameWithoutRegardToCase) {
  // Loaded in an order that is neither the names' nor their byte order.
  texture("c.bmp", 16, 16);
  // Byte order would put the capitals B and D before every small letter; the expected list has c
  // before D. "sub/a.bmp" comes before "B.bmp", which shows that the file name is compared and not
  // the path.
  texture("B.bmp", 16, 16);
  texture("sub/a.bmp", 16, 16);
  texture("D.bmp", 16, 16);
  texture("a.bmp", 16, 16);
  texture("b_2.bmp", 16, 16);

  CDlgTexFileMan dlg;
  CTexFileListCtrl* list = dlg.GetList();
  std::vector<std::string> shown;
  for (int i = 0; i < list->get_item_count(); ++i)
    shown.push_back(fs::relative(list->get_filename(i), dir.path() / "tex").string());
  // Same names in two folders follow their paths.
  EXPECT_EQ(shown, (std::vector<std::string>{"a.bmp", "sub/a.bmp", "B.bmp", "b_2.bmp", "c.bmp", "D.bmp"}));
  // Every row belongs to its item after the sort.
  for (int i = 0; i < list->get_item_count(); ++i)
    EXPECT_EQ(list->get_report_column_text(i, 0), fs::path(list->get_filename(i)).filename().string()) << i;
}

TEST_F(TexDlgTest, EmptySceneAndTheAvailableTotalFromTheProbe) {
  const std::string ini = "config/lumenfield/gpuprobe.ini";
  struct Case {
    const char* probe;  // null: no probe file
    const char* available;
  } cases[] = {{nullptr, "32.000 M"}, {"[video_card]\r\ntotal_mem=1048576\r\n", "1.049 M"}};
  // The case without a probe file has to come first, because the file written for the second case
  // stays in the folder. The dialog is created inside the loop, after the write, so that each one
  // sees its own total.
  for (const Case& c : cases) {
    if (c.probe) dir.write(ini, c.probe);
    CDlgTexFileMan dlg;
    EXPECT_EQ(dlg.GetList()->get_item_count(), 0);
    EXPECT_EQ(text(&dlg, 3207), "0");
    EXPECT_EQ(text(&dlg, 3205), "0.000 M");
    EXPECT_EQ(text(&dlg, 3206), c.available);
    EXPECT_EQ(ctl<CColorBtn>(&dlg, 3233)->width(), 0);
  }
}

TEST_F(TexDlgTest, UsedBarAgainstTheFullBar) {
  CTexFile* f = texture("a.bmp", 256, 256);
  // 256x256 at 4 bytes a pixel is 262144 bytes, and the smaller mip levels bring it to 349524. The
  // totals below follow from this number: 699048 is twice as much and 87381 a quarter.
  ASSERT_EQ(f->get_size_in_byte(), 349524);
  // Available: twice what is used, a quarter of it, and an unreadable total.
  struct Case {
    const char* total;
    double share;
  } cases[] = {{"699048", 0.5}, {"87381", 4.0}, {"lots", 0.0}};
  for (const Case& c : cases) {
    dir.write("config/lumenfield/gpuprobe.ini", std::string("[video_card]\r\ntotal_mem=") + c.total + "\r\n");
    CDlgTexFileMan dlg;
    const QRect full = ctl<CColorBtn>(&dlg, 1005)->geometry();
    const QRect used = ctl<CColorBtn>(&dlg, 3233)->geometry();
    // The expected width is cut down to a whole number, not rounded, which matters when the full
    // bar has an odd width. With a quarter available the bar is four times as wide as the full one
    // and is not clipped to it.
    EXPECT_EQ(used.width(), int(full.width() * c.share)) << c.total;
    EXPECT_EQ(used.height(), full.height());
    EXPECT_EQ(used.topLeft(), full.topLeft());
  }
}

TEST_F(TexDlgTest, SearchSelectsTheModelsOfTheSelectedTextures) {
  CTexFile* a = texture("a.bmp", 8, 8);
  texture("b.bmp", 8, 8);
  // The model names the same path as the listed texture, and that path is what links the two. The
  // second model uses another file and must stay unselected.
  IModel* user = model_using("box01", a->get_abs_tex_filename());
  model_using("box02", dir.write("tex/other.bmp", bmp_bytes(8, 8)).string());

  CDlgTexFileMan dlg;
  // With no row selected the command still answers, with the same words as for a texture no model
  // uses, and it leaves the world's selection empty.
  dlg.OnSearch();  // nothing selected
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"场景中没有模型使用该贴图，该贴图有可能用在其他非模型的物体中!"});
  EXPECT_EQ(world->selection.size(), 0);
  boxes.clear();
  dlg.GetList()->select_item(0, 0);
  // Both rows stay selected, as the next search covers a.bmp and b.bmp together. Nothing uses
  // b.bmp, so the count of 1 comes from a.bmp alone.
  dlg.GetList()->select_item(1, 0);
  dlg.OnSearch();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"有 1 个模型使用了该贴图，这些模型已被设置为选择。"});
  ASSERT_EQ(world->selection.size(), 1);
  EXPECT_TRUE(world->selection.is_selected(user));
}

class TexManMenus : public TexDlgTest {
 protected:
  void SetUp() override {
    TexDlgTest::SetUp();
    // Stands in for showing a popup menu: it notes each entry's command, text and check mark, then
    // returns choose as if the user had picked it. The call returns at once, so the click that
    // opened the menu is complete when click() returns.
    old_exec_ = menufun::set_menu_exec_handler([this](QMenu* m, const QPoint&) {
      menu.clear();
      for (QAction* a : m->actions())
        menu.emplace_back(menufun::get_command(a), a->text().toStdString(), a->isChecked());
      return choose;
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so the old one is put back before anything is torn down.
    menufun::set_menu_exec_handler(old_exec_);
    TexDlgTest::TearDown();
  }
  // The command the next menu returns; it has to be set before the click that opens the menu.
  int choose = 0;
  std::vector<std::tuple<int, std::string, bool>> menu;
  menufun::MenuExecHandler old_exec_;
};

TEST_F(TexManMenus, ViewModeAndContextMenu) {
  texture("a.bmp", 8, 8);
  CDlgTexFileMan dlg;
  auto* mode = ctl<QPushButton>(&dlg, 3232);
  choose = 32875;
  mode->click();
  EXPECT_EQ(dlg.GetList()->get_mode(), 1);
  // The button is checkable but must not stay pressed once its menu has closed.
  EXPECT_FALSE(mode->isChecked());
  choose = 32872;
  mode->click();
  // The record is of the second menu, filled before its choice took effect. So the details entry
  // is still the checked one here, although the list is back in mode 0 afterwards.
  EXPECT_EQ(menu, (std::vector<std::tuple<int, std::string, bool>>{{32872, "列表", false}, {32875, "详细资料", true}}));
  EXPECT_EQ(dlg.GetList()->get_mode(), 0);

  // A right click beside any selection shows nothing.
  menu.clear();
  // Row -1 is a click on empty space. The recorded menu was cleared just before, so an empty one
  // means that no menu was opened at all.
  emit dlg.GetList()->item_right_clicked(-1, QPoint());
  EXPECT_TRUE(menu.empty());
  dlg.GetList()->select_item(0, 0);
  choose = ID_TEXMAN_SEARCH;
  emit dlg.GetList()->item_right_clicked(0, QPoint());
  EXPECT_EQ(menu, (std::vector<std::tuple<int, std::string, bool>>{{32876, "查看图片属性", false},
                                                                   {32945, "搜索所有使用该贴图的模型", false}}));
  // This message comes from the search command, so the menu's choice was carried out and not just
  // returned.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"场景中没有模型使用该贴图，该贴图有可能用在其他非模型的物体中!"});
}

TEST_F(TexDlgTest, CancelledStrategyStillRefreshesRowsAndTotals) {
  CTexFile* f = texture("a.bmp", 64, 64);
  CDlgTexFileMan dlg;
  ASSERT_EQ(dlg.GetList()->get_report_column_text(0, 3), "64x64");
  const int draws = view->draws;
  // Meanwhile the textures become smaller; the dialog is cancelled.
  when_shown("dlg_214", [&](QDialog* d) {
    set_strategy([](CTexStrategy& s) { s.set_auto_size_factor(1); });
    // Button 2 cancels, so the dialog itself applies nothing. Any change in the row below can only
    // come from the refresh that follows the dialog.
    ctl<QPushButton>(d, 2)->click();
  });
  dlg.OnStrategy();
  EXPECT_EQ(dlg.GetList()->get_report_column_text(0, 3), "32x32");
  EXPECT_EQ(text(&dlg, 3205), TexMemText(f->get_size_in_byte()));
  EXPECT_GT(view->draws, draws);
}

TEST_F(TexDlgTest, ViewerFormatPageChangesOneTextureAndTheRowFollows) {
  CTexFile* a = texture("a.bmp", 64, 64);
  CTexFile* b = texture("b.bmp", 64, 64);
  // The viewer's tab is remembered in a global, so the test sets it before use and puts it back to
  // 0 at the end; otherwise the next test's viewer would open on another page.
  g_img_viewer_tab = 0;
  CDlgTexFileMan dlg;
  // No callback is armed yet, so a viewer opened here would block the test.
  dlg.OnView();  // nothing selected: no viewer
  dlg.GetList()->select_item(1, 0);
  bool seen = false;
  when_shown("dlg_160", [&](QDialog* d) {
    seen = true;
    d->findChild<QTabWidget*>("ctl_1190")->setCurrentIndex(1);
    auto* page = d->findChild<CDlgDevTexProp*>("dlg_210");
    ctl<QRadioButton>(page, 3178)->setChecked(true);
    // The two lengths differ on purpose: a mix-up of width and height would show as 32x16 in the
    // row.
    ctl<CTexLenCombo>(page, 3192)->set_cur_value(16);
    ctl<CTexLenCombo>(page, 3193)->set_cur_value(32);
    ctl<QPushButton>(page, 3187)->click();
    d->reject();
  });
  dlg.OnView();
  EXPECT_TRUE(seen);
  // Changing the page inside the viewer is remembered for the next time it opens.
  EXPECT_EQ(g_img_viewer_tab, 1);
  EXPECT_EQ(b->get_sur_desc().width, 16u);
  // Both files started out alike, so this shows that the options were applied to the viewed
  // texture alone and not through the common strategy.
  EXPECT_EQ(a->get_sur_desc().width, 64u);
  EXPECT_EQ(dlg.GetList()->get_report_column_text(1, 3), "16x32");
  EXPECT_EQ(text(&dlg, 3205), TexMemText(a->get_size_in_byte() + b->get_size_in_byte()));
  g_img_viewer_tab = 0;
}

// 查看图片 on a picture of the scene that is there but cannot be read as a
// file (a named pipe, a folder or a device by its name) says why on either
// page, where it said only "文件读取失败!" (a folder "文件未找到!") before; a
// picture that is not there and a file that is no picture keep their
// words. Nothing waits on the named pipe.
TEST_F(TexDlgTest, ViewerSaysWhyAPictureCannotBeRead) {
  const fs::path tex = dir.path() / "tex";
  fs::create_directories(tex);
  // Opening a named pipe for reading normally waits for a writer, so any code that opens the path
  // without first checking its kind would hang. The helper reports that at the end of the test.
  lftest::NamedPipe pipe(tex / "wall.png");
  fs::create_directories(tex / "floor.png");
  fs::create_symlink("/dev/null", tex / "screen.png");
  const std::string junk = dir.write("tex/junk.png", "not a picture at all").string();
  const struct {
    std::string file;
    std::string first_page, second_page;
  } cases[] = {
      {pipe.str(), "文件读取失败! (是命名管道, 不是普通文件, 无法读取)", "图片加载失败! (是命名管道, 不是普通文件, 无法读取)"},
      {(tex / "floor.png").string(), "文件读取失败! (是文件夹, 不是文件)", "图片加载失败! (是文件夹, 不是文件)"},
      {(tex / "screen.png").string(), "文件读取失败! (是设备, 不是普通文件, 无法读取)",
       "图片加载失败! (是设备, 不是普通文件, 无法读取)"},
      {(tex / "gone.png").string(), "文件未找到!", "图片加载失败!"},
      {junk, "文件读取失败!", "图片加载失败!"},
  };
  for (const auto& c : cases) {
    CMyComPtr<ITexture> t = ITexture::create_empty(world->core, 1);
    t->create_tex_file(c.file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    // Loading must fail for all five, yet each file has to stay listed through its enabled handle,
    // or the viewer could not be opened on it.
    ASSERT_EQ(t->get_tex_file()->is_loaded(), 0) << c.file;
    handles.push_back(t);
  }
  CDlgTexFileMan dlg;
  CTexFileListCtrl* list = dlg.GetList();
  for (const auto& c : cases)
    for (int page : {0, 1}) {
      SCOPED_TRACE(c.file + " page " + std::to_string(page));
      const int row = list->find_from_filename(c.file);
      ASSERT_NE(row, -1) << "not listed";
      // The viewer works on the selection, so the row of the previous round has to go first.
      list->clear_selected_items();
      list->select_item(row, 1);
      // Set before the viewer opens, since it starts on the remembered page. The two pages word
      // the same failure differently.
      g_img_viewer_tab = page;
      // Stays empty until the callback runs, which separates a viewer that never opened from one
      // that opened with an empty message.
      std::optional<std::string> said;
      when_shown("dlg_160", [&](QDialog* d) {
        said = ctl<CImgStatic>(d, 3174)->get_message_text();
        d->reject();
      });
      ctl<QPushButton>(&dlg, 3200)->click();  // 查看图片
      ASSERT_TRUE(said.has_value()) << "no viewer";
      EXPECT_EQ(*said, page == 0 ? c.first_page : c.second_page);
    }
  g_img_viewer_tab = 0;
  EXPECT_FALSE(pipe.waited()) << "the texture manager or the viewer waited on the named pipe";
}

TEST_F(TexDlgTest, EveryClosePathStopsTheLoaderFirst) {
  texture("a.bmp", 8, 8);
  // Atomic because the hook raises it on the loader's thread while the test reads it on its own.
  std::atomic<int> entered{0};
  // The hook holds the loader in the middle of a picture until it is told to stop. Every close
  // below therefore meets a running thread, not one that happens to be finished.
  CImageListCtrl::set_decode_hook([&](const std::string&, const std::function<void()>& wait_for_stop) {
    ++entered;
    wait_for_stop();
  });
  const std::function<void(QDialog*)> closers[] = {
      [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); },
      [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
      [](QDialog* d) { d->close(); },
  };
  const int results[] = {QDialog::Accepted, QDialog::Rejected, QDialog::Rejected};
  for (int i = 0; i < 3; ++i) {
    entered = 0;
    CDlgTexFileMan dlg;
    when_shown("dlg_286", [&, i](QDialog* d) {
      // Closing waits until the loader is inside the hook; closing sooner could pass without a
      // thread to stop.
      if (!lftest::wait_until([&]() { return entered > 0; })) ADD_FAILURE() << "the loader never started";
      closers[i](d);
    });
    EXPECT_EQ(dlg.exec(), results[i]) << i;
    // Checked while the dialog still exists, so the thread must have been stopped by the closing
    // itself and not by the destructor.
    EXPECT_FALSE(dlg.GetList()->is_thread_running()) << i;
  }
  // The hook refers to the local counter, so it has to be removed before that goes out of scope.
  CImageListCtrl::set_decode_hook(nullptr);
}

// ---- load strategy ----

TEST_F(TexDlgTest, StrategyReductionEntries) {
  CDlgDevTexStrategy dlg;
  auto* factor = ctl<QComboBox>(&dlg, 3212);
  std::vector<std::string> entries;
  for (int i = 0; i < factor->count(); ++i) entries.push_back(factor->itemText(i).toStdString());
  // The position in the list is the factor itself: entry n stands for 1 / 2^n, so index 3 is 1 /
  // 8.
  EXPECT_EQ(entries, (std::vector<std::string>{"1 / 1", "1 / 2", "1 / 4", "1 / 8", "1 / 16", "1 / 32", "1 / 64"}));
  EXPECT_TRUE(factor->isEnabled());
  // With the default strategy the size follows the image, so the factor can be chosen and the
  // fixed length cannot.
  EXPECT_FALSE(ctl<QWidget>(&dlg, 3192)->isEnabled());
  EXPECT_FALSE(ctl<QPushButton>(&dlg, 4)->isEnabled());
  EXPECT_TRUE(ctl<QCheckBox>(&dlg, 3450)->isHidden());
}

TEST_F(TexDlgTest, StrategyUntouchedIsNoChangeEvenWithValuesTheCombosLack) {
  struct Case {
    const char* what;
    std::function<void(CTexStrategy&)> stored;
  } cases[] = {
      {"defaults", [](CTexStrategy&) {}},
      {"factor 9", [](CTexStrategy& s) { s.set_auto_size_factor(9); }},
      {"max clamp 1000 on", [](CTexStrategy& s) {
         s.set_use_max_clamp(1);
         s.set_max_clamp_value(1000);
       }},
      {"min clamp 3, mips 20", [](CTexStrategy& s) {
         s.set_min_clamp_value(3);
         s.set_mipcount(20);
       }},
      {"256 x 256", [](CTexStrategy& s) { s.set_size(ISize(256, 256)); }},
      {"type-3 DXT1", [](CTexStrategy& s) { s.set_format(TEX_TYPE_EXTRA, gfx::FMT_DXT1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to the defaults first, since each change is applied on top of the current strategy and
    // the cases would otherwise mix.
    set_strategy([](CTexStrategy& s) { s.set_default(); });
    set_strategy(c.stored);
    const CTexStrategy before = man()->get_strategy();
    boxes.clear();
    CDlgDevTexStrategy dlg;
    dlg.OnOK();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"参数并没有改动!"});
    // The result is still 0, so the dialog was not accepted; the comparison after it shows that
    // the stored strategy kept even the values the controls cannot show.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(man()->get_strategy().is_same(&before), 1);
  }
}

TEST_F(TexDlgTest, StrategyFactorCountsOnlyWhileTheSizeFollowsTheImage) {
  struct Case {
    ISize size;
    std::vector<std::string> said;
  } cases[] = {
      {ISize(0, 0), {"系统将重新装载所有纹理，是否继续?"}},
      {ISize(256, 256), {"参数并没有改动!"}},
  };
  for (const Case& c : cases) {
    set_strategy([&](CTexStrategy& s) { s.set_size(c.size); });
    boxes.clear();
    // A question appears only in the first case. The answer No lets the test see that it was asked
    // without any reload taking place.
    boxes.answer(Answer::No);
    CDlgDevTexStrategy dlg;
    ctl<QComboBox>(&dlg, 3212)->setCurrentIndex(3);
    // With a size of 0 x 0 the image decides and the new factor is a real change. With 256 x 256
    // the factor has no effect, so the same edit counts as none.
    dlg.OnOK();
    EXPECT_EQ(boxes.texts(), c.said) << c.size.cx;
    EXPECT_EQ(dlg.result(), 0);  // No keeps it open too
    EXPECT_EQ(man()->get_strategy().get_auto_size_factor(), 0);
  }
}

TEST_F(TexDlgTest, StrategyRefusesAMissingFormatOrSize) {
  {
    CDlgDevTexStrategy dlg;
    ctl<CFmtCombo>(&dlg, 3209)->setCurrentIndex(-1);
    dlg.OnOK();
  }
  {
    // A new dialog starts from the stored strategy, so the format removed in the first one does
    // not block the size check here.
    CDlgDevTexStrategy dlg;
    ctl<QRadioButton>(&dlg, 3178)->click();
    EXPECT_FALSE(ctl<QComboBox>(&dlg, 3212)->isEnabled());
    ctl<CTexLenCombo>(&dlg, 3192)->set_cur_value(128);
    ctl<CTexLenCombo>(&dlg, 3193)->setEditText("100");  // not a length on offer
    dlg.OnOK();
  }
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"请选择一个正确的格式!", "请指定一个正确的尺寸!"}));
  EXPECT_EQ(boxes.boxes()[1].icon, platform::ui::Icon::Error);
  // The refused size was not stored: 0 still means that the size follows the image.
  EXPECT_EQ(man()->get_strategy().get_size().cx, 0);
}

TEST_F(TexDlgTest, StrategyYesReloadsEveryTexture) {
  CTexFile* a = texture("a.bmp", 64, 64);
  CTexFile* b = texture("b.bmp", 128, 32);
  // The format for this type is set beforehand and not touched in the dialog, so that the test can
  // see it survive an OK that changes other fields.
  set_strategy([](CTexStrategy& s) { s.set_format(TEX_TYPE_EXTRA, gfx::FMT_DXT1); });
  boxes.answer(Answer::Yes);
  CDlgDevTexStrategy dlg;
  ctl<QComboBox>(&dlg, 3212)->setCurrentIndex(1);
  ctl<CFmtCombo>(&dlg, 3208)->set_cur_value(gfx::FMT_R5G6B5);
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const CTexStrategy& s = man()->get_strategy();
  EXPECT_EQ(s.get_auto_size_factor(), 1);
  EXPECT_EQ(s.get_format(TEX_TYPE_EXTRA, gfx::FMT_UNKNOWN), gfx::FMT_DXT1);
  EXPECT_EQ(a->get_sur_desc().width, 32u);
  EXPECT_EQ(a->get_sur_desc().format, gfx::FMT_R5G6B5);
  // Factor 1 halves both sides whatever the shape: 128x32 becomes 64x16.
  EXPECT_EQ(b->get_sur_desc().width, 64u);
  EXPECT_EQ(b->get_sur_desc().height, 16u);
}

// ---- the viewer's video-memory page ----

TEST_F(TexDlgTest, FormatPageShowsTheTextureAndItsOptions) {
  CTexFileCreateOpt opt;
  // The type and the format belong together: the page shows the chosen format with its custom type
  // button set. Every option here differs from its default, so a control that was not filled would
  // be noticed.
  opt.set_desired_tex_type(TEX_TYPE_USER);
  opt.set_desired_user_format(gfx::FMT_DXT1);
  opt.set_desired_size(ISize(32, 16));
  opt.set_desired_mipcount(3);
  CTexFile* f = texture("a.bmp", 64, 64, 1, opt);
  ASSERT_EQ(f->is_loaded(), 1);
  CDlgDevTexProp page;
  page.SetTexFile(f);
  page.Refresh();
  EXPECT_EQ(text(&page, 1038), "32 x 16");
  EXPECT_EQ(text(&page, 3189), "DXT1");
  EXPECT_EQ(text(&page, 3190), "3");
  EXPECT_EQ(text(&page, 3194), TexMemText(f->get_size_in_byte()));
  EXPECT_TRUE(ctl<QRadioButton>(&page, 3178)->isChecked());
  EXPECT_EQ(ctl<CTexLenCombo>(&page, 3192)->get_cur_value(), 32);
  EXPECT_EQ(ctl<CTexLenCombo>(&page, 3193)->get_cur_value(), 16);
  EXPECT_TRUE(ctl<QRadioButton>(&page, 3186)->isChecked());
  EXPECT_EQ(ctl<CFmtCombo>(&page, 3195)->get_cur_value(), int(gfx::FMT_DXT1));
  EXPECT_TRUE(ctl<QRadioButton>(&page, 3182)->isChecked());
  EXPECT_EQ(ctl<CMipmapCombo>(&page, 3196)->get_cur_value(), 3);

  // Without a texture the page must switch its controls off; after SetTexFile it is Refresh that
  // brings them up to date.
  page.SetTexFile(nullptr);
  page.Refresh();
  EXPECT_FALSE(ctl<QPushButton>(&page, 3187)->isEnabled());
  EXPECT_FALSE(ctl<QRadioButton>(&page, 3177)->isEnabled());
}

TEST_F(TexDlgTest, FormatPageRefusesSizesThatAreNotPositiveNumbers) {
  CTexFile* f = texture("a.bmp", 64, 64);
  CDlgDevTexProp page;
  page.SetTexFile(f);
  page.Refresh();
  ctl<QRadioButton>(&page, 3178)->setChecked(true);
  // One case each for text, a negative number, zero and an empty field. The bad value is sometimes
  // the width and sometimes the height, so both must be checked.
  const std::pair<const char*, const char*> sizes[] = {{"abc", "32"}, {"-8", "32"}, {"32", "0"}, {"32", ""}};
  for (const auto& [w, h] : sizes) {
    boxes.clear();
    ctl<CTexLenCombo>(&page, 3192)->setEditText(w);
    ctl<CTexLenCombo>(&page, 3193)->setEditText(h);
    page.OnApply();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"请选择一个正确的尺寸!"}) << w << " x " << h;
  }
  // The refusal comes before anything is written: the options, the texture and the project's save
  // mark are all as before.
  EXPECT_EQ(f->get_create_opt().get_desired_size().cx, 0);
  EXPECT_EQ(f->get_sur_desc().width, 64u);
  EXPECT_EQ(world->is_project_need_save(), 0);

  // Custom type without a format; given mip levels without a count.
  boxes.clear();
  ctl<QRadioButton>(&page, 3177)->setChecked(true);
  ctl<QRadioButton>(&page, 3186)->setChecked(true);
  ctl<CFmtCombo>(&page, 3195)->setCurrentIndex(-1);
  page.OnApply();
  // Leaving the custom type gets the second apply past the format check, so that it reaches the
  // missing mip count.
  ctl<QRadioButton>(&page, 3183)->setChecked(true);
  ctl<QRadioButton>(&page, 3182)->setChecked(true);
  ctl<CMipmapCombo>(&page, 3196)->setCurrentIndex(-1);
  page.OnApply();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Please Select A Proper Format!",
                                                     "Please Specify A Proper Mipmap Level!"}));
}

TEST_F(TexDlgTest, FormatPageApplyRebuildsOnlyForOtherOptionsAndAlwaysRedraws) {
  CTexFileCreateOpt adjusted;
  // The page has no control for this value, and applying writes a full set of options from its
  // controls. The hidden 512 is therefore lost on the first apply even though nothing was edited.
  adjusted.set_max_clamp_value(512);  // not shown by the page
  CTexFile* f = texture("a.bmp", 64, 64, 1, adjusted);
  CDlgDevTexProp page;
  page.SetTexFile(f);
  page.Refresh();

  // Options the page would write anyway, but the hidden value differs: rebuilt
  // with the defaults in its place.
  gfx::D3DTexture* before = f->get_d3d_texs().at(0).get_texture();
  int draws = view->draws;
  page.OnApply();
  EXPECT_EQ(f->get_create_opt().get_max_clamp_value(), CTexFileCreateOpt().get_max_clamp_value());
  EXPECT_GT(view->draws, draws);
  EXPECT_EQ(world->is_project_need_save(), 1);

  // Equal options: the same texture, drawn again.
  before = f->get_d3d_texs().at(0).get_texture();
  draws = view->draws;
  page.OnApply();
  // The same texture object shows that nothing was rebuilt, while the higher draw count shows that
  // the view was still refreshed.
  EXPECT_EQ(f->get_d3d_texs().at(0).get_texture(), before);
  EXPECT_GT(view->draws, draws);

  // Another size: rebuilt, and the read-out follows.
  ctl<QRadioButton>(&page, 3178)->setChecked(true);
  ctl<CTexLenCombo>(&page, 3192)->setEditText("16");
  // The blanks around the number are accepted, and the height becomes 8.
  ctl<CTexLenCombo>(&page, 3193)->setEditText(" 8 ");
  page.OnApply();
  EXPECT_EQ(f->get_sur_desc().width, 16u);
  EXPECT_EQ(f->get_sur_desc().height, 8u);
  EXPECT_EQ(text(&page, 1038), "16 x 8");

  // A texture that can no longer be built says so.
  fs::remove(f->get_abs_tex_filename());
  // A changed width is needed to get a rebuild, as equal options would keep the existing texture.
  // The rebuild then has to read the file, which is gone.
  ctl<CTexLenCombo>(&page, 3192)->setEditText("32");
  page.OnApply();
  EXPECT_EQ(text(&page, 1038), "加载失败!");
  EXPECT_EQ(text(&page, 3189), "");
}

TEST_F(TexDlgTest, FormatPageKeysDoNotCloseTheViewer) {
  CTexFile* f = texture("a.bmp", 8, 8);
  g_img_viewer_tab = 1;
  CDlgImgViewer viewer(f->get_abs_tex_filename());
  viewer.show();
  CDlgDevTexProp* page = viewer.get_format_page();
  // A disabled page would not take the key presses, and the checks below would then pass without
  // proving anything.
  ASSERT_TRUE(page->isEnabled());
  // A Qt dialog closes on Escape by default, and Return may press its default button. The page has
  // to keep both keys to itself, or finishing an entry there would close the whole viewer.
  QTest::keyClick(page, Qt::Key_Escape);
  QTest::keyClick(page, Qt::Key_Return);
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.result(), 0);
  g_img_viewer_tab = 0;
}

}  // namespace
