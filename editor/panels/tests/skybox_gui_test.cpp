// The sky box editor and page: presets stored with their pictures and
// preview, the back face rule, editing an entry in place, and presets
// applied to the scene keeping its rotation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/pak/pakfile.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/presets/presetlib.h"
#include "editor/panels/tests/acceptoffer.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/strinput.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/superedit.h"
#include "testsupport/cuttreefiles.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Answers every name prompt with the name offered, and records the offers.

class SkyboxTest : public FrameTest {
 protected:
  // The world is handed to the frame before the page is looked up. The page is a child of the
  // frame, and the last check shows it took over this same world, so what a test does through the
  // page lands in `world`.
  void SetUp() override {
    install_in_test_folder();
    ASSERT_TRUE(open_frame());
    world = new CWorld();
    frame->SetWorld(world);
    page = frame->findChild<CDlgSkybox*>();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->get_world(), world);
    // Face f gets the hue f * 60, that is 0, 60, 120 up to 300. No two files are alike, so a byte
    // comparison notices a face stored in the wrong place.
    for (int f = 0; f < 6; ++f) faces.push_back(picture("faces/face" + std::to_string(f) + ".bmp", 32, 32,
                                                        QColor::fromHsv(f * 60, 255, 255)));
  }
  std::string library() const { return dir.path().string() + "/SysDataE/skybox/"; }
  // The parent folder is made first because QImage::save does not create folders. The file format
  // follows the extension in `rel`. A failed save is reported, but the path is returned all the
  // same.
  std::string picture(const std::string& rel, int w, int h, QColor color) {
    fs::create_directories((dir.path() / rel).parent_path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    const std::string path = (dir.path() / rel).string();
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    return path;
  }
  // A preset made through the editor; "" when it was not saved.
  std::string make_preset(const std::vector<std::string>& files) {
    // The position in `files` is the face number, so a shorter list leaves the remaining faces
    // unset. Nothing runs modally here: the editor is set up, filled and saved by direct calls.
    AcceptOffer names;
    CDlgEditSkybox dlg(world);
    dlg.OnInitDialog();
    for (std::size_t f = 0; f < files.size(); ++f) dlg.SetFaceFile(static_cast<int>(f), files[f]);
    dlg.SaveSkyboxFile();
    // Both conditions count: a save can end without being accepted, and back() on an empty list of
    // offers would be undefined.
    if (dlg.result() != QDialog::Accepted || names.offers.empty()) return {};
    return library() + names.offers.back() + ".skybox";
  }
  // The list knows its items by their preview pictures, so the preset's path is first turned into
  // its preview's path. A failed ASSERT leaves only this helper; the calling test carries on.
  void select_preset(const std::string& preset) {
    CImageListCtrl* list = page->list();
    const int i = list->find_from_filename(ISkybox::get_preview_img_file(preset));
    ASSERT_GE(i, 0) << preset;
    list->select_item(i, 0);
  }

  CDlgSkybox* page = nullptr;
  std::vector<std::string> faces;
};

TEST_F(SkyboxTest, ANewSkyboxIsStoredWithItsPicturesAndPreview) {
  lftest::MessageBoxRecorder boxes;
  const std::string preset = make_preset(faces);
  ASSERT_EQ(preset, library() + "Skybox00.skybox");
  EXPECT_TRUE(boxes.texts().empty());
  {
    CPakFile pak;
    ASSERT_TRUE(pak.open(preset, 0));
    EXPECT_NE(pak.get_root()->find("SkyBox"), nullptr);
  }
  const fs::path tex = library() + "Skybox00_textures";
  // The copies keep the file names of their sources and match them byte for byte, so pictures are
  // copied and not encoded again.
  for (const std::string& f : faces)
    EXPECT_EQ(lftest::TempDir::read(tex / fs::path(f).filename()), lftest::TempDir::read(f)) << f;
  // The preview has its own fixed size: faces of 32 x 32 still give 76 x 76.
  const QImage preview(QString::fromStdString((tex / "preview.jpg").string()));
  EXPECT_EQ(preview.size(), QSize(76, 76));
  EXPECT_EQ(ISkybox::get_preview_img_file(preset), (tex / "preview.jpg").string());

  // A fresh recorder sees only this editor's offer. Skybox00 is taken by now, so the next number
  // comes up. Setting face 0, the back one, is enough to get as far as the name.
  AcceptOffer names;
  CDlgEditSkybox next(world);
  next.OnInitDialog();
  next.SetFaceFile(0, faces[0]);
  next.SaveSkyboxFile();
  EXPECT_EQ(names.offers, std::vector<std::string>{"Skybox01"});
}

TEST_F(SkyboxTest, AWideBackFaceLiesInABandOfThePreview) {
  // 200 x 100 fitted into a 76 x 76 square becomes 76 x 38. Centred, it starts at row (76 - 38) /
  // 2 = 19 and ends at row 56, with another colour above and below.
  const std::string wide = picture("wide.png", 200, 100, Qt::red);
  ASSERT_FALSE(make_preset({wide}).empty());
  const QImage preview(QString::fromStdString(library() + "Skybox00_textures/preview.jpg"));
  ASSERT_EQ(preview.size(), QSize(76, 76));
  // Samples the middle column. JPEG does not keep colours exactly, so "red" is a range and not an
  // equality.
  auto red = [&](int y) {
    const QColor c = preview.pixelColor(38, y);
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
  };
  // The rows tested keep two or three pixels away from the band's edges at 19 and 56, where JPEG
  // blurs the change: 16 and 59 lie outside, 21 and 54 inside.
  EXPECT_FALSE(red(5));
  EXPECT_FALSE(red(16));
  EXPECT_TRUE(red(21));
  EXPECT_TRUE(red(38));
  EXPECT_TRUE(red(54));
  EXPECT_FALSE(red(59));
  EXPECT_FALSE(red(70));
}

TEST_F(SkyboxTest, TheBackFaceMustBeSetAndReadable) {
  {
    lftest::MessageBoxRecorder boxes;
    AcceptOffer names;
    CDlgEditSkybox dlg(world);
    dlg.OnInitDialog();
    // A picture on another face does not make up for the back one. The refusal comes before the
    // name prompt, so no offer is recorded.
    dlg.SetFaceFile(1, faces[1]);
    dlg.SaveSkyboxFile();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"必须设定背面（BK）的图片!"});
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(names.offers.empty());
  }
  // A back face that cannot be read makes no preview: the entry, of which
  // the preview is part, is not stored and the editor stays open for
  // another picture, before any name is asked.
  lftest::MessageBoxRecorder boxes;
  // The file exists and has a picture's extension, so only an attempt to decode it can tell that
  // it is unusable.
  const std::string broken = dir.write("broken.jpg", "not a picture").string();
  AcceptOffer names;
  CDlgEditSkybox dlg(world);
  dlg.OnInitDialog();
  dlg.SetFaceFile(ISkybox::FACE_BK, broken);
  dlg.SaveSkyboxFile();
  EXPECT_EQ(boxes.texts(),
            std::vector<std::string>{"Generate Preview Image Error! Please Respecify a Front Image! "});
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(names.offers.empty());
  // Neither the entry nor its picture folder may be left behind by the refused save.
  EXPECT_FALSE(fs::exists(library() + "Skybox00.skybox"));
  EXPECT_FALSE(fs::exists(library() + "Skybox00_textures"));
}

TEST_F(SkyboxTest, EditingAnEntryInPlaceKeepsItsPictures) {
  const std::string preset = make_preset(faces);
  ASSERT_FALSE(preset.empty());
  const fs::path tex = library() + "Skybox00_textures";
  const std::string before = lftest::TempDir::read(tex / "face0.bmp");
  ASSERT_FALSE(before.empty());

  lftest::MessageBoxRecorder boxes;
  boxes.answer(platform::ui::Answer::Yes);  // overwrite
  AcceptOffer names;
  CDlgEditSkybox dlg(world);
  // The preset is named before OnInitDialog. After both calls the faces hold the entry's pictures,
  // where a new editor would start empty.
  dlg.set_preset_file(preset);
  dlg.OnInitDialog();
  // The face refers to the library's own copy and not to the picture it was made from. The save
  // below therefore has the same files as source and target, and emptying the folder first would
  // lose them.
  EXPECT_EQ(dlg.face_file(0), (tex / "face0.bmp").string());
  EXPECT_FALSE(dlg.face_button(0)->get_bitmap().isNull());
  dlg.SaveSkyboxFile();
  // An entry being edited offers its own name again, not the next free one, which would be
  // Skybox01.
  EXPECT_EQ(names.offers, std::vector<std::string>{"Skybox00"});
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The comparison is with the pictures outside the library, since the save may have rewritten the
  // stored ones.
  for (int f = 0; f < 6; ++f)
    EXPECT_EQ(lftest::TempDir::read(tex / fs::path(faces[f]).filename()), lftest::TempDir::read(faces[f])) << f;

  // A damaged entry: the message, empty faces.
  const std::string bad = dir.write("SysDataE/skybox/Bad.skybox", "junk").string();
  lftest::MessageBoxRecorder more;
  CDlgEditSkybox damaged(world);
  damaged.set_preset_file(bad);
  damaged.OnInitDialog();
  // Guards the back() below. Just the last message is compared, so others may come before it.
  ASSERT_FALSE(more.texts().empty());
  EXPECT_EQ(more.texts().back(), bad + ": 天空盒文件错误!");
  EXPECT_TRUE(damaged.face_file(0).empty());

  // Entries cut short (nothing after the file header, nothing at all, a
  // root that is no directory): the pak file's message, then the editor's.
  for (const lftest::CutTreeFile& c : lftest::cut_tree_files()) {
    SCOPED_TRACE(c.what);
    const std::string cut = dir.write("SysDataE/skybox/Cut.skybox", c.bytes).string();
    // A recorder for each round, so that the exact list below holds this file's two messages and
    // none from earlier rounds.
    lftest::MessageBoxRecorder told;
    CDlgEditSkybox cut_dlg(world);
    cut_dlg.set_preset_file(cut);
    cut_dlg.OnInitDialog();
    EXPECT_EQ(told.texts(), (std::vector<std::string>{cut + " , 不是一个有效的tpk格式文件!", cut + ": 天空盒文件错误!"}));
    EXPECT_TRUE(cut_dlg.face_file(0).empty());
  }
}

TEST_F(SkyboxTest, ApplyingPresetsKeepsTheRotationThatIsSaved) {
  const std::string first = make_preset(faces);
  // The same six pictures in reverse order. The second preset's back face is faces[5], which tells
  // the two presets apart in the saved project.
  const std::vector<std::string> other = {faces[5], faces[4], faces[3], faces[2], faces[1], faces[0]};
  const std::string second = make_preset(other);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  page->show();
  page->on_set_active(1);
  ASSERT_EQ(page->list()->get_item_count(), 2);
  auto* angle = page->findChild<CSuperEdit*>(QStringLiteral("ctl_3246"));
  ASSERT_TRUE(angle);
  // With no sky box in the scene there is nothing to rotate, so the angle field is off until a
  // preset is applied.
  page->update_ui(1);
  EXPECT_FALSE(angle->isEnabled());

  select_preset(first);
  // Applies whatever is selected in the list, hence the selection just before. The first sky box
  // of a scene starts at angle 0.
  page->LoadSkyboxFile();
  ASSERT_TRUE(world->skybox_scene.get_sky_box());
  EXPECT_EQ(world->skybox_scene.get_sky_box()->get_angle(), 0.0f);
  EXPECT_TRUE(angle->isEnabled());
  // The angle is entered as a user would do it, with focus, text and Return, so the field's own
  // handling carries it to the scene.
  angle->setFocus();
  angle->setText(QStringLiteral("30"));
  QTest::keyClick(angle, Qt::Key_Return);
  select_preset(second);
  page->LoadSkyboxFile();
  // A sky box applied to an empty scene had angle 0 above. The 30 here can only have been carried
  // over from the sky box that was replaced.
  EXPECT_EQ(world->skybox_scene.get_sky_box()->get_angle(), 30.0f);

  const std::string path = (dir.path() / "sky.lfd").string();
  ASSERT_EQ(world->save_project(path, nullptr), 1);
  CPakFile pak;
  ASSERT_TRUE(pak.open(path, 0));
  CPakNode* sky = pak.get_root()->find("skybox");
  ASSERT_TRUE(sky);
  // Starts at 0, a value the check below would refuse, so the 30 has to come from the file.
  float saved = 0;
  ASSERT_TRUE(sky->find_data("angle", NODE_FLOAT, &saved, 0));
  EXPECT_EQ(saved, 30.0f);
  std::string bk;
  ASSERT_TRUE(sky->find("BK"));
  sky->find("BK")->find_text("FILENAME", NODE_FILENAME, bk, 0);
  EXPECT_EQ(fs::path(bk).filename(), fs::path(faces[5]).filename());
  // The path stored in the project must lead to a readable file with the right content, not merely
  // carry the right name.
  EXPECT_EQ(lftest::TempDir::read(bk), lftest::TempDir::read(faces[5])) << bk;
}

TEST_F(SkyboxTest, AMissingPresetRemovesTheScenesSkybox) {
  const std::string preset = make_preset(faces);
  ASSERT_FALSE(preset.empty());
  page->on_set_active(1);
  select_preset(preset);
  page->LoadSkyboxFile();
  ASSERT_TRUE(world->skybox_scene.get_sky_box());
  // Only the preset file goes. The list item and its selection stay, so the second load asks for
  // the same path and finds nothing there.
  fs::remove(preset);
  lftest::MessageBoxRecorder boxes;
  page->LoadSkyboxFile();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{preset + ", 该天空盒文件不存在!"});
  // A failed load does not keep the old sky box: the scene ends up with none.
  EXPECT_EQ(world->skybox_scene.get_sky_box(), nullptr);
}

TEST_F(SkyboxTest, EditAndDeleteReachTheThumbnailsPreset) {
  const std::string preset = make_preset(faces);
  ASSERT_FALSE(preset.empty());
  page->on_set_active(1);
  select_preset(preset);
  // The menu's edit opens the editor on the thumbnail's preset.
  std::string edited;
  // Queued before the editor opens, because edit() does not return while the modal editor is up.
  // The timer fires inside the editor's event loop, notes the preset and closes it. If another
  // window or none is active, `edited` stays empty and the check fails.
  QTimer::singleShot(0, [&edited]() {
    if (auto* d = qobject_cast<CDlgEditSkybox*>(QApplication::activeModalWidget())) {
      edited = d->get_preset_file();
      d->reject();
    }
  });
  // page->library() is the page's preset library object; the fixture's library() is just the
  // folder's path.
  const std::string file = page->library()->file_of_item(*page->list(), page->list()->get_first_sel_index());
  page->library()->kind().edit(file);
  EXPECT_EQ(edited, preset);
  lftest::MessageBoxRecorder boxes;
  // Answers the question asked before deleting. One entry is selected, so the count returned is 1,
  // and its picture folder has to go along with the preset file.
  boxes.answer(platform::ui::Answer::Yes);
  EXPECT_EQ(page->library()->delete_selected(*page->list(), page), 1);
  EXPECT_FALSE(fs::exists(preset));
  EXPECT_FALSE(fs::exists(library() + "Skybox00_textures"));
  EXPECT_EQ(page->list()->get_item_count(), 0);
}

}  // namespace
