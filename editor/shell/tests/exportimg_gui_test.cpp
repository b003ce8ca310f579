// The screenshot window: the size label, a capture that shows the picture
// and proposes the next name, failed captures that say which picture and
// why, and show / hide / toggle.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <filesystem>
#include <memory>

#include "editor/panels/image/imgviewer.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lfui/superedit.h"
#include "platform/gfx/device.h"
#include "platform/imageio/imageio.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

namespace {

template <class W>
W* ctl(QWidget* dlg, int id) {
  W* w = dlg->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

class ExportImgDlg : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    world = std::make_unique<CWorld>();
    auto* dev = new CDevice(world->core);
    ASSERT_EQ(dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 1024, 768), 1);
    world->init_3d_envment(dev);
    wnd = std::make_unique<CViewWnd>(world.get());
    wnd->resize(800, 600);
    vp = world->layout.get(3);
    wnd->set_view(vp);
    vp->set_wnd(wnd.get());
    wnd->show();
    ASSERT_TRUE(lftest::wait_until([&] { return wnd->get_present_window()->isExposed(); }));
    vp->update_aera_calculations();
    world->shown_views = {vp};
    world->set_active_view(vp);
  }
  void TearDown() override {
    delete g_export_img_dlg.data();
    vp->set_wnd(nullptr);
    wnd.reset();
    world.reset();
  }

  std::unique_ptr<CWorld> world;
  std::unique_ptr<CViewWnd> wnd;
  CVport* vp = nullptr;
};

TEST_F(ExportImgDlg, CaptureWritesTheShownSizeShowsThePictureAndProposesTheNextName) {
  lftest::MessageBoxRecorder boxes;
  ShowExportImgDlg();
  CDlgExportImg* dlg = g_export_img_dlg;
  ASSERT_NE(dlg, nullptr);
  auto* size = ctl<CSuperEdit>(dlg, CDlgExportImg::IDC_SIZE);
  auto* aa = ctl<CSuperEdit>(dlg, CDlgExportImg::IDC_AA);
  auto* label = ctl<QLabel>(dlg, CDlgExportImg::IDC_SIZE_LABEL);
  auto* file = ctl<QLineEdit>(dlg, CDlgExportImg::IDC_FILE);
  ASSERT_TRUE(size && aa && label && file);
  EXPECT_EQ(aa->text().toStdString(), "3 倍");
  EXPECT_EQ(size->text().toStdString(), "1 倍窗口");
  EXPECT_EQ(label->text().toStdString(), "800 x 600");
  EXPECT_TRUE(ctl<QCheckBox>(dlg, CDlgExportImg::IDC_AUTO_NUMBER)->isChecked());
  size->set_pos(2.0f);
  EXPECT_EQ(label->text().toStdString(), "1600 x 1200");
  aa->set_pos(1.0f);

  const std::string shot = (dir.path() / "shot.png").string();
  file->setText(QString::fromStdString(shot));
  std::string shown;
  studiotest::when_modal<CDlgImgViewer>([&](CDlgImgViewer* v) {
    shown = g_img_viewer ? "viewer" : "";
    v->reject();
  });
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(shown, "viewer");
  EXPECT_EQ(dlg->GetLastFile(), shot);
  platform::imageio::ImageInfo info;
  ASSERT_TRUE(platform::imageio::read_info_file(shot, info));
  EXPECT_EQ(info.width, 1600);
  EXPECT_EQ(info.height, 1200);
  EXPECT_EQ(file->text().toStdString(), (dir.path() / "shot-001.png").string());
  EXPECT_EQ(file->cursorPosition(), file->text().size());
  EXPECT_TRUE(dlg->isVisible());

  // "默认" puts both factors back.
  ctl<QPushButton>(dlg, CDlgExportImg::IDC_DEFAULT)->click();
  EXPECT_EQ(aa->get_pos(), 3.0f);
  EXPECT_EQ(size->get_pos(), 1.0f);
  EXPECT_EQ(label->text().toStdString(), "800 x 600");

  // A picture that cannot be written: the box names it and says why, the
  // name stays, nothing is written and the last picture stays the last.
  const struct {
    std::filesystem::path file;
    std::string why;
  } failing[] = {
      {dir.path() / "none" / "shot.png", "cannot create file: No such file or directory"},
      {dir.path() / "shot.gif", "only .jpg, .bmp and .png pictures can be written"},
  };
  for (const auto& f : failing) {
    SCOPED_TRACE(f.file.string());
    boxes.clear();
    file->setText(QString::fromStdString(f.file.string()));
    ctl<QPushButton>(dlg, 1)->click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"保存文件的时候发生错误！\n" + f.file.string() + ": " + f.why});
    EXPECT_EQ(file->text().toStdString(), f.file.string());
    EXPECT_EQ(dlg->GetLastFile(), shot);
    EXPECT_FALSE(std::filesystem::exists(f.file.parent_path() / f.file.filename()));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
}

TEST_F(ExportImgDlg, NoNameAsksForOneAndCancelDoesNothing) {
  lftest::MessageBoxRecorder boxes;
  lftest::FileDialogScript files;
  ShowExportImgDlg();
  CDlgExportImg* dlg = g_export_img_dlg;
  ASSERT_NE(dlg, nullptr);
  ctl<QCheckBox>(dlg, CDlgExportImg::IDC_AUTO_NUMBER)->setChecked(false);
  files.cancel();
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(files.requests().size(), 1u);
  EXPECT_TRUE(dlg->GetLastFile().empty());
  EXPECT_EQ(boxes.count(), 0u);

  // Asked again, the answer goes into the field; without auto-numbering it stays.
  const std::string shot = (dir.path() / "a.bmp").string();
  files.accept({shot});
  studiotest::when_modal<CDlgImgViewer>([](CDlgImgViewer* v) { v->reject(); });
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(dlg->GetLastFile(), shot);
  EXPECT_EQ(ctl<QLineEdit>(dlg, CDlgExportImg::IDC_FILE)->text().toStdString(), shot);
  EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(ExportImgDlg, OneWindowShownHiddenAndToggled) {
  ShowExportImgDlg();
  QPointer<CDlgExportImg> first = g_export_img_dlg;
  ASSERT_TRUE(first && first->isVisible());
  ctl<QPushButton>(first, 2)->click();  // "取 消" hides, keeps the window
  EXPECT_FALSE(first->isVisible());
  ToggleExportImgDlg();
  EXPECT_TRUE(first->isVisible());
  ToggleExportImgDlg();
  EXPECT_FALSE(first->isVisible());
  ShowExportImgDlg();
  EXPECT_EQ(g_export_img_dlg.data(), first.data());
  EXPECT_TRUE(first->isVisible());
}

}  // namespace
