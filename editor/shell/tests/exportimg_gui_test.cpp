// The screenshot window: the size label, a capture that shows the picture
// and proposes the next name, failed captures that say which picture and
// why, and show / hide / toggle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "editor/panels/image/imgviewer.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/superedit.h"
#include "platform/gfx/device.h"
#include "platform/imageio/imageio.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "testsupport/testsupport.h"

namespace {

template <class W>
W* ctl(QWidget* dlg, int id) {
  // EXPECT_NE records the failure but does not stop the test, so null still reaches the caller.
  // Callers that go on using several controls assert on them first.
  W* w = dlg->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

class ExportImgDlg : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    world = std::make_unique<CWorld>();
    // Passed to the world by init_3d_envment below; the fixture does not delete it itself.
    auto* dev = new CDevice(world->core);
    ASSERT_EQ(dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 1024, 768), 1);
    world->init_3d_envment(dev);
    wnd = std::make_unique<CViewWnd>(world.get());
    // The labels and picture sizes in the tests derive from this 800 by 600, not from the device's
    // 1024 by 768.
    wnd->resize(800, 600);
    vp = world->layout.get(3);
    wnd->set_view(vp);
    // View and window refer to each other, so both directions are set here and TearDown has to
    // undo this one. vp itself is borrowed from the world's layout.
    vp->set_wnd(wnd.get());
    wnd->show();
    // show() returns before the window is really on screen; the view's areas are worked out only
    // after it has been exposed.
    ASSERT_TRUE(lftest::wait_until([&] { return wnd->get_present_window()->isExposed(); }));
    vp->update_aera_calculations();
    world->shown_views = {vp};
    world->set_active_view(vp);
    // A red box in the middle of the view.
    CMyComPtr<IMaterial> red = IMaterial::create_empty(world->core);
    gfx::Material c = red->get_color();
    // Green and blue are zero in both diffuse and ambient, so shading changes how bright the red
    // is without lifting the other two channels, which red() relies on.
    c.diffuse = {1, 0, 0, 1};
    c.ambient = {1, 0, 0, 1};
    red->set_color(c);
    auto box = IModel::create_empty(world.get(), "box");
    box->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_box(100, 100, 100), red));
    world->model_scene.models.push_back(box);
  }
  void TearDown() override {
    // The order matters: the dialog goes first, while view and world still exist, then the view
    // drops its window before that window is destroyed, and the world goes last because vp comes
    // from it. Deleting a null dialog does nothing.
    delete g_export_img_dlg.data();
    vp->set_wnd(nullptr);
    wnd.reset();
    world.reset();
  }

  // The red pixels of a picture.
  template <class Pixels>
  static std::size_t red(const Pixels& px) {
    std::size_t n = 0;
    // Red sits in bits 16 to 23. 0xFF800000 counts, with red 128 and the others 0; white and grey
    // do not, as their green and blue reach 16 or more. Each true comparison adds 1.
    for (std::uint32_t p : px) n += ((p >> 16) & 0xFF) > 40 && ((p >> 8) & 0xFF) < 16 && (p & 0xFF) < 16;
    return n;
  }
  // A wheel turned over the widget by notches (negative: towards the user).
  static void wheel(QWidget* w, int notches) {
    const QPoint at(w->width() / 2, w->height() / 2);
    // Qt reports 120 units for one notch of a common wheel, so notches = -5 sends -600.
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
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
  // The factors do not take typed text; they step by the arrow keys, the
  // wheel and the slider, within 1 to 4.
  size->setFocus();
  size->selectAll();
  // With everything selected, an accepted "4" would replace the whole text, so unchanged text
  // proves that typing is refused.
  QTest::keyClicks(size, QStringLiteral("4"));
  EXPECT_EQ(size->text().toStdString(), "1 倍窗口");
  QTest::keyClick(size, Qt::Key_Up);
  EXPECT_EQ(size->text().toStdString(), "2 倍窗口");
  EXPECT_EQ(label->text().toStdString(), "1600 x 1200");
  // Starting from 3, one notch down gives 2, and five more would pass below 1 but stop there.
  wheel(aa, -1);
  wheel(aa, -5);
  EXPECT_EQ(aa->text().toStdString(), "1 倍");
  // The slider is found by position, 4 pixels in from the right edge at half height. A click near
  // its top then steps the factor up from 1 to 2.
  QWidget* slider = aa->childAt(aa->width() - 4, aa->height() / 2);
  ASSERT_NE(slider, nullptr);
  QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, 2));
  EXPECT_EQ(aa->text().toStdString(), "2 倍");
  // Counted at the view's own size as the base for the comparison with the file. The lower bound
  // of 1000 makes sure the box is really in view, or the ratio would mean nothing.
  const std::size_t red_in_view = red(studiotest::view_picture(world.get(), vp));
  ASSERT_GT(red_in_view, 1000u);

  const std::string shot = (dir.path() / "shot.png").string();
  file->setText(QString::fromStdString(shot));
  std::string shown;
  // Has to be set up before the click, because the click does not return until the modal viewer is
  // closed. shown stays empty if the viewer never comes up.
  studiotest::when_modal<CDlgImgViewer>([&](CDlgImgViewer* v) {
    shown = g_img_viewer ? "viewer" : "";
    v->reject();
  });
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(shown, "viewer");
  EXPECT_EQ(dlg->GetLastFile(), shot);
  // The picture is twice the view's size and shows the box, four times as
  // large.
  platform::imageio::Image img;
  ASSERT_TRUE(platform::imageio::decode_file(shot, img));
  EXPECT_EQ(img.info.width, 1600);
  EXPECT_EQ(img.info.height, 1200);
  // Twice the width and twice the height give four times the pixels: 1000 red ones in the view
  // would allow 3800 to 4200 in the file. The 5% leaves room for pixels along the box's edges.
  EXPECT_NEAR(static_cast<double>(red(img.pixels)), 4.0 * static_cast<double>(red_in_view),
              0.05 * 4.0 * static_cast<double>(red_in_view));
  // Auto-numbering is on, so the field moves on to the next name while GetLastFile still gives the
  // one just written.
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
    // Forgets the previous round's box, so the comparison below also proves that this failure
    // raised exactly one.
    boxes.clear();
    file->setText(QString::fromStdString(f.file.string()));
    ctl<QPushButton>(dlg, 1)->click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"保存文件的时候发生错误！\n" + f.file.string() + ": " + f.why});
    EXPECT_EQ(file->text().toStdString(), f.file.string());
    EXPECT_EQ(dlg->GetLastFile(), shot);
    EXPECT_FALSE(std::filesystem::exists(f.file.parent_path() / f.file.filename()));
  }
  // The missing folder must not be created as a side effect of the failed save.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
}

TEST_F(ExportImgDlg, NoNameAsksForOneAndCancelDoesNothing) {
  lftest::MessageBoxRecorder boxes;
  lftest::FileDialogScript files;
  ShowExportImgDlg();
  CDlgExportImg* dlg = g_export_img_dlg;
  ASSERT_NE(dlg, nullptr);
  ctl<QCheckBox>(dlg, CDlgExportImg::IDC_AUTO_NUMBER)->setChecked(false);
  // The answer is queued before the click, since the empty name field makes the click ask for a
  // file at once.
  files.cancel();
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(files.requests().size(), 1u);
  EXPECT_TRUE(dlg->GetLastFile().empty());
  EXPECT_EQ(boxes.count(), 0u);

  // Asked again, the answer goes into the field; without auto-numbering it stays.
  const std::string shot = (dir.path() / "a.bmp").string();
  files.accept({shot});
  // This capture succeeds and opens the modal viewer, which would block the click unless something
  // closes it.
  studiotest::when_modal<CDlgImgViewer>([](CDlgImgViewer* v) { v->reject(); });
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(dlg->GetLastFile(), shot);
  EXPECT_EQ(ctl<QLineEdit>(dlg, CDlgExportImg::IDC_FILE)->text().toStdString(), shot);
  EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(ExportImgDlg, OneWindowShownHiddenAndToggled) {
  ShowExportImgDlg();
  // A QPointer turns null if its window is destroyed, so the comparison at the end cannot be
  // fooled by a new window at the same address.
  QPointer<CDlgExportImg> first = g_export_img_dlg;
  ASSERT_TRUE(first && first->isVisible());
  ctl<QPushButton>(first, 2)->click();  // "取 消" hides, keeps the window
  EXPECT_FALSE(first->isVisible());
  // Toggling goes by the current state: hidden becomes shown, and the second call hides it again.
  ToggleExportImgDlg();
  EXPECT_TRUE(first->isVisible());
  ToggleExportImgDlg();
  EXPECT_FALSE(first->isVisible());
  ShowExportImgDlg();
  EXPECT_EQ(g_export_img_dlg.data(), first.data());
  EXPECT_TRUE(first->isVisible());
}

}  // namespace
