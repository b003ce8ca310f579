// The copies an editor installed read-only makes in the user's data folder
// on first use (the sky box, sun and material libraries, the user data
// folder, preset.ini): on a data folder that is read-only or too full for
// them, each copy is whole or not there, each failure is said once with its
// place and reason, the editor works on with the installation's own files
// (a sky box of the installation's library applies), and a start with room
// makes the copies whole.
#include <QAbstractItemView>
#include <QTest>

#include <set>

#include "core/appinfo/appinfo.h"
#include "core/log/log.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/tests/acceptoffer.h"
#include "editor/shell/bars/funcstrip.h"
#include "testsupport/testsupport.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/frame/copyreport.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/logbar/logbar.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/skybox.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "tests/writers/writers.h"

namespace writers {

namespace {

// What the installation holds that an editor copies on first use, relative
// to the installation and to the data folder's "lumenfield/".
const char* const kCopied[] = {"SysDataE/skybox", "SysDataE/sun", "SysDataE/matlib", "SysDataE/preset.ini",
                               "Userdata"};

constexpr int kWait = lftest::kProgramWaitMs;

struct State {
  std::string preset;  // the installation's sky box, e.g. "Skybox00.skybox"
};

fs::path data_copy(Run& run) { return run.dir().path() / "data" / "lumenfield"; }

// The installation, as its administrator left it: a sky box stored in its
// library through the sky box editor, then the installation made read-only.
// Returns the data folder ($XDG_DATA_HOME) the editor will copy into.
fs::path installed_read_only(Run& run, State& state) {
  const fs::path install = run.install();
  if (!run.open_editor()) return {};
  {
    AcceptOffer names;
    CDlgEditSkybox edit(run.world());
    edit.OnInitDialog();
    const char* faces[ISkybox::FACE_COUNT] = {"sky_bk", "sky_fr", "sky_lf", "sky_rt", "sky_up", "sky_dn"};
    for (int f = 0; f < ISkybox::FACE_COUNT; ++f)
      edit.SetFaceFile(f, (Run::build_install() / "demo_textures" / (std::string(faces[f]) + ".png")).string());
    edit.SaveSkyboxFile();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    if (!names.offers.empty()) state.preset = names.offers.back() + ".skybox";
  }
  run.close_editor();
  EXPECT_TRUE(fs::is_regular_file(install / "SysDataE" / "skybox" / state.preset)) << state.preset;

  // Room for the sky box library's bytes, but not for its files, each of
  // which takes whole pages: the copy runs out of room on the way.
  std::uintmax_t bytes = 0, taken = 0;
  for (const auto& e : fs::recursive_directory_iterator(install / "SysDataE" / "skybox"))
    if (e.is_regular_file()) {
      bytes += e.file_size();
      taken += pages(e.file_size());
    }
  run.room = pages(bytes);
  EXPECT_GT(taken, run.room) << "the sky box library would fit";
  return read_only_installation(run);
}

// The user's ways to the copies: the start (the sky box and sun pages), the
// sky box page with a double click on the sky box, which the page lists from
// `library`, the sun page, the material library opened twice, the image
// editors' dialog (preset.ini). `failing`: the copies cannot all be made, and
// the user is told so.
void use_everything(Run& run, const State& state, const fs::path& library, bool failing) {
  ASSERT_TRUE(run.open_editor());
  CMainFrame* frame = run.frame();
  CDlgToolbarFunc* strip = frame->GetMainBar()->GetFuncStrip();
  ASSERT_NE(strip, nullptr);

  QTest::mouseClick(strip->findChild<CButtonST*>("ctl_3457"), Qt::LeftButton);
  auto* page = frame->findChild<CDlgSkybox*>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(lftest::wait_until([&]() { return page->list()->current_view()->isVisible(); }, kWait));
  const int item = page->list()->find_from_filename(ISkybox::get_preview_img_file((library / state.preset).string()));
  ASSERT_GE(item, 0) << "the sky box page does not list " << (library / state.preset);
  QAbstractItemView* view = page->list()->current_view();
  const QPoint at = view->visualRect(view->model()->index(item, 0)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);

  QTest::mouseClick(strip->findChild<CButtonST*>("ctl_3461"), Qt::LeftButton);
  auto* sun = frame->findChild<CDlgSunObj*>();
  ASSERT_NE(sun, nullptr);
  ASSERT_TRUE(lftest::wait_until([&]() { return sun->list()->current_view()->isVisible(); }, kWait));

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame->OnCommand(ID_MATLIB));
  ASSERT_NE(g_matlib_panel, nullptr);
  ASSERT_TRUE(lftest::wait_until([&]() { return g_matlib_panel->isVisible(); }, kWait));

  {
    CDlgAssignImgEditor editors(frame);
    editors.reject();
  }
  // What the start and the uses could not copy is said once it is all known.
  if (failing) {
    ASSERT_TRUE(lftest::wait_until([&]() { return !run.boxes->texts().empty(); }, kWait)) << "nothing said";
  }
  // The reports are posted as the copies fail: all of them are in by now.
  QCoreApplication::processEvents();
}

// Every copy not in the data folder was said once, with the system's
// reason, and logged; the copies there are whole (copies_whole).
void whole_or_said(Run& run) {
  copies_whole(run);
  for (const char* rel : kCopied) {
    SCOPED_TRACE(rel);
    const fs::path copy = data_copy(run) / rel;
    const std::string line = copy.string() + ": " + run.why;
    if (fs::exists(fs::symlink_status(copy))) {
      EXPECT_EQ(boxes_naming(run, line), 0);
    } else {
      EXPECT_EQ(boxes_naming(run, line), 1) << "not said once: " << line << "\n"
                                            << ::testing::PrintToString(run.boxes->texts());
      EXPECT_EQ(log_lines_naming(run, line), 1) << line;
    }
  }
  for (const std::string& text : run.boxes->texts())
    EXPECT_EQ(text.find("不是一个有效的tpk格式文件"), std::string::npos) << text;
}

// The installation's sky box is the scene's.
void sky_box_applied(Run& run) {
  ISkybox* box = run.world()->skybox_scene.get_sky_box();
  ASSERT_NE(box, nullptr) << "the sky box did not apply";
  for (int f = 0; f < ISkybox::FACE_COUNT; ++f) EXPECT_FALSE(box->get_tex(f)->get_tex_filename().empty()) << f;
  for (const std::string& text : run.boxes->texts()) {
    EXPECT_EQ(text.find("天空盒文件有错误"), std::string::npos) << text;
    EXPECT_EQ(text.find("不是一个有效的tpk格式文件"), std::string::npos) << text;
  }
}

}  // namespace

void copies_whole(Run& run) {
  const fs::path data = data_copy(run);
  const fs::path install = run.install();
  std::set<std::string> allowed = {"lumenfield", "lumenfield/SysDataE"};
  for (const char* rel : kCopied) {
    SCOPED_TRACE(rel);
    const fs::path copy = data / rel;
    if (!fs::exists(fs::symlink_status(copy))) continue;
    auto made = lftest::TempDir::tree(copy);
    if (std::string(rel) == "Userdata" && made["matlib"] == "<dir>" && !fs::exists(install / rel / "matlib"))
      made.erase("matlib");
    if (fs::is_directory(copy))
      EXPECT_EQ(made, lftest::TempDir::tree(install / rel)) << "a partial copy";
    else
      EXPECT_EQ(lftest::TempDir::read(copy), lftest::TempDir::read(install / rel)) << "a partial copy";
    allowed.insert("lumenfield/" + std::string(rel));
  }
  // Nothing else: no stage, no half-made folder.
  for (const auto& [name, bytes] : lftest::TempDir::tree(data.parent_path())) {
    bool inside = allowed.count(name) > 0;
    for (const std::string& a : allowed) inside = inside || name.rfind(a + "/", 0) == 0;
    EXPECT_TRUE(inside) << "left in the data folder: " << name;
  }
}

std::vector<Row> firstuse_rows() {
  std::vector<Row> rows;
  for (Disk disk : {Disk::read_only, Disk::full}) {
    auto state = std::make_shared<State>();
    Row r;
    r.writer = "first-use copies of an installation its user cannot write (start, sky box, sun, material library, "
               "image editors)";
    r.disk = disk;
    r.prepare = [state](Run& run) { return installed_read_only(run, *state); };
    r.act = [state](Run& run) { use_everything(run, *state, run.install() / "SysDataE" / "skybox", true); };
    r.told = {CCopyFailureReport::kHead, "{folder}/lumenfield/SysDataE/skybox: {why}"};
    if (disk == Disk::read_only)
      r.told.insert(r.told.end(), {"{folder}/lumenfield/SysDataE/sun: {why}", "{folder}/lumenfield/SysDataE/matlib: {why}",
                                   "{folder}/lumenfield/SysDataE/preset.ini: {why}",
                                   "{folder}/lumenfield/Userdata: {why}"});
    // Whole copies may be made; the check says that nothing else is there.
    r.may_change = {"lumenfield/"};
    r.check = [](Run& run) {
      whole_or_said(run);
      sky_box_applied(run);
    };
    // A start with room: every copy is made whole, and the sky box applied
    // from the copy works.
    r.then = [state](Run& run) {
      run.close_editor();
      run.boxes->clear();
      use_everything(run, *state, data_copy(run) / "SysDataE" / "skybox", false);
      for (const char* rel : kCopied) {
        const fs::path copy = data_copy(run) / rel;
        ASSERT_TRUE(fs::exists(copy)) << rel << " not copied";
        if (fs::is_directory(copy)) {
          auto made = lftest::TempDir::tree(copy);
          made.erase("matlib");
          auto shipped = lftest::TempDir::tree(run.install() / rel);
          shipped.erase("matlib");
          EXPECT_EQ(made, shipped) << rel;
        }
      }
      EXPECT_EQ(boxes_naming(run, CCopyFailureReport::kHead), 0) << ::testing::PrintToString(run.boxes->texts());
      EXPECT_EQ(appinfo::get_edit_time_skybox_path(), data_copy(run).string() + "/SysDataE/skybox/");
      sky_box_applied(run);
    };
    rows.push_back(r);
  }
  return rows;
}

}  // namespace writers
