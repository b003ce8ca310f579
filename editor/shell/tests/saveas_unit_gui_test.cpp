// The shell's small dialogs: Save As with its options, the scene diagnosis
// and the unit choice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "editor/shell/dialogs/diagnosis.h"
#include "editor/shell/dialogs/saveas.h"
#include "editor/shell/dialogs/unitsetup.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/recent/mrulist.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "render/material/material.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "testsupport/drawntext.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Controls are found by object name, "ctl_" plus the id, so id 1 looks up "ctl_1". The type W has
// to match as well. The expectation only records a failure and goes on, so a missing control comes
// back as null, and callers use the result without a check.
template <class W = QWidget>
W* ctl(QWidget* dlg, int id) {
  W* w = dlg->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

// In these dialogs id 1 is the button that accepts and id 2 the one that rejects. The base class
// covers push buttons and radio buttons alike.
void click(QWidget* dlg, int id) { QTest::mouseClick(ctl<QAbstractButton>(dlg, id), Qt::LeftButton); }

// ---------------------------------------------------------------- Save As

class SaveAsDialog : public lftest::TempEnvTest {
 protected:
  lftest::MessageBoxRecorder boxes;
  // Answers are queued and used up in order, one for each file dialog opened. They must be queued
  // before the click that opens it, since the dialog runs inside that click.
  lftest::FileDialogScript dialogs;
};

TEST_F(SaveAsDialog, NoPathAsksForOneAndStaysOpen) {
  CDlgSaveAs dlg;
  dlg.show();
  dialogs.cancel();
  click(&dlg, CDlgSaveAs::IDC_BROWSE);
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].parent, &dlg);
  EXPECT_EQ(dlg.GetPath(), "");
  click(&dlg, 1);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"请输入一个另存的文件名！"});
  EXPECT_TRUE(dlg.isVisible());
  // An unfinished QDialog already reports Rejected, so this only rules out acceptance. The
  // visibility check above is what proves the dialog stayed open.
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(ctl<QPushButton>(&dlg, CDlgSaveAs::IDC_HELP)->isEnabled(), false);
}

TEST_F(SaveAsDialog, NotCopyingGreysTheOtherRadiosButKeepsThem) {
  CDlgSaveAs dlg;
  dlg.show();
  auto checked = [&](int id) { return ctl<QRadioButton>(&dlg, id)->isChecked(); };
  auto enabled = [&](int id) { return ctl<QRadioButton>(&dlg, id)->isEnabled(); };
  const int others[] = {CDlgSaveAs::IDC_DDS_ON, CDlgSaveAs::IDC_DDS_OFF, CDlgSaveAs::IDC_LOADED_ONLY,
                        CDlgSaveAs::IDC_ALL_FILES};
  // The options' defaults.
  EXPECT_TRUE(checked(CDlgSaveAs::IDC_COPY_OFF));
  EXPECT_TRUE(checked(CDlgSaveAs::IDC_DDS_OFF));
  EXPECT_TRUE(checked(CDlgSaveAs::IDC_LOADED_ONLY));
  for (int id : others) EXPECT_FALSE(enabled(id)) << id;

  // Turning copying on only unlocks the other two pairs. Their checked buttons stay at the
  // defaults until clicked.
  click(&dlg, CDlgSaveAs::IDC_COPY_ON);
  for (int id : others) EXPECT_TRUE(enabled(id)) << id;
  click(&dlg, CDlgSaveAs::IDC_DDS_ON);
  click(&dlg, CDlgSaveAs::IDC_ALL_FILES);
  EXPECT_TRUE(checked(CDlgSaveAs::IDC_COPY_ON));  // each pair decides alone
  EXPECT_EQ(dlg.GetSaveOpt().copy_textures, 1);
  EXPECT_EQ(dlg.GetSaveOpt().convert_to_dds, 1);
  EXPECT_EQ(dlg.GetSaveOpt().only_loaded, 0);

  // The options follow which radio is checked, not whether it is enabled. After this click
  // copy_textures is 0, while convert_to_dds stays 1 and only_loaded stays 0, so the earlier
  // choices return if copying is turned on again.
  click(&dlg, CDlgSaveAs::IDC_COPY_OFF);
  for (int id : others) EXPECT_FALSE(enabled(id)) << id;
  EXPECT_TRUE(checked(CDlgSaveAs::IDC_DDS_ON));
  EXPECT_TRUE(checked(CDlgSaveAs::IDC_ALL_FILES));
  EXPECT_EQ(dlg.GetSaveOpt().copy_textures, 0);
  EXPECT_EQ(dlg.GetSaveOpt().convert_to_dds, 1);
  EXPECT_EQ(dlg.GetSaveOpt().only_loaded, 0);
}

// A scene host whose Save As is the dialog.
class DialogHost : public IFileCmdHost {
 public:
  CBaseWorld* get_world() override { return &world; }
  QWidget* get_main_window() override { return nullptr; }
  void refresh_receivers(int) override {}
  void refresh_views_and_focus() override {}
  void update_all_views() override {}
  // Runs the real dialog with no parent. The chosen file name and options come back through the
  // two references.
  int choose_save_as(std::string& path, CSaveOpt& opt) override { return ChooseSaveAs(nullptr, path, opt); }
  CBaseWorld world;
};

TEST_F(SaveAsDialog, SavingWithCopiesPutsTexturesBesideTheScene) {
  // The texture starts outside the scene's folder, so finding it under "hall_textures" later
  // proves that the save copied it.
  const fs::path brick = dir.write("elsewhere/brick.bmp", std::string(70, '\0'));
  DialogHost host;
  auto mesh = IMesh::create_from_sys_mesh(host.world.core, meshgen::make_box(1, 1, 1), nullptr);
  mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->create_tex_file(brick.string().c_str(), nullptr,
                                                                    CTexFileCreateOpt(), 0);
  auto model = IModel::create_empty(&host.world, "wall");
  model->set_main_mesh(mesh);
  // The save reaches the texture through the scene: this model, its main mesh and that mesh's
  // material.
  host.world.model_scene.models.push_back(model);
  CMruList mru;
  CFileCommands cmds(&host, &mru);

  const fs::path hall = dir.path() / "s" / "hall.lfd";
  fs::create_directories(hall.parent_path());
  dialogs.accept({hall.string()});
  std::string shown_path, example;
  // Registered before the command runs, because OnFileSaveAs blocks until the dialog closes. The
  // callback then drives the dialog from inside, and the locals it captures by reference outlive
  // that call.
  studiotest::when_modal<CDlgSaveAs>([&](CDlgSaveAs* d) {
    for (QLabel* l : d->findChildren<QLabel*>())
      if (l->text().startsWith(QStringLiteral("默认资源目录示例"))) example = l->text().toStdString();
    click(d, CDlgSaveAs::IDC_BROWSE);
    shown_path = ctl<QLineEdit>(d, CDlgSaveAs::IDC_PATH)->text().toStdString();
    click(d, CDlgSaveAs::IDC_COPY_ON);
    click(d, CDlgSaveAs::IDC_ALL_FILES);  // the texture was never loaded
    click(d, 1);
  });
  ASSERT_EQ(cmds.OnFileSaveAs(), 1);
  EXPECT_EQ(shown_path, hall.string());
  EXPECT_TRUE(fs::exists(dir.path() / "s" / "hall_textures" / "brick.bmp"));
  // The dialog's example names the folder this save made: its scene
  // "abc.lfd" and folder "abc..." read with "hall" for "abc".
  std::smatch m;
  // The first group is the sample scene's stem, the second the sample folder up to the end of the
  // text. The match refers into the example string, which must stay unchanged while the groups are
  // read.
  ASSERT_TRUE(std::regex_search(example, m, std::regex("场景文件为 (\\S+)\\.lfd，那么默认资源目录为 (\\S+)$"))) << example;
  const std::string stem = m[1], folder = m[2];
  ASSERT_EQ(folder.rfind(stem, 0), 0u) << example;
  // Only the part after the stem is carried over. A sample of "abc" and "abc_textures" leaves
  // "_textures", which gives "hall_textures", the folder checked above.
  EXPECT_TRUE(fs::is_directory(dir.path() / "s" / ("hall" + folder.substr(stem.size())))) << example;
  EXPECT_EQ(host.world.get_project_filename(), hall.string());
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// Every sentence of the dialog reads as one text, with no run of blanks
// inside it, and is drawn whole.
TEST_F(SaveAsDialog, ItsSentencesHoldNoGapsAndShowWhole) {
  CDlgSaveAs dlg;
  dlg.show();
  ASSERT_TRUE(lftest::wait_until([&] { return dlg.isVisible(); }));
  // Finds two or more blanks in a row, or a single ideographic space. That one is listed apart
  // because \s matches only ASCII blanks here.
  const QRegularExpression gap(QStringLiteral("\\s{2,}|\u3000"));
  int sentences = 0;
  for (QLabel* l : dlg.findChildren<QLabel*>()) {
    if (l->text().isEmpty()) continue;  // the icon
    SCOPED_TRACE(l->text().toStdString());
    ++sentences;
    EXPECT_FALSE(l->text().contains(gap));
    QString drawn;
    for (const lftest::DrawnRun& r : lftest::drawn_runs(l)) drawn += r.text;
    // Blanks are dropped from both sides before comparing, since wrapping a line can swallow the
    // blank at the break. Any other character that was not drawn still shows as a difference.
    drawn.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(drawn.toStdString(), QString(l->text()).remove(QRegularExpression(QStringLiteral("\\s"))).toStdString());
  }
  // Without this the test would pass with no label checked at all.
  EXPECT_GT(sentences, 0);
}

TEST_F(SaveAsDialog, OkGivesTheTextureFolderOfThePath) {
  const std::string hall = (dir.path() / "s" / "hall.lfd").string();
  CDlgSaveAs dlg;
  dialogs.accept({hall});
  click(&dlg, CDlgSaveAs::IDC_BROWSE);
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetPath(), hall);
  // The folder is derived from the chosen path: ".lfd" gives way to "_textures" and a slash is
  // added at the end. The scene itself need not exist yet.
  EXPECT_EQ(dlg.GetSaveOpt().tex_path, (dir.path() / "s" / "hall_textures").string() + "/");
}

TEST_F(SaveAsDialog, BrowsingToANewNameAsksAboutItsSideFiles) {
  // Someone's own "notes.ini" beside a scene name not taken yet.
  const fs::path ini = dir.write("s/notes.ini", "[mine]\n");
  const std::string notes = (dir.path() / "s" / "notes.lfd").string();
  CDlgSaveAs dlg;
  dialogs.accept({notes});
  // Answering No to the replace question opens the file dialog again, and this cancel ends that
  // second round. Hence two requests, one question and a path that is still empty.
  dialogs.cancel();
  boxes.answer(platform::ui::Answer::No);
  click(&dlg, CDlgSaveAs::IDC_BROWSE);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{ini.string() + " 已存在。\n要替换它吗?"});
  EXPECT_EQ(dialogs.requests().size(), 2u);
  EXPECT_EQ(dlg.GetPath(), "");

  dialogs.accept({notes});
  boxes.answer(platform::ui::Answer::Yes);
  click(&dlg, CDlgSaveAs::IDC_BROWSE);
  EXPECT_EQ(dlg.GetPath(), notes);
}

// ---------------------------------------------------------------- diagnosis

TEST(DiagnosisDialog, ShowsTheWorldsTextAndKeepsOkAtTheBottomRight) {
  CBaseWorld w;
  for (int i = 0; i < 3; ++i) w.model_scene.models.push_back(IModel::create_empty(&w, "m" + std::to_string(i)));
  CDlgSuggest dlg(&w);
  EXPECT_EQ(dlg.windowTitle().toStdString(), "优化建议和统计信息");
  EXPECT_EQ(dlg.GetEdit()->toPlainText().toStdString(), w.get_world_info());
  EXPECT_FALSE(dlg.GetEdit()->toPlainText().isEmpty());
  dlg.show();
  struct Case {
    int w, h;
    QRect edit, ok;
  };
  // The edit keeps a margin of 6 and leaves 32 below it, and OK is 80 by 20 in the corner. At 600
  // by 400 the edit is 600-12=588 wide and 400-38=362 high, and OK sits at 600-86=514, 400-26=374.
  const Case cases[] = {{600, 400, QRect(6, 6, 588, 362), QRect(514, 374, 80, 20)},
                        {900, 500, QRect(6, 6, 888, 462), QRect(814, 474, 80, 20)}};
  for (const Case& c : cases) {
    dlg.resize(c.w, c.h);
    // The window system may apply a resize later, so the geometry is read only once the new size
    // has arrived.
    ASSERT_TRUE(lftest::wait_until([&]() { return dlg.size() == QSize(c.w, c.h); }));
    EXPECT_EQ(dlg.GetEdit()->geometry(), c.edit);
    EXPECT_EQ(dlg.GetOk()->geometry(), c.ok);
  }
}

// ---------------------------------------------------------------- units

TEST(UnitDialog, ListsTheSevenUnitsWithTheWorldsSelected) {
  CBaseWorld w;
  w.unit.set_type(UNIT_MILE);
  CDlgUnitSetup dlg(&w);
  QComboBox* list = ctl<QComboBox>(&dlg, CDlgUnitSetup::IDC_UNIT);
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
  EXPECT_EQ(names, (QStringList{"Inch", "Feet", "Mile", "mm", "cm", "M", "KM"}));
  // Position 2, counted from zero, is "Mile", the unit set on the world.
  EXPECT_EQ(list->currentIndex(), 2);
  EXPECT_EQ(dlg.windowTitle().toStdString(), "单位设定");
}

TEST(UnitDialog, OkStoresTheChoiceAndMarksTheSceneCancelLeavesBoth) {
  CBaseWorld w;
  ASSERT_FALSE(w.is_project_need_save());
  {
    CDlgUnitSetup dlg(&w);
    dlg.show();
    // Entry 5 is "M", which differs from the world's starting unit of cm. A Cancel that stored the
    // choice would therefore be noticed.
    ctl<QComboBox>(&dlg, CDlgUnitSetup::IDC_UNIT)->setCurrentIndex(5);
    click(&dlg, 2);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
  EXPECT_EQ(w.unit.get_type(), UNIT_CM);
  EXPECT_FALSE(w.is_project_need_save());
  {
    // The same unit again: nothing changed, nothing to save.
    CDlgUnitSetup dlg(&w);
    dlg.show();
    click(&dlg, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(w.is_project_need_save());
  }
  {
    CDlgUnitSetup dlg(&w);
    dlg.show();
    ctl<QComboBox>(&dlg, CDlgUnitSetup::IDC_UNIT)->setCurrentIndex(5);
    click(&dlg, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(w.unit.get_type(), UNIT_M);
  // The world was still unmarked after the two dialogs before, so the mark comes from this OK
  // alone.
  EXPECT_TRUE(w.is_project_need_save());
}

TEST(UnitDialog, NoSelectionMakesOkDoNothing) {
  CBaseWorld w;
  w.unit.set_type(static_cast<UNIT_TYPE>(12));  // a number from a file, outside the list
  CDlgUnitSetup dlg(&w);
  dlg.show();
  // The list has positions 0 to 6, so unit 12 selects nothing. OK must then keep the dialog open
  // and the stored number as it was, rather than write -1 over it.
  EXPECT_EQ(ctl<QComboBox>(&dlg, CDlgUnitSetup::IDC_UNIT)->currentIndex(), -1);
  click(&dlg, 1);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(w.unit.get_type(), 12);
  EXPECT_FALSE(w.is_project_need_save());
}

}  // namespace
