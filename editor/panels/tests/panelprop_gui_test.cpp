// The panel property host and its position, transparency and events pages,
// driven through their controls on a world of their own whose active view
// has the work area A = (0, 0, 800, 600); then, in the editor, one edit per
// page followed by closing, which must ask to save.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/panelprop/panelprop.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cmdtest.h"
#include "outside/lfcom/commonworld.h"
#include "outside/lfcom/eventbtn.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconcombo.h"
#include "outside/lfui/superedit.h"
#include "platform/imageio/imageio.h"
#include "render/material/material.h"
#include "render/texture/texfile.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"

namespace {

// Tolerance for stored fractions. One pixel of an 800 wide work area is 1 / 800 = 0.00125, so even
// a side that is off by a hundredth of a pixel fails the comparison.
constexpr float kEps = 1e-6f;
// Start rectangle as fractions of the work area, chosen to fall on whole pixels of A: left 0.125 *
// 800 = 100, top 0.25 * 600 = 150, right 0.375 * 800 = 300, bottom 0.5 * 600 = 300. Many expected
// values below follow from these four.
const FRect kFrt(0.125f, 0.25f, 0.375f, 0.5f);

// Sends real key events: the old text is selected first so that the typed keys replace it, and
// Return commits the value. A failed assertion in here leaves just this helper, and the calling
// test runs on.
void enter(CSuperEdit* e, const char* text) {
  ASSERT_TRUE(e);
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, QString::fromUtf8(text));
  QTest::keyClick(e, Qt::Key_Return);
}

// The user picks the entry of the value in a value combo.
void choose(CIntCombo* combo, int value) {
  ASSERT_TRUE(combo);
  ASSERT_TRUE(combo->set_cur_value(value));
  // Qt emits activated() for a choice by the user and not for an index set from code, so the pages
  // would not hear of the new value without this line.
  emit combo->activated(combo->currentIndex());
}

// Fixture with a world of its own and no editor frame. A test adds panels to the active stage,
// calls select() to show them in the host, works a control and then reads the panel fields and the
// scene's modify flag.
class PanelPropTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    lftest::TempEnvTest::SetUp();
    vp = world.layout.get(3);
    world.shown_views = {vp};
    world.set_active_view(vp);
    world.set_world_state(WS_UI_EDIT);
    // Uses vp, so it has to come after the view is picked. It gives the work area A that the pixel
    // values in the tests are computed from.
    view_size(800, 600);
    host = new CDlgPanelProp();
    host->resize(260, 900);
    host->init_3d_envment_once(&world);
    // Several tests ask isVisible(), which Qt answers with true only while the parents are shown
    // too, so the host has to be on screen.
    host->show();
  }
  void TearDown() override {
    // The host goes first, while the world its pages point to is still alive; the world is a
    // member and dies after TearDown. The two handlers are shared by all tests and may capture
    // this fixture or a test's locals, so they are emptied before the next test runs.
    delete host;
    CEventBtn::set_handler({});
    CDlgCmdTest::set_handler({});
    lftest::TempEnvTest::TearDown();
  }
  // ratio 0 x 0: the work area follows the view.
  void view_size(int cx, int cy, int rw = 0, int rh = 0) {
    // A zero rw turns automatic stretching on and leaves the stored ratio as it was; any other rw
    // turns it off and stores rw : rh as the ratio to keep.
    world.ui_aera_cfg.set_auto_stretch_workaera(rw == 0);
    if (rw) world.ui_aera_cfg.get_aspect_of_workaera_ref() = ISize(rw, rh);
    vp->update_aera_for_client_size(cx, cy);
  }
  CUiStage* stage() { return world.ui_scene.get_active_stage(); }
  // The panel is put at the end of the active stage's list. The raw pointer returned is meant for
  // use while the panel stays on that stage.
  IPanel* add(const char* name, int type = PANEL_PICTURE, const FRect& frt = kFrt) {
    auto p = IPanel::create_panel(&world, frt, 0xFFFFFFFFu, nullptr);
    p->set_name(name);
    p->panel_type = type;
    stage()->panels.push_back(p);
    return p;
  }
  // The panels become the selection in this order, the last the one shown.
  void select(const std::vector<IPanel*>& panels) {
    world.selection.set_by_list(std::vector<IVisItem*>(panels.begin(), panels.end()));
    // The pages are refreshed by hand here. Tests that write straight into a panel's fields call
    // select() again so that the controls show the new values.
    host->update_ui(2);
    // Comes last, so that whatever the set-up did to the scene is forgotten and a flag seen
    // afterwards stems from the edit under test.
    world.ui_scene.clear_modify_flag();
  }
  // Controls carry the object name "ctl_" plus their number, so 1180 is looked up as "ctl_1180"
  // through all nested pages. The result is null when the name is absent or the widget is not a T.
  template <class T>
  T* ctl(int id) const {
    return host->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
  }
  // The cast drops any fraction of the position. Tests that care about what the user reads compare
  // the field's text instead.
  int edit_value(int id) const { return static_cast<int>(ctl<CSuperEdit>(id)->get_pos()); }
  // Reads the panel type kept as item data of each entry, in combo order, so comparing the result
  // checks the order of the entries as well as their values.
  std::vector<int> offered_types() const {
    std::vector<int> out;
    auto* combo = ctl<CIconComboBox>(3526);
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemData(i).toInt());
    return out;
  }

  CCommonWorld world;
  CVport* vp = nullptr;
  CDlgPanelProp* host = nullptr;
  // Built together with the fixture, so it is in place before SetUp creates the host.
  lftest::MessageBoxRecorder boxes;
};

TEST_F(PanelPropTest, TheRollupHoldsTheFivePagesExpanded) {
  CMtlRollup* r = host->GetRollup();
  ASSERT_TRUE(r);
  std::vector<std::string> captions;
  for (int i = 0; i < r->get_pages_count(); ++i) {
    captions.push_back(r->get_page_info(i)->caption);
    EXPECT_EQ(r->get_page_info(i)->expanded, 1) << i;
    // The cast relies on every page of this rollup being a CChildDlg. Each must have been given
    // the world that the host got in init_3d_envment_once().
    EXPECT_EQ(static_cast<CChildDlg*>(r->get_page(i))->get_world(), &world) << i;
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"位置", "贴图", "透明", "动作", "导航"}));
  // The frame runs to the page's bottom; the rollup sits inside it.
  host->resize(300, 700);
  const QRect f = ctl<QWidget>(1193)->geometry();
  EXPECT_EQ(f.left(), 0);
  EXPECT_EQ(f.width(), 300);
  // QRect::bottom() is top + height - 1, so a frame that reaches the lower end of a 700 high host
  // gives 699.
  EXPECT_EQ(f.bottom(), 699);
  // The rollup is inset by 2 pixels left and right and by 4 above and below: with the frame 300
  // wide it starts at x = 2 and is 296 wide.
  EXPECT_EQ(r->geometry(), f.adjusted(2, 4, -2, -4));
}

// One panel is reused for all cases: its type is written straight into the field and select()
// fills the combo anew. Four types can turn into one another, the work panel and the 3D area offer
// just themselves, and the numbers 2 and 99 offer nothing.
TEST_F(PanelPropTest, TheTypeComboOffersWhatATypeCanBecome) {
  struct Case {
    int type;
    std::vector<int> offered;
  };
  const Case cases[] = {
      {PANEL_PICTURE, {0, 10, 20, 30}}, {PANEL_BUTTON, {0, 10, 20, 30}}, {PANEL_SWITCH, {0, 10, 20, 30}},
      {PANEL_NAVIMAP, {0, 10, 20, 30}}, {PANEL_WORK, {1}},               {PANEL_3DAREA, {3}},
      {2, {}},                          {99, {}},
  };
  IPanel* p = add("p");
  for (const Case& c : cases) {
    p->panel_type = c.type;
    select({p});
    EXPECT_EQ(offered_types(), c.offered) << c.type;
    auto* combo = ctl<CIconComboBox>(3526);
    for (int i = 0; i < combo->count(); ++i)
      EXPECT_EQ(combo->itemText(i).toStdString(), IPanel::get_panel_type_name(c.offered[i])) << c.type;
    // With entries on offer the panel's own type must be the current one. An empty combo has no
    // current entry and reports -1, as for type 99.
    EXPECT_EQ(combo->get_sel_data(), c.offered.empty() ? -1 : c.type) << c.type;
  }
}

TEST_F(PanelPropTest, ATypeChosenChangesOnlyTheLastSelectedPanel) {
  IPanel* a = add("a");
  IPanel* b = add("b");
  IPanel* c = add("c");
  // The order matters: c comes last and is therefore the panel shown. The type goes to c alone,
  // unlike the transparency values, which go to the whole selection.
  select({a, b, c});
  auto* combo = ctl<CIconComboBox>(3526);
  // Index 2 of the list 0, 10, 20, 30 is the switch. The signal that follows is emitted by hand,
  // since setting the index does not count as a user's choice.
  combo->setCurrentIndex(2);
  emit combo->activated(2);
  EXPECT_EQ(c->panel_type, PANEL_SWITCH);
  EXPECT_EQ(a->panel_type, PANEL_PICTURE);
  EXPECT_EQ(b->panel_type, PANEL_PICTURE);
  EXPECT_NE(world.ui_scene.get_modify_flag(), 0);
  EXPECT_EQ(combo->get_sel_data(), PANEL_SWITCH);
}

TEST_F(PanelPropTest, PositionShowsThePixelsOfThePanel) {
  select({add("p")});
  // The four fields are 1180 for left, 1179 for top, 1177 for right and 1178 for bottom. They show
  // pixels although the panel stores fractions.
  EXPECT_EQ(edit_value(1180), 100);
  EXPECT_EQ(edit_value(1179), 150);
  EXPECT_EQ(edit_value(1177), 300);
  EXPECT_EQ(edit_value(1178), 300);
  // The label is the difference of the sides: 300 - 100 = 200 wide and 300 - 150 = 150 high.
  EXPECT_EQ(ctl<QLabel>(1038)->text().toStdString(), "Width=200, Height=150");
  for (int id : {1180, 1179, 1177, 1178}) EXPECT_TRUE(ctl<CSuperEdit>(id)->isEnabled()) << id;
  EXPECT_TRUE(ctl<QCheckBox>(3530)->isChecked());
  EXPECT_TRUE(ctl<QCheckBox>(3530)->isEnabled());
}

// The typed value loses its fraction towards zero and is then divided by the size of the work
// area: "12.9" becomes 12 and 12 / 800 = 0.015, "-12.9" becomes -12 and -0.015, "-0.5" becomes 0.
// Top and bottom divide by 600, so 450 gives 0.75.
TEST_F(PanelPropTest, ATypedSideIsCutToAPixelAndStoredAsAFraction) {
  struct Case {
    int id;
    const char* text;
    float FRect::*side;
    float want;
  };
  const Case cases[] = {
      {1180, "12.9", &FRect::left, 0.015f},   {1180, "-0.5", &FRect::left, 0.0f},
      {1180, "-12.9", &FRect::left, -0.015f}, {1179, "300", &FRect::top, 0.5f},
      {1177, "400", &FRect::right, 0.5f},     {1178, "450", &FRect::bottom, 0.75f},
  };
  for (const Case& c : cases) {
    // A new panel for each case, so that the three sides not typed can be compared with the start
    // rectangle.
    IPanel* p = add("p");
    select({p});
    enter(ctl<CSuperEdit>(c.id), c.text);
    FRect want = kFrt;
    // The pointer to member picks the one side that this case changes; the other three keep their
    // start values and must come through the edit untouched.
    want.*c.side = c.want;
    EXPECT_NEAR(p->get_frt().left, want.left, kEps) << c.id << " " << c.text;
    EXPECT_NEAR(p->get_frt().top, want.top, kEps) << c.id << " " << c.text;
    EXPECT_NEAR(p->get_frt().right, want.right, kEps) << c.id << " " << c.text;
    EXPECT_NEAR(p->get_frt().bottom, want.bottom, kEps) << c.id << " " << c.text;
    EXPECT_NE(world.ui_scene.get_modify_flag(), 0) << c.id << " " << c.text;
  }
}

TEST_F(PanelPropTest, ASideLeftOfOrAboveTheWorkAreaShowsAsTypedAndStepsByOnePixel) {
  // What each field shows once a value is typed into it and entered: the
  // pixel the side went to, negative ones as positive ones.
  struct Typed {
    int id;
    const char* text;
    int shown;
  };
  const Typed typed[] = {
      {1180, "-5", -5},   {1180, "-50", -50}, {1180, "-1", -1},  {1180, "5", 5},    {1180, "-12.9", -12},
      {1180, "-0.5", 0},  {1179, "-7", -7},   {1179, "-300", -300}, {1177, "-3", -3}, {1178, "-99", -99},
  };
  for (const Typed& c : typed) {
    IPanel* p = add("p");
    select({p});
    CSuperEdit* field = ctl<CSuperEdit>(c.id);
    enter(field, c.text);
    // Compares the text and not the number, so a value cut to zero has to read "0": typing "-0.5"
    // may not leave "-0" in the field.
    EXPECT_EQ(field->text().toStdString(), std::to_string(c.shown)) << c.id << " " << c.text;
  }

  // The arrow keys on the left side: one pixel a step on either side of 0,
  // the panel where the field says.
  IPanel* p = add("p");
  select({p});
  CSuperEdit* left = ctl<CSuperEdit>(1180);
  enter(left, "-3");
  struct Step {
    Qt::Key key;
    int shown;
  };
  // Starts from -3 and crosses zero upwards and then downwards. Cutting towards zero could make a
  // step stick or jump there, so each key press must move by exactly one: -2, -1, 0, 1, then 0,
  // -1, -2.
  const Step steps[] = {{Qt::Key_Up, -2}, {Qt::Key_Up, -1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 1},
                        {Qt::Key_Down, 0}, {Qt::Key_Down, -1}, {Qt::Key_Down, -2}};
  for (const Step& s : steps) {
    QTest::keyClick(left, s.key);
    EXPECT_EQ(left->text().toStdString(), std::to_string(s.shown)) << s.shown;
    // The fraction times the width must give back the shown pixel; the tolerance of a thousandth
    // of a pixel covers float rounding.
    EXPECT_NEAR(p->get_frt().left * 800.0f, static_cast<float>(s.shown), 1e-3f) << s.shown;
  }
  // The size follows the sides as shown: right 300 less left -2.
  EXPECT_EQ(ctl<QLabel>(1038)->text().toStdString(), "Width=302, Height=150");
}

TEST_F(PanelPropTest, APixelCountsFromTheWorkAreaOfAFixedRatio) {
  // 1000 x 600 at 4:3: the work area is (100, 0, 900, 600).
  view_size(1000, 600, 4, 3);
  IPanel* p = add("p");
  select({p});
  // The work area starts at x = 100 and is 800 wide, so the left side shows 100 + 0.125 * 800 =
  // 200. Typing 300 must take the offset off again: (300 - 100) / 800 = 0.25.
  EXPECT_EQ(edit_value(1180), 200);
  enter(ctl<CSuperEdit>(1180), "300");
  EXPECT_NEAR(p->get_frt().left, 0.25f, kEps);
  EXPECT_EQ(edit_value(1180), 300);
}

TEST_F(PanelPropTest, WithoutAWorkAreaATypedSideLeavesThePanel) {
  // 1 : 3000 in an 800 x 600 view leaves no pixel of work area.
  view_size(800, 600, 1, 3000);
  // Precondition: at a height of 600 the ratio asks for a width of 600 / 3000 = 0.2 pixel, which
  // leaves nothing. A pixel cannot be turned into a fraction of a width of zero, so the edit has
  // to be dropped and the scene must not count as changed.
  ASSERT_TRUE(IPanel::get_ui_aera(vp).is_empty());
  IPanel* p = add("p");
  select({p});
  enter(ctl<CSuperEdit>(1177), "50");
  EXPECT_TRUE(p->get_frt().is_equal(kFrt));
  EXPECT_EQ(world.ui_scene.get_modify_flag(), 0);
}

TEST_F(PanelPropTest, SystemPanelsShowTheirRectangleAndState) {
  IPanel* area = stage()->get_3d_aera_panel();
  area->set_frt(kFrt);
  // Hidden on purpose, so that an unchecked box proves that it shows the stored state and is not
  // just blank for a system panel.
  area->set_visible(0);
  select({area});
  EXPECT_EQ(edit_value(1180), 100);
  EXPECT_EQ(edit_value(1178), 300);
  for (int id : {1180, 1179, 1177, 1178}) EXPECT_FALSE(ctl<CSuperEdit>(id)->isEnabled()) << id;
  EXPECT_FALSE(ctl<QCheckBox>(3530)->isChecked());
  EXPECT_FALSE(ctl<QCheckBox>(3530)->isEnabled());

  // The work panel can be moved and resized through the edits.
  IPanel* work = stage()->get_work_panel();
  select({work});
  for (int id : {1180, 1179, 1177, 1178}) EXPECT_TRUE(ctl<CSuperEdit>(id)->isEnabled()) << id;
  EXPECT_TRUE(ctl<QCheckBox>(3530)->isChecked());
  EXPECT_FALSE(ctl<QCheckBox>(3530)->isEnabled());
  // 80 / 800 = 0.1: the work panel's fields are live even though its visibility box is locked.
  enter(ctl<CSuperEdit>(1180), "80");
  EXPECT_NEAR(work->get_frt().left, 0.1f, kEps);
}

TEST_F(PanelPropTest, TheVisibilityBoxLeavesSystemPanelsOfAMixedSelectionAlone) {
  IPanel* work = stage()->get_work_panel();
  IPanel* a = add("a");
  IPanel* b = add("b");
  // The work panel comes first and the ordinary panel b last. The box therefore follows b and can
  // be clicked, while the click still has to pass over the system panel in the list.
  select({work, a, b});
  ctl<QCheckBox>(3530)->click();
  EXPECT_EQ(a->is_visible(), 0);
  EXPECT_EQ(b->is_visible(), 0);
  EXPECT_EQ(work->is_visible(), 1);
  EXPECT_FALSE(ctl<QCheckBox>(3530)->isChecked());
  EXPECT_NE(world.ui_scene.get_modify_flag(), 0);
}

TEST_F(PanelPropTest, TransparencyValuesGoToEverySelectedPanel) {
  IPanel* a = add("a");
  IPanel* b = add("b");
  // Both start with transparency on, because the value controls are disabled while it is off.
  a->transp_enabled = b->transp_enabled = 1;
  select({a, b});
  enter(ctl<CSuperEdit>(3353), "127.9");
  EXPECT_EQ(a->transp_alpha, 127);
  EXPECT_EQ(b->transp_alpha, 127);
  EXPECT_EQ(edit_value(3353), 127);

  choose(ctl<CTranspTypeCombo>(3352), TRANSP_TYPE_BLEND);
  EXPECT_EQ(a->transp_type, 3);
  EXPECT_EQ(b->transp_type, 3);
  EXPECT_TRUE(ctl<CSrcDstBlendCombo>(3358)->isVisible());
  EXPECT_FALSE(ctl<CSuperEdit>(3353)->isVisible());

  // The two factors differ, so a mix-up of source and destination would show.
  choose(ctl<CSrcDstBlendCombo>(3358), 2);
  choose(ctl<CSrcDstBlendCombo>(3359), 9);
  for (IPanel* p : {a, b}) {
    EXPECT_EQ(p->src_blend, 2);
    EXPECT_EQ(p->dst_blend, 9);
  }

  // The reference value has its row on screen just for this type, so the type is switched back
  // from blending before the field is filled in.
  choose(ctl<CTranspTypeCombo>(3352), TRANSP_TYPE_ALPHA);
  enter(ctl<CSuperEdit>(3241), "40.7");
  EXPECT_EQ(a->alpha_ref, 40);
  EXPECT_EQ(b->alpha_ref, 40);
  EXPECT_NE(world.ui_scene.get_modify_flag(), 0);
}

TEST_F(PanelPropTest, TypeAndSwitchAdjustEveryPanelsTextureToTheStoredValues) {
  const std::vector<std::uint32_t> px(16, 0xFF336699u);
  // Both panels get the same 4 x 4 picture under different names, so that each has a texture file
  // of its own and one left unadjusted is noticed.
  const auto bmp = platform::imageio::encode_bmp24(px.data(), 4, 4, 4, true);
  std::vector<IPanel*> panels;
  std::vector<CTexFile*> files;
  for (const char* name : {"a", "b"}) {
    IPanel* p = add(name);
    auto t = ITexture::create_empty(world.core, 0);
    const std::string file = dir.write(std::string(name) + ".bmp", std::string(bmp.begin(), bmp.end())).string();
    t->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    p->set_tex(t);
    ASSERT_TRUE(p->get_tex()->get_tex_file());
    p->transp_enabled = 1;
    panels.push_back(p);
    // These file pointers are read again after every edit, so the test counts on the format being
    // changed within the same file object.
    files.push_back(p->get_tex()->get_tex_file());
  }
  select(panels);
  // Reads the type asked for in the creation options of each file, not the pixels that were
  // loaded.
  auto types = [&] {
    std::vector<int> out;
    for (CTexFile* f : files) out.push_back(f->get_create_opt().get_desired_tex_type());
    return out;
  };
  const std::vector<int> alpha(2, TEX_TYPE_COLOR_ALPHA), plain(2, TEX_TYPE_COLOR);

  // The desired type depends on two stored values together: it has alpha while the transparency
  // type is alpha and the switch is on. Switching off gives the plain type, switching on brings
  // alpha back from the stored type, and blending is plain even with the switch on.
  choose(ctl<CTranspTypeCombo>(3352), TRANSP_TYPE_ALPHA);
  EXPECT_EQ(types(), alpha);
  ctl<QCheckBox>(3361)->click();
  EXPECT_EQ(types(), plain);
  ctl<QCheckBox>(3361)->click();
  EXPECT_EQ(types(), alpha);
  choose(ctl<CTranspTypeCombo>(3352), TRANSP_TYPE_BLEND);
  EXPECT_EQ(types(), plain);
  for (IPanel* p : panels) {
    EXPECT_EQ(p->transp_type, 3);
    EXPECT_EQ(p->transp_enabled, 1);
  }
  // Opacity and blend factors leave the texture's kind alone.
  choose(ctl<CTranspTypeCombo>(3352), TRANSP_TYPE_ALPHA);
  // Puts the first file to the plain type behind the page's back. If entering the reference value
  // adjusted textures too, the file would go back to the alpha type and the check below would
  // fail.
  files[0]->apply_new_format([&] {
    CTexFileCreateOpt o = files[0]->get_create_opt();
    o.set_desired_tex_type(TEX_TYPE_COLOR);
    return o;
  }());
  enter(ctl<CSuperEdit>(3241), "20");
  EXPECT_EQ(files[0]->get_create_opt().get_desired_tex_type(), TEX_TYPE_COLOR);
}

TEST_F(PanelPropTest, TheRowsOfTheTransparencyTypeShow) {
  struct Case {
    int type;
    bool alpha, ref, blend;
  };
  // Type 1 shows the opacity row, type 2 the reference row and type 3 the two blend factors with
  // their labels. Type 0 and the unknown 7 show none of them.
  const Case cases[] = {{1, true, false, false}, {2, false, true, false}, {3, false, false, true},
                        {0, false, false, false}, {7, false, false, false}};
  IPanel* p = add("p");
  for (const Case& c : cases) {
    p->transp_type = c.type;
    select({p});
    EXPECT_EQ(ctl<CSuperEdit>(3353)->isVisible(), c.alpha) << c.type;
    EXPECT_EQ(ctl<QLabel>(3354)->isVisible(), c.alpha) << c.type;
    EXPECT_EQ(ctl<CSuperEdit>(3241)->isVisible(), c.ref) << c.type;
    EXPECT_EQ(ctl<QLabel>(3355)->isVisible(), c.ref) << c.type;
    for (int id : {3358, 3359, 3356, 3357}) EXPECT_EQ(ctl<QWidget>(id)->isVisible(), c.blend) << c.type << " " << id;
  }
}

// A panel with transparency off still shows its stored type's row and value, here opacity 90, but
// greyed. The click then stores the switch and enables the controls in one go.
TEST_F(PanelPropTest, WithTransparencyOffOnlyTheSwitchIsEnabled) {
  IPanel* p = add("p");
  p->transp_enabled = 0;
  p->transp_type = TRANSP_TYPE_FACTOR;
  p->transp_alpha = 90;
  select({p});
  EXPECT_TRUE(ctl<QCheckBox>(3361)->isEnabled());
  EXPECT_FALSE(ctl<QCheckBox>(3361)->isChecked());
  for (int id : {3352, 3353, 3241, 3358, 3359}) EXPECT_FALSE(ctl<QWidget>(id)->isEnabled()) << id;
  EXPECT_TRUE(ctl<CSuperEdit>(3353)->isVisible());
  EXPECT_EQ(edit_value(3353), 90);

  ctl<QCheckBox>(3361)->click();
  EXPECT_EQ(p->transp_enabled, 1);
  for (int id : {3352, 3353}) EXPECT_TRUE(ctl<QWidget>(id)->isEnabled()) << id;
  EXPECT_NE(world.ui_scene.get_modify_flag(), 0);
}

TEST_F(PanelPropTest, TheSwitchWithoutATypeShowsTheStoredStateAgain) {
  IPanel* p = add("p");
  p->transp_enabled = 0;
  p->transp_type = 0;
  select({p});
  // Precondition: the stored type 0 has no entry in the combo, which then reports -1. The click
  // flips the box on its own, so the page has to write the stored state back to it, and nothing
  // may count as an edit.
  ASSERT_EQ(ctl<CTranspTypeCombo>(3352)->get_cur_value(), -1);
  ctl<QCheckBox>(3361)->click();
  EXPECT_EQ(p->transp_enabled, 0);
  EXPECT_FALSE(ctl<QCheckBox>(3361)->isChecked());
  EXPECT_EQ(world.ui_scene.get_modify_flag(), 0);
}

// Adds a scripted event choice. The handler captures this fixture, and the inherited TearDown
// removes it.
class PanelEventsTest : public PanelPropTest {
 protected:
  // The event choice answers with `answer` and, when non-zero, `next`.
  void answer_with(int answer, CMyComPtr<IBaseEvent> next) {
    // The event is captured by value, so the handler keeps its own reference after answer_with()
    // has returned. It is handed out just for a non-zero answer; with 0 the output stays as the
    // page passed it in.
    CEventBtn::set_handler([this, answer, next](CBaseWorld*, QWidget*, IBaseEvent* current, CMyComPtr<IBaseEvent>& out) {
      ++choices;
      shown_current = current;
      if (answer) out = next;
      return answer;
    });
  }
  CButtonST* button(int id) const { return ctl<CButtonST>(id); }

  int choices = 0;
  // Borrowed pointer to the event the page passed in, compared by address to tell that it was the
  // panel's own one.
  IBaseEvent* shown_current = nullptr;
};

TEST_F(PanelEventsTest, AChosenEventBecomesACopyOfItsOwnOnEveryPanel) {
  IPanel* a = add("a");
  IPanel* b = add("b");
  select({a, b});
  answer_with(1, IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "http://x"));
  QTest::mouseClick(button(3485), Qt::LeftButton);
  EXPECT_EQ(choices, 1);
  ASSERT_TRUE(a->event1 && b->event1);
  // Separate objects are needed because an event's fields can be changed in place: with one shared
  // object the change to b's param below would reach a as well.
  EXPECT_NE(a->event1.get(), b->event1.get());
  EXPECT_EQ(a->event1->param, "http://x");
  // The button is checkable and goes down with the click, so the page has to release it once the
  // choice is made.
  EXPECT_FALSE(button(3485)->isChecked());
  // The caption describes the event of b, the last panel selected.
  EXPECT_EQ(button(3485)->text().toStdString(), b->event1->get_desc());
  b->event1->param = "changed";
  EXPECT_EQ(a->event1->param, "http://x");
  EXPECT_NE(world.ui_scene.get_modify_flag(), 0);
}

TEST_F(PanelEventsTest, ACancelledChoiceChangesNothing) {
  IPanel* a = add("a");
  a->leave_event = IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "keep");
  select({a});
  // The answer is 0, so "other" is not handed to the page and the leave event has to stay the one
  // created above.
  answer_with(0, IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "other"));
  QTest::mouseClick(button(3618), Qt::LeftButton);
  EXPECT_EQ(shown_current, a->leave_event.get());
  EXPECT_EQ(a->leave_event->param, "keep");
  EXPECT_FALSE(button(3618)->isChecked());
  EXPECT_EQ(world.ui_scene.get_modify_flag(), 0);
}

TEST_F(PanelEventsTest, ClearingTheEnterEventClearsItOnEveryPanel) {
  IPanel* a = add("a");
  IPanel* b = add("b");
  for (IPanel* p : {a, b}) p->enter_event = IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "u");
  // The click event is set on one panel to show that 3619 clears the enter event and nothing else.
  a->event1 = IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "click");
  select({a, b});
  ASSERT_NE(button(3617)->text().toStdString(), "None");
  QTest::mouseClick(button(3619), Qt::LeftButton);
  EXPECT_FALSE(a->enter_event);
  EXPECT_FALSE(b->enter_event);
  EXPECT_TRUE(a->event1);
  EXPECT_EQ(button(3617)->text().toStdString(), "None");
  EXPECT_NE(world.ui_scene.get_modify_flag(), 0);
}

TEST_F(PanelEventsTest, WithoutAPanelTheButtonsChangeNothing) {
  IPanel* a = add("a");
  select({});
  // Both dialogs are ready to answer, so a button that opened one in spite of the empty selection
  // would be counted, and an accepted event would reach the scene.
  answer_with(1, IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "x"));
  int edits = 0;
  CDlgCmdTest::set_handler([&](const std::string&, CBaseWorld*, QWidget*) { return ++edits; });
  for (int id : {3485, 3533, 3487, 3617, 3619, 3488}) {
    QTest::mouseClick(button(id), Qt::LeftButton);
    EXPECT_FALSE(button(id)->isChecked()) << id;
  }
  EXPECT_EQ(choices, 0);
  EXPECT_EQ(edits, 0);
  EXPECT_FALSE(a->event1);
  EXPECT_TRUE(world.config_scene.funcs.empty());
  EXPECT_EQ(world.ui_scene.get_modify_flag(), 0);
}

TEST_F(PanelEventsTest, TheScriptButtonMakesTheFunctionOnce) {
  IPanel* p = add("btn1", PANEL_BUTTON);
  select({p});
  std::vector<std::string> edited;
  // Captures the test's locals by reference; it is called during the clicks below and removed in
  // TearDown.
  CDlgCmdTest::set_handler([&](const std::string& name, CBaseWorld* w, QWidget*) {
    edited.push_back(name);
    EXPECT_EQ(w, &world);
    return 0;
  });
  QTest::mouseClick(button(3487), Qt::LeftButton);
  QTest::mouseClick(button(3487), Qt::LeftButton);
  // The function's name is the panel's name plus "_OnClick". Two clicks open the editor twice, but
  // the second finds the function there already, so the list keeps one entry; button 3490 then
  // adds "btn1_OnLeave" as the second.
  EXPECT_EQ(edited, (std::vector<std::string>{"btn1_OnClick", "btn1_OnClick"}));
  ASSERT_EQ(world.config_scene.funcs.size(), 1u);
  EXPECT_EQ(world.config_scene.funcs[0]->get_name(), "btn1_OnClick");
  EXPECT_FALSE(button(3487)->isChecked());
  QTest::mouseClick(button(3490), Qt::LeftButton);
  EXPECT_EQ(edited.back(), "btn1_OnLeave");
  EXPECT_EQ(world.config_scene.funcs.size(), 2u);
}

// In the editor: the panel selected in the designer, its page on the
// properties tab, one edit, then closing asks whether to save.
struct SaveCase {
  const char* what;
  // Runs before the modify flag is cleared, so a state needed for the edit, such as transparency
  // switched on, does not itself count as a change.
  std::function<void(IPanel*)> prepare;
  std::function<void(QWidget*)> edit;
};

// The parameter is an index into save_cases().
class PanelPageSaveQuestion : public FrameTest, public testing::WithParamInterface<int> {};

// Same lookup by object name as in the fixture above, but within a page taken from the editor's
// frame.
template <class T>
T* find(QWidget* page, int id) {
  return page->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
}

const std::vector<SaveCase>& save_cases() {
  static const std::vector<SaveCase> all = {
      {"type", [](IPanel*) {},
       [](QWidget* page) {
         auto* combo = find<CIconComboBox>(page, 3526);
         combo->setCurrentIndex(1);
         emit combo->activated(1);
       }},
      {"position", [](IPanel*) {}, [](QWidget* page) { enter(find<CSuperEdit>(page, 1180), "7"); }},
      {"visibility", [](IPanel*) {},
       [](QWidget* page) { find<QCheckBox>(page, 3530)->click(); }},
      {"transparency switch", [](IPanel*) {},
       [](QWidget* page) { find<QCheckBox>(page, 3361)->click(); }},
      {"opacity", [](IPanel* p) { p->transp_enabled = 1; },
       [](QWidget* page) { enter(find<CSuperEdit>(page, 3353), "100"); }},
      {"clear event", [](IPanel* p) { p->event1 = IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "u"); },
       [](QWidget* page) { find<CButtonST>(page, 3533)->click(); }},
  };
  return all;
}

TEST_P(PanelPageSaveQuestion, AnEditMakesClosingAskToSave) {
  const SaveCase& c = save_cases()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(c.what);
  ASSERT_TRUE(open_frame());
  // A failed assertion inside the helper would leave just the helper; this wrapper ends the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(start_world(WorldDevice::none));
  auto p = IPanel::create_panel(world, kFrt, 0xFFFFFFFFu, nullptr);
  world->ui_scene.get_active_stage()->panels.push_back(p);
  c.prepare(p);
  world->selection.set_item(p, 1);
  world->update_ui(2);
  // Adding, preparing and selecting the panel come before this line, and the assertion below
  // proves that the project then counts as saved. The question at closing can so be traced to the
  // edit.
  world->ui_scene.clear_modify_flag();
  ASSERT_EQ(world->is_project_need_save(), 0);
  auto* prop = frame->findChild<CDlgProp*>();
  ASSERT_TRUE(prop);
  // The cast gives null when the properties tab shows another kind of page, so it also checks that
  // selecting a panel brought up its page.
  auto* host = dynamic_cast<CDlgPanelProp*>(prop->GetShownPage());
  ASSERT_TRUE(host);
  c.edit(host);
  lftest::MessageBoxRecorder boxes;
  // "No" lets the closing go on without saving, after which the world must be gone.
  boxes.answer(platform::ui::Answer::No);
  frame->close();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
  EXPECT_EQ(g_world, nullptr);
  close_frame();
}

// The upper bound is taken from the table, so a new entry there runs without a change here.
INSTANTIATE_TEST_SUITE_P(Pages, PanelPageSaveQuestion, testing::Range(0, static_cast<int>(save_cases().size())));

}  // namespace
