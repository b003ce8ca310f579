// Every way of moving a view's camera (or of changing what the views show)
// from the tool-button bar, the keys and the panels draws the views it
// changed at once: the picture on the screen changes with no further input.
#include <gtest/gtest.h>

#include <QCursor>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "editor/panels/camera/campanel.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/toolbars.h"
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

namespace {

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
  // Drawn: more than one colour, and not the black of a window never drawn.
  static bool drawn(const QImage& img) {
    if (img.isNull()) return false;
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2)
        if (img.pixel(x, y) != first) return true;
    return false;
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

}  // namespace
