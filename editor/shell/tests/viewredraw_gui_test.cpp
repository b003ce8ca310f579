// Every way of moving a view's camera (or of changing what the views show)
// from the tool-button bar, the keys and the panels draws the views it
// changed at once: the picture on the screen changes with no further input.
// Behind a modal dialog the views go on drawing the whole scene.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCursor>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor/panels/camera/campanel.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/saveas.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/splitwnd.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/ui.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

#include <X11/keysym.h>

namespace {

// Drawn: more than one colour, and not the black of a window never drawn.
bool drawn(const QImage& img) {
  if (img.isNull()) return false;
  const QRgb first = img.pixel(0, 0);
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2)
      if (img.pixel(x, y) != first) return true;
  return false;
}

class ViewRedraw : public studiotest::EditorTest {
 protected:
  // Two boxes far apart and a placed camera looking at the second from
  // high up.
  void SetUp() override {
    EditorTest::SetUp();
    scene = (dir.path() / "redraw.lfd").string();
    {
      CBaseWorld w;
      const struct {
        const char* name;
        float x;
      } boxes[] = {{"box_a", -150.0f}, {"box_b", 150.0f}};
      for (const auto& b : boxes) {
        auto m = IModel::create_empty(&w, b.name);
        m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(10.0f, 10.0f, 10.0f), nullptr));
        m->set_wts(MAT::get_pan_matrix(b.x, 10.0f, 0.0f));
        w.model_scene.models.push_back(m);
      }
      CCamera c;
      c.set_view_params(VEC(150.0f, 600.0f, -300.0f), VEC(150.0f, 10.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
      w.cam_scene.cams.push_back(ICamObj::create_simple(&w, "look", c));
      ASSERT_EQ(w.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
  }

  static CButtonST* tool_button(int id) {
    return g_mainframe->GetToolbarHost()->GetToolbar()->findChild<CButtonST*>(QStringLiteral("ctl_%1").arg(id));
  }
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible() && w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // The list row showing the text in its first column.
  static QPoint row_point(CReportList* list, const char* text) {
    for (int r = 0; r < list->model()->rowCount(); ++r) {
      const QModelIndex i = list->model()->index(r, 0);
      if (i.data().toString() == QString::fromUtf8(text)) return list->visualRect(i).center();
    }
    ADD_FAILURE() << "no row " << text;
    return {};
  }
  static void click_row(CReportList* list, const char* text) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_point(list, text));
  }
  static void double_click_row(CReportList* list, const char* text) {
    const QPoint at = row_point(list, text);
    // The pointer stands on the row, as a user's does.
    QCursor::setPos(list->viewport()->mapToGlobal(at));
    EXPECT_TRUE(lftest::wait_until([&]() { return list->viewport()->mapFromGlobal(QCursor::pos()) == at; }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  static CModelReportList* model_list() { return g_mainframe->findChild<CModelReportList*>("ctl_3251"); }
  static CDlgCamera* cam_page() { return g_mainframe->findChild<CDlgCamera*>(); }
  static CReportList* cam_list() {
    CDlgCamera* page = cam_page();
    return page ? page->findChild<CReportList*>("ctl_1053") : nullptr;
  }
  // The camera mode page, as the function strip's "相机" button shows it.
  static void show_cam_page() {
    click(g_mainframe->GetMainBar()->GetFuncStrip()->findChild<CButtonST*>("ctl_3462"));
    ASSERT_NE(cam_list(), nullptr);
    ASSERT_TRUE(cam_list()->isVisible());
  }

  // The views the frame shows.
  static std::vector<CChildView*> views() {
    if (CMySplitWnd* split = g_mainframe->GetSplitWnd()) return split->GetPanes();
    return {g_mainframe->GetSingleView()};
  }
  // What a view shows on the screen.
  static QImage grab(CChildView* v) {
    QScreen* s = v->window()->screen();
    return s ? s->grabWindow(v->get_present_window()->winId()).toImage() : QImage();
  }
  // The share of pixels that differ.
  static double changed(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) return 1.0;
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return static_cast<double>(n) / (static_cast<double>(a.width()) * a.height());
  }
  // The pictures of the views once the world's state shows in them: each
  // view drawn, and nothing left to draw them again (the same pictures in
  // several turns of the event loop in a row).
  static std::vector<QImage> settled_pictures() {
    g_world->update_all_views();
    std::vector<QImage> last;
    int same = 0;
    EXPECT_TRUE(lftest::wait_until(
        [&]() {
          std::vector<QImage> now;
          for (CChildView* v : views()) now.push_back(grab(v));
          bool ok = now.size() == last.size();
          for (std::size_t i = 0; i < now.size(); ++i) ok = ok && drawn(now[i]) && now[i] == last[i];
          same = ok ? same + 1 : 0;
          last = std::move(now);
          return same >= 5;
        }));
    return last;
  }

  std::string scene;
  lftest::MessageBoxRecorder boxes_;
};

TEST_F(ViewRedraw, ACameraMoveOrAnUndoShowsInTheViewsAtOnce) {
  const struct {
    const char* name;
    bool split;
    std::function<void()> prepare;  // what the user did before
    std::function<void()> act;
  } cases[] = {
      {"best view button", false, []() { click_row(model_list(), "box_a"); },
       []() { click(tool_button(1096)); }},
      {"best view in all views button", true, []() { click_row(model_list(), "box_a"); },
       []() { click(tool_button(1097)); }},
      {"Z on the view", false, []() { click_row(model_list(), "box_a"); },
       []() {
         CChildView* v = g_mainframe->GetSingleView();
         ASSERT_TRUE(focus(v));
         QTest::keyClick(v->get_present_window(), Qt::Key_Z);
       }},
      {"double click in the model list", false, []() { click_row(model_list(), "box_a"); },
       []() { double_click_row(model_list(), "box_a"); }},
      {"undo button", false,
       []() {
         // The box fills the view (Z), then goes (Delete).
         click_row(model_list(), "box_a");
         CChildView* v = g_mainframe->GetSingleView();
         ASSERT_TRUE(focus(v));
         QTest::keyClick(v->get_present_window(), Qt::Key_Z);
         ASSERT_TRUE(focus(v));
         QTest::keyClick(v->get_present_window(), Qt::Key_Delete);
         ASSERT_EQ(g_world->model_scene.models.size(), 1u);
       },
       []() {
         click(tool_button(1105));
         EXPECT_EQ(g_world->model_scene.models.size(), 2u);
       }},
      {"camera page: apply to the view", false,
       []() {
         show_cam_page();
         click_row(cam_list(), "look");
       },
       []() { click(cam_page()->findChild<CButtonST*>("ctl_1110")); }},
      {"camera page: double click in the list", false,
       []() {
         show_cam_page();
         click_row(cam_list(), "look");
       },
       []() { double_click_row(cam_list(), "look"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the scene as it opens (from the recent list).
    ASSERT_EQ(OpenSceneFile(scene), 1);
    if (c.split != (g_mainframe->GetSplitWnd() != nullptr)) click(tool_button(1107));
    ASSERT_EQ(g_mainframe->GetSplitWnd() != nullptr, c.split);
    c.prepare();
    if (HasFatalFailure()) return;
    const std::vector<CChildView*> shown = views();
    const std::vector<QImage> before = settled_pictures();
    // Straight after the action, before any other event is handled: what
    // the action drew, not what a later repaint would.
    c.act();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // The active view, or in the split layout every view.
      if (!c.split && shown[i]->get_view() != g_world->get_active_view()) continue;
      EXPECT_GT(changed(before[i], grab(shown[i])), 0.02) << "view " << i << " still shows its old picture";
    }
  }
}

// What the screen shows where the view's window stands: the view and
// whatever window lies over it.
QImage screen_at(CChildView* v) {
  QWindow* w = v->get_present_window();
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  QScreen* s = w->screen();
  return s ? s->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage() : QImage();
}

// The pixels of the pictures that differ outside `skip`.
long differing_outside(const QImage& a, const QImage& b, const QRect& skip) {
  if (a.isNull() || a.size() != b.size()) return -1;
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!skip.contains(x, y)) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  return n;
}

class ModalRedraw : public studiotest::EditorTest {
 protected:
  // Where each model's middle shows in the view.
  static std::vector<QPoint> model_points(CVport* vp) {
    std::vector<QPoint> out;
    for (const auto& m : g_world->model_scene.models) {
      VEC at;
      if (vp->proj_3dpos_to_screen(m->get_box().center(), at, m->get_wts()))
        out.emplace_back(static_cast<int>(at.x), static_cast<int>(at.y));
    }
    return out;
  }
  // The main window at that size, as the window system makes it.
  static void resize_frame(const QSize& size) {
    ASSERT_TRUE(lftest::resize_window(g_mainframe->winId(), size.width(), size.height()));
    ASSERT_TRUE(lftest::wait_until([&] { return g_mainframe->size() == size; }));
  }
  // The view's picture on the screen once nothing is left to draw: the
  // same in several turns of the event loop in a row.
  static QImage settled(CChildView* view) {
    g_world->update_all_views();
    QImage last;
    int same = 0;
    EXPECT_TRUE(lftest::wait_until([&] {
      QImage now = screen_at(view);
      same = drawn(now) && now == last ? same + 1 : 0;
      last = std::move(now);
      return same >= 5;
    }));
    return last;
  }
};

// The demo open, the user asks for File > Save As with the keyboard. The
// dialog stands over the middle of the view, where the models are; the user
// drags it aside, and the main window is made smaller while the dialog is
// open (as a window manager or a change of the screen does): the view draws
// itself again at once, and shows the whole scene, models and all, as it
// does at that size without the dialog.
TEST_F(ModalRedraw, TheViewBehindAModalDialogKeepsDrawingTheScene) {
  ASSERT_TRUE(start({studiotest::copy_of_demo(dir.path() / "demo")}));
  hide_splash();
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_NE(view, nullptr);
  CVport* vp = g_world->get_active_view();
  ASSERT_EQ(static_cast<CBaseVport*>(vp), view->get_view());

  // The scene at the smaller size, drawn with no dialog open.
  const QSize full = g_mainframe->size(), smaller = full - QSize(200, 150);
  ASSERT_NO_FATAL_FAILURE(resize_frame(smaller));
  const QImage want = settled(view);
  const std::vector<QPoint> models_small = model_points(vp);
  ASSERT_NO_FATAL_FAILURE(resize_frame(full));
  settled(view);
  const std::vector<QPoint> models = model_points(vp);
  ASSERT_GE(models.size(), 3u);

  bool looked = false;
  lftest::when_modal<CDlgSaveAs>([&](CDlgSaveAs* dlg) {
    looked = true;
    const auto in_view = [&](const QRect& global) {
      return QRect(view->get_present_window()->mapFromGlobal(global.topLeft()), global.size());
    };
    ASSERT_TRUE(lftest::wait_for_server_size(dlg));
    const QRect over = in_view(dlg->frameGeometry());
    ASSERT_TRUE(std::any_of(models.begin(), models.end(), [&](const QPoint& p) { return over.contains(p); }))
        << "the dialog hides no model";
    // Dragged to the screen's bottom right corner.
    const QRect screen = dlg->screen()->geometry();
    const QPoint corner = screen.bottomRight() - QPoint(dlg->frameGeometry().width(), dlg->frameGeometry().height());
    ASSERT_TRUE(lftest::move_window(dlg->winId(), corner.x(), corner.y()));
    ASSERT_TRUE(lftest::wait_until([&] { return dlg->frameGeometry().topLeft() == corner; }));
    ASSERT_NO_FATAL_FAILURE(resize_frame(smaller));
    const QRect aside = in_view(dlg->frameGeometry());
    for (const QPoint& p : models_small) ASSERT_FALSE(aside.contains(p)) << "the dialog still hides a model";
    long differing = -1;
    EXPECT_TRUE(lftest::wait_until([&] { return (differing = differing_outside(screen_at(view), want, aside)) == 0; }))
        << differing << " pixels of the view differ from the scene drawn without the dialog";
    dlg->findChild<QAbstractButton*>("ctl_2")->click();
  });
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  {
    lftest::HeldKey alt(XK_Alt_L);
    lftest::HeldKey f(XK_f);
  }
  ASSERT_TRUE(lftest::wait_until([] { return QApplication::activePopupWidget() != nullptr; }));
  { lftest::HeldKey a(XK_a); }
  EXPECT_TRUE(lftest::wait_until([&] { return looked && !QApplication::activeModalWidget(); }));
}

}  // namespace
