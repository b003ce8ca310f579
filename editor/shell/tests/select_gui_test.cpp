// The region selection tool: contain and intersect on a rectangle, hidden
// models, the clicked polygon with its double click, the even-odd rule, Alt
// for the camera, the panel's settings, and the vertex walk's edge cases; in
// the editor, the panel's combos showing their choice and a polygon drawn
// with the mouse after the view's menu was put away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/shell/bars/toolbars.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/tools/select.h"
#include "editor/shell/tools/selectdlg.h"
#include "editor/shell/world/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/iconcombo.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

#include <X11/keysym.h>

namespace {

TEST(RegionSelect, RoundsHalvesAwayFromZero) {
  const struct {
    float in;
    int out;
  } cases[] = {{10.5f, 11}, {-10.5f, -11}, {10.49f, 10}, {-0.49f, 0}, {0.0f, 0}, {2.5f, 3}};
  for (const auto& c : cases) EXPECT_EQ(round_half_away(c.in), c.out) << c.in;
}

class Region : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    saved_shape = g_sel_shape;
    saved_rule = g_sel_rule;
    vp = w.layout.get(0);  // from the top: screen x is world x, screen up is world z
    vp->update_aera_for_client_size(400, 300);
    vp->set_def_cam_position(CAMPOS_TOP, CBox(VEC(-2, -1, -2), VEC(5, 1, 2)));
    w.set_active_view(vp);
    a = add("A", 0.0f);
    b = add("B", 2.0f);
    tool = new CMtSelect(&w, vp);
    w.set_mt(tool);
  }
  void TearDown() override {
    g_sel_shape = saved_shape;
    g_sel_rule = saved_rule;
  }
  // A unit cube centred at (x, 0, 0).
  IModel* add(const char* name, float x) {
    auto m = IModel::create_empty(&w, name);
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(0.5f, 0.5f, 0.5f), nullptr));
    m->set_wts(MAT::get_pan_matrix(x, 0, 0));
    w.model_scene.models.push_back(m);
    return m;
  }
  QPoint screen(const VEC& p) {
    VEC out;
    EXPECT_TRUE(vp->proj_3dpos_to_screen(p, out, MAT::get_identity()));
    return QPoint(round_half_away(out.x), round_half_away(out.y));
  }
  static IPoint ip(const QPoint& p) { return IPoint(p.x(), p.y()); }
  std::set<std::string> selected() {
    std::set<std::string> names;
    for (IVisItem* i : w.selection.get_list()) names.insert(i->get_name());
    return names;
  }
  void drag(const QPoint& from, const QPoint& to) {
    tool->v_on_lbutton_down(MK_LBUTTON, ip(from));
    tool->v_on_mouse_move(MK_LBUTTON, ip(to));
    tool->v_on_lbutton_up(0, ip(to));
  }

  CBaseWorld w;
  CVport* vp = nullptr;
  IModel* a = nullptr;
  IModel* b = nullptr;
  CMtSelect* tool = nullptr;
  int saved_shape = 0, saved_rule = 1;
};

TEST_F(Region, RectangleAndEllipseByRuleNeverAHiddenModel) {
  // From a little outside A's far corner to the middle of B: all of A, half
  // of B. The small box hugs A: its corners lie outside the inscribed ellipse.
  const QPoint from = screen(VEC(-0.8f, 0, 0.8f)), to = screen(VEC(2.0f, 0, -0.8f));
  const QPoint hug1 = screen(VEC(-0.6f, 0, 0.6f)), hug2 = screen(VEC(0.6f, 0, -0.6f));
  const struct {
    int shape, rule;
    bool hide_a, hug;
    std::set<std::string> want;
  } cases[] = {
      {SEL_SHAPE_RECT, SEL_RULE_CONTAIN, false, false, {"A"}},
      {SEL_SHAPE_RECT, SEL_RULE_INTERSECT, false, false, {"A", "B"}},
      {SEL_SHAPE_RECT, SEL_RULE_INTERSECT, true, false, {"B"}},
      {SEL_SHAPE_RECT, SEL_RULE_CONTAIN, true, false, {}},
      {SEL_SHAPE_RECT, SEL_RULE_CONTAIN, false, true, {"A"}},
      {SEL_SHAPE_ELLIPSE, SEL_RULE_INTERSECT, false, true, {}},
      {SEL_SHAPE_ELLIPSE, SEL_RULE_INTERSECT, false, false, {"A", "B"}},
  };
  for (const auto& c : cases) {
    g_sel_shape = c.shape;
    g_sel_rule = c.rule;
    a->set_visible(c.hide_a ? 0 : 1);
    w.selection.free(0);
    if (c.hug)
      drag(hug1, hug2);
    else
      drag(from, to);
    EXPECT_EQ(selected(), c.want) << c.shape << " " << c.rule << " " << c.hide_a << " " << c.hug;
    EXPECT_EQ(tool->IsDragging(), 0);
  }
  // A click without a drag selects nothing and asks for no redraw.
  g_sel_shape = SEL_SHAPE_RECT;
  a->set_visible(1);
  w.selection.free(0);
  tool->v_on_lbutton_down(MK_LBUTTON, ip(from));
  EXPECT_EQ(tool->v_on_lbutton_up(0, ip(from)), 0);
  EXPECT_TRUE(selected().empty());
  // Ctrl adds to the selection, as the flags of the finishing message say.
  g_sel_rule = SEL_RULE_CONTAIN;
  w.selection.set_item(b, 1);
  tool->v_on_lbutton_down(MK_LBUTTON, ip(from));
  tool->v_on_mouse_move(MK_LBUTTON, ip(to));
  tool->v_on_lbutton_up(MK_CONTROL, ip(to));
  EXPECT_EQ(selected(), (std::set<std::string>{"A", "B"}));
  // A right click during a drag drops it.
  w.selection.free(0);
  tool->v_on_lbutton_down(MK_LBUTTON, ip(from));
  tool->v_on_mouse_move(MK_LBUTTON, ip(to));
  EXPECT_EQ(tool->v_on_rbutton_down(MK_RBUTTON, ip(to)), 1);
  tool->v_on_lbutton_up(0, ip(to));
  EXPECT_TRUE(selected().empty());
}

TEST_F(Region, ARectangleCoversTheSamePixelsWhicheverWayItIsDragged) {
  // A speck whose vertices all land on one pixel, on the edges of the
  // rectangles below: the left and top edges are in, the right and bottom
  // ones out, in every direction of the drag.
  auto speck = IModel::create_empty(&w, "X");
  speck->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(0.0005f, 0.0005f, 0.0005f), nullptr));
  speck->set_wts(MAT::get_pan_matrix(3.5f, 0, 0));
  w.model_scene.models.push_back(speck);
  const QPoint x = screen(VEC(3.5f, 0, 0));
  const QPoint d(20, 20), one(1, 1);
  const struct {
    const char* where;
    QPoint c1, c2;  // the rectangle's smaller and greater corners
    bool in;
  } cases[] = {
      {"on the top-left corner", x, x + d, true},
      {"on the last pixel before the bottom-right corner", x - d, x + one, true},
      {"on the bottom-right corner", x - d, x, false},
      {"on the right edge", x - d, QPoint(x.x(), x.y() + 20), false},
      {"on the bottom edge", x - d, QPoint(x.x() + 20, x.y()), false},
  };
  g_sel_shape = SEL_SHAPE_RECT;
  g_sel_rule = SEL_RULE_INTERSECT;
  for (const auto& c : cases) {
    // Down-right, up-left, down-left and up-right.
    const std::pair<QPoint, QPoint> drags[] = {{c.c1, c.c2},
                                               {c.c2, c.c1},
                                               {QPoint(c.c2.x(), c.c1.y()), QPoint(c.c1.x(), c.c2.y())},
                                               {QPoint(c.c1.x(), c.c2.y()), QPoint(c.c2.x(), c.c1.y())}};
    for (const auto& [from, to] : drags) {
      w.selection.free(0);
      drag(from, to);
      EXPECT_EQ(selected(), c.in ? std::set<std::string>{"X"} : std::set<std::string>{})
          << c.where << ", dragged from " << from.x() << "," << from.y() << " to " << to.x() << "," << to.y();
    }
  }
}

TEST_F(Region, PolygonClosedByADoubleClickWithTheEvenOddRule) {
  g_sel_shape = SEL_SHAPE_POLYGON;
  g_sel_rule = SEL_RULE_CONTAIN;
  const QPoint p1 = screen(VEC(-1.5f, 0, 1.5f)), p2 = screen(VEC(3.5f, 0, 1.0f)), p3 = screen(VEC(-1.0f, 0, -3.0f));
  auto click = [&](const QPoint& p) {
    tool->v_on_lbutton_down(MK_LBUTTON, ip(p));
    tool->v_on_lbutton_up(0, ip(p));
  };
  click(p1);
  click(p2);
  // The double click's first press adds the last point; the double click closes.
  tool->v_on_lbutton_down(MK_LBUTTON, ip(p3));
  tool->v_on_lbutton_up(0, ip(p3));
  EXPECT_EQ(tool->GetPolygon().size(), 3u);
  tool->v_on_mouse_move(0, ip(p3));
  EXPECT_EQ(tool->v_on_lbutton_dbclick(MK_LBUTTON, ip(p3)), 1);
  EXPECT_TRUE(tool->GetPolygon().empty());
  EXPECT_EQ(selected(), std::set<std::string>{"A"});

  // A square around A traced twice covers it twice: outside by even-odd.
  g_sel_rule = SEL_RULE_INTERSECT;
  const QPoint s[4] = {screen(VEC(-1, 0, 1)), screen(VEC(1, 0, 1)), screen(VEC(1, 0, -1)), screen(VEC(-1, 0, -1))};
  for (int round = 1; round <= 2; ++round) {
    w.selection.free(0);
    for (int r = 0; r < round; ++r)
      for (const QPoint& p : s) click(p);
    tool->v_on_mouse_move(0, ip(s[3]));
    tool->v_on_lbutton_dbclick(MK_LBUTTON, ip(s[3]));
    EXPECT_EQ(selected(), round == 1 ? std::set<std::string>{"A"} : std::set<std::string>{}) << round;
  }
  // A right click drops an open polygon.
  click(s[0]);
  EXPECT_EQ(tool->v_on_rbutton_down(MK_RBUTTON, ip(s[0])), 1);
  EXPECT_TRUE(tool->GetPolygon().empty());
}

TEST_F(Region, AltDrivesTheCamera) {
  g_sel_shape = SEL_SHAPE_RECT;
  auto wnd = std::make_unique<CViewWnd>(&w);
  wnd->resize(400, 300);
  wnd->set_view(vp);
  vp->set_wnd(wnd.get());
  wnd->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), lftest::kStateWaitMs));
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  const CCamera before = vp->get_camera();
  {
    // The left Alt key held on the keyboard.
    lftest::HeldKey alt(XK_Alt_L);
    QTest::mousePress(wnd.get(), Qt::LeftButton, Qt::AltModifier, QPoint(100, 100));
    EXPECT_EQ(tool->IsDragging(), 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 140), QPointF(160, 140), Qt::NoButton, Qt::LeftButton,
                     Qt::AltModifier);
    QApplication::sendEvent(wnd.get(), &move);
    QTest::mouseRelease(wnd.get(), Qt::LeftButton, Qt::AltModifier, QPoint(160, 140));
  }
  EXPECT_FALSE(vp->get_camera().is_equal(before));
  EXPECT_TRUE(selected().empty());
  {
    // The right Alt key alone is no Alt for the tool: the drag selects.
    lftest::HeldKey alt(XK_Alt_R);
    QTest::mousePress(wnd.get(), Qt::LeftButton, Qt::AltModifier, QPoint(100, 100));
    EXPECT_EQ(tool->IsDragging(), 1);
    QTest::mouseRelease(wnd.get(), Qt::LeftButton, Qt::AltModifier, QPoint(100, 100));
  }
  // Without Alt the same drag draws a region again.
  QTest::mousePress(wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(tool->IsDragging(), 1);
  QTest::mouseRelease(wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  vp->set_wnd(nullptr);
}

TEST_F(Region, PanelSettingsOutliveTheToolAndThePanel) {
  g_sel_shape = SEL_SHAPE_RECT;
  g_sel_rule = SEL_RULE_CONTAIN;
  {
    CDlgSelect panel;
    panel.show();
    auto* shape = panel.findChild<CIconComboBox*>(QStringLiteral("ctl_3473"));
    auto* rule = panel.findChild<CIconComboBox*>(QStringLiteral("ctl_3472"));
    ASSERT_TRUE(shape && rule);
    EXPECT_EQ(shape->currentIndex(), 0);
    EXPECT_EQ(rule->currentIndex(), 1);
    shape->setCurrentIndex(2);
    emit shape->sel_changed(shape, 2);
    rule->setCurrentIndex(0);
    emit rule->sel_changed(rule, 0);
  }
  EXPECT_EQ(g_sel_shape, SEL_SHAPE_POLYGON);
  EXPECT_EQ(g_sel_rule, SEL_RULE_INTERSECT);
  w.clear_mt();
  w.set_mt(new CMtSelect(&w, vp));
  CDlgSelect again;
  EXPECT_EQ(again.findChild<CIconComboBox*>(QStringLiteral("ctl_3473"))->currentIndex(), 2);
  EXPECT_EQ(again.findChild<CIconComboBox*>(QStringLiteral("ctl_3472"))->currentIndex(), 0);
}

TEST_F(Region, WalkTreatsBadIndicesAsOutsideAndAFacelessMeshByTheRule) {
  // Three vertices around the middle of the view, all inside the region.
  const VEC pos[3] = {VEC(0, 0, 0), VEC(0.2f, 0, 0), VEC(0, 0, 0.2f)};
  std::vector<std::uint8_t> verts(sizeof pos);
  std::memcpy(verts.data(), pos, sizeof pos);
  const QRegion region(QRect(screen(VEC(-1, 0, 1)), screen(VEC(1, 0, -1))).normalized());
  auto run = [&](std::vector<std::uint32_t> idx, int faces, int rule) {
    RegionMeshData d;
    d.vertices = verts.data();
    d.stride = sizeof(VEC);
    d.vertex_count = 3;
    d.indices = reinterpret_cast<const std::uint8_t*>(idx.data());
    d.index32 = true;
    d.face_count = faces;
    return region_holds_mesh(vp, MAT::get_identity(), region, d, rule);
  };
  const struct {
    std::vector<std::uint32_t> idx;
    int faces, rule, want;
  } cases[] = {
      {{0, 1, 2}, 1, SEL_RULE_CONTAIN, 1},
      {{0, 1, 3}, 1, SEL_RULE_CONTAIN, 0},  // one past the last vertex
      {{0, 1, 0xFFFFFFFFu}, 1, SEL_RULE_CONTAIN, 0},
      {{0xFFFFFFFFu, 7, 0}, 1, SEL_RULE_INTERSECT, 1},
      {{0xFFFFFFFFu, 7, 9}, 1, SEL_RULE_INTERSECT, 0},
      {{}, 0, SEL_RULE_CONTAIN, 1},
      {{}, 0, SEL_RULE_INTERSECT, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.idx, c.faces, c.rule), c.want) << c.faces << " " << c.rule;
}

// The editor on two boxes side by side, the view framing both, the region
// tool started from its tool-bar button.
class RegionInEditor : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    saved_shape = g_sel_shape;
    saved_rule = g_sel_rule;
    const std::string scene = (dir.path() / "two.lfd").string();
    {
      CBaseWorld maker;
      studiotest::add_box(maker, "A", VEC(10, 10, 10), VEC(-60, 10, 0));
      studiotest::add_box(maker, "B", VEC(10, 10, 10), VEC(60, 10, 0));
      ASSERT_EQ(maker.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
    view = g_mainframe->GetSingleView();
    ASSERT_NE(view, nullptr);
    vp = g_world->get_active_view();
    ASSERT_NE(vp, nullptr);
    press_in_view(view, Qt::Key_Z);  // nothing selected: the whole scene
    auto* region = g_mainframe->GetToolbarHost()->GetToolbar()->findChild<CButtonST*>("ctl_1114");
    ASSERT_NE(region, nullptr);
    QTest::mouseClick(region, Qt::LeftButton);
    tool = dynamic_cast<CMtSelect*>(g_world->get_mt());
    ASSERT_NE(tool, nullptr);
    panel = g_mainframe->findChild<CDlgSelect*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
  }
  void TearDown() override {
    g_sel_shape = saved_shape;
    g_sel_rule = saved_rule;
    EditorTest::TearDown();
  }
  // An entry of a panel combo chosen with the keyboard.
  static void choose(CIconComboBox* combo, int index) {
    ASSERT_TRUE(focus(combo));
    while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
  }
  // Model A's outline in the view.
  QRect rect_of_a() const {
    QRect r;
    for (int i = 0; i < 8; ++i) {
      const VEC corner(i & 1 ? -70.0f : -50.0f, i & 2 ? 0.0f : 20.0f, i & 4 ? -10.0f : 10.0f);
      VEC out;
      EXPECT_TRUE(vp->proj_3dpos_to_screen(corner, out, MAT::get_identity()));
      r |= QRect(round_half_away(out.x), round_half_away(out.y), 1, 1);
    }
    return r;
  }
  std::set<std::string> selected() const {
    std::set<std::string> names;
    for (IVisItem* i : g_world->selection.get_list()) names.insert(i->get_name());
    return names;
  }

  CChildView* view = nullptr;
  CVport* vp = nullptr;
  CMtSelect* tool = nullptr;
  CDlgSelect* panel = nullptr;
  int saved_shape = 0, saved_rule = 1;
};

TEST_F(RegionInEditor, EachComboShowsItsChoice) {
  for (int id : {CDlgSelect::IDC_SHAPE, CDlgSelect::IDC_RULE}) {
    auto* combo = panel->findChild<CIconComboBox*>(QStringLiteral("ctl_%1").arg(id));
    ASSERT_NE(combo, nullptr) << id;
    // The closed combo lies inside the panel and the panel inside the bar.
    EXPECT_TRUE(panel->rect().contains(combo->geometry())) << id;
    EXPECT_TRUE(g_mainframe->GetMtBar()->rect().contains(
        QRect(panel->mapTo(g_mainframe->GetMtBar(), QPoint(0, 0)), panel->size())))
        << id;
    // What the frame shows of the combo (as far as the panel and the bar
    // let it show), for every choice: no two choices look alike.
    const auto in_frame = [](const QWidget* w) { return QRect(w->mapTo(g_mainframe, QPoint(0, 0)), w->size()); };
    const QRect shown = in_frame(combo) & in_frame(panel) & in_frame(g_mainframe->GetMtBar());
    ASSERT_FALSE(shown.isEmpty()) << id;
    std::vector<QImage> looks;
    for (int i = 0; i < combo->count(); ++i) {
      ASSERT_NO_FATAL_FAILURE(choose(combo, i));
      EXPECT_EQ(combo->currentIndex(), i);
      looks.push_back(g_mainframe->grab(shown).toImage());
      for (int j = 0; j < i; ++j)
        EXPECT_TRUE(looks[std::size_t(j)] != looks[std::size_t(i)]) << id << ": choices " << j << " and " << i;
    }
  }
  EXPECT_EQ(g_sel_shape, SEL_SHAPE_POLYGON);
  EXPECT_EQ(g_sel_rule, SEL_RULE_CONTAIN);
}

TEST_F(RegionInEditor, AfterTheViewsMenuTheClickThatClosesItStartsThePolygon) {
  ASSERT_NO_FATAL_FAILURE(choose(panel->findChild<CIconComboBox*>("ctl_3473"), SEL_SHAPE_POLYGON));
  ASSERT_NO_FATAL_FAILURE(choose(panel->findChild<CIconComboBox*>("ctl_3472"), 1));  // 包含
  const QRect a = rect_of_a().adjusted(-8, -8, 8, 8);
  ASSERT_GT(a.width(), 30);
  const QPoint corners[4] = {a.topLeft(), a.topRight(), a.bottomRight(), a.bottomLeft()};
  // The pointer at a pixel of the view, the button clicked there.
  auto move = [this](const QPoint& p) {
    const QPoint in_frame = view->mapTo(g_mainframe, p);
    return lftest::move_pointer(g_mainframe->winId(), in_frame.x(), in_frame.y());
  };
  auto click = [&](const QPoint& p, unsigned button) { return move(p) && lftest::click_pointer(button); };
  auto wait_points = [this](std::size_t n) { return lftest::wait_until([&] { return tool->GetPolygon().size() == n; }); };

  // A right click away from the boxes pops the view's menu up; a click on
  // the first corner puts it away.
  bool menu_shown = false, dismissed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&]() {
    QWidget* menu = QApplication::activePopupWidget();
    if (!menu || !menu->isVisible()) return;
    menu_shown = true;
    watch.stop();
    dismissed = click(corners[0], 1);
  });
  watch.start(10);
  ASSERT_TRUE(click(QPoint(view->width() / 2, view->height() - 10), 3));
  ASSERT_TRUE(lftest::wait_until([&] { return menu_shown; }));
  ASSERT_TRUE(dismissed);
  // That click is the polygon's first point; then the next two, and a
  // double click on the last one ends it.
  ASSERT_TRUE(wait_points(1));
  for (std::size_t i = 1; i < 3; ++i) {
    ASSERT_TRUE(click(corners[i], 1));
    ASSERT_TRUE(wait_points(i + 1)) << i;
  }
  ASSERT_TRUE(move(corners[3]) && lftest::double_click_pointer(1));
  ASSERT_TRUE(wait_points(0));
  EXPECT_EQ(selected(), std::set<std::string>{"A"});
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
