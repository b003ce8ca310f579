// The mouse wheel over the command panel, turned on the X server as a
// user's mouse does: it scrolls the pages past every drop list, slider and
// number field without changing one, and the scene stays unchanged; a
// number field clicked first takes the turns and steps its value.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollBar>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lfui/rollup.h"
#include "outside/lfui/superedit.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

// What each control of the pages that the wheel could change shows, in
// the pages' order.
std::vector<std::string> values_in(QWidget* pages) {
  std::vector<std::string> out;
  for (QWidget* w : pages->findChildren<QWidget*>()) {
    const std::string name = w->objectName().toStdString() + ": ";
    if (auto* combo = qobject_cast<QComboBox*>(w))
      out.push_back(name + combo->currentText().toStdString());
    else if (auto* edit = qobject_cast<CSuperEdit*>(w))
      out.push_back(name + edit->text().toStdString());
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
      out.push_back(name + spin->text().toStdString());
    else if (auto* slider = qobject_cast<QAbstractSlider*>(w); slider && !qobject_cast<QScrollBar*>(w))
      out.push_back(name + std::to_string(slider->value()));
  }
  return out;
}

// A place of the command panel with its pages and the number field a user
// clicks there.
struct Place {
  const char* what;
  std::function<CRollupCtrl*()> reach;
  const char* field;
};

class WheelTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    std::string why;
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
    const std::string scene = make_scene(dir.path() / "hall");
    ASSERT_FALSE(scene.empty());
    ASSERT_TRUE(start({scene}));
    hide_splash();
    ASSERT_EQ(g_world->is_project_need_save(), 0);
  }

  // The demo with an interface page holding a navigation map panel.
  static std::string make_scene(const fs::path& folder) {
    const std::string scene = studiotest::copy_of_demo(folder);
    CBaseWorld w;
    if (w.open_project(scene) != 1) return {};
    CMyComPtr<ITexture> picture = ITexture::create_empty(w.core, 1);
    picture->create_tex_file((folder / "demo_textures" / "marble.png").string().c_str(), nullptr,
                             CTexFileCreateOpt(), 0);
    auto map = IPanel::create_panel(&w, FRect(0.6f, 0.05f, 0.95f, 0.4f), 0xFFFFFFFFu, picture);
    map->set_name("地图");
    map->panel_type = PANEL_NAVIMAP;
    w.ui_scene.get_active_stage()->panels.push_back(map);
    CSaveOpt opt;
    opt.tex_path = (folder / "demo_textures").string();
    return w.save_project(scene, &opt) == 1 ? scene : std::string();
  }

  // One notch of the wheel where the pointer is (4 away from the user, 5
  // towards), waited for until the pages moved.
  static void notch(CRollupCtrl* pages, unsigned button) {
    const int was = pages->get_scroll_pos();
    ASSERT_TRUE(lftest::click_pointer(button));
    ASSERT_TRUE(lftest::wait_until([&] { return pages->get_scroll_pos() != was; }))
        << "the pages did not scroll from " << was;
  }
  static bool point_at(QWidget* w) {
    const QPoint at = w->mapTo(g_mainframe, w->rect().center());
    return lftest::move_pointer(g_mainframe->winId(), at.x(), at.y());
  }
  static bool in_view(CRollupCtrl* pages, QWidget* w) {
    return pages->rect().contains(QRect(w->mapTo(pages, QPoint(0, 0)), w->size()));
  }

  void check(const Place& place) {
    SCOPED_TRACE(place.what);
    // The window as high as on a small screen, made so by the window system.
    const QSize small = g_mainframe->minimumSize().expandedTo(QSize(1024, 600));
    ASSERT_TRUE(lftest::resize_window(g_mainframe->winId(), small.width(), small.height()));
    ASSERT_TRUE(lftest::wait_until([&] { return g_mainframe->size() == small; }));
    CRollupCtrl* pages = place.reach();
    ASSERT_NE(pages, nullptr);
    for (int i = 0; i < pages->get_pages_count(); ++i)
      if (!pages->get_page_info(i)->expanded) QTest::mouseClick(pages->get_page_info(i)->button, Qt::LeftButton);
    // The lowest the pages scroll to, as they are laid out now.
    const auto bottom = [pages] { return std::min(0, pages->height() - pages->get_content_height()); };
    ASSERT_LT(bottom(), 0) << "the pages fit: nothing to scroll";
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
    const std::vector<std::string> before = values_in(pages);
    ASSERT_FALSE(before.empty());

    // Down to the end and back up, the pointer held still over the pages:
    // every row passes under it.
    ASSERT_TRUE(point_at(pages));
    while (pages->get_scroll_pos() != bottom()) ASSERT_NO_FATAL_FAILURE(notch(pages, 5));
    while (pages->get_scroll_pos() != 0) ASSERT_NO_FATAL_FAILURE(notch(pages, 4));
    EXPECT_EQ(values_in(pages), before);
    EXPECT_EQ(g_world->is_project_need_save(), 0);

    // The field the user means: scrolled to, clicked, then the wheel.
    auto* field = pages->findChild<CSuperEdit*>(QString::fromUtf8(place.field));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isEnabled());
    while (!in_view(pages, field)) ASSERT_NO_FATAL_FAILURE(notch(pages, 5));
    ASSERT_TRUE(point_at(field));
    ASSERT_TRUE(lftest::click_pointer(1));
    ASSERT_TRUE(lftest::wait_until([field] { return field->hasFocus(); }));
    const int at = pages->get_scroll_pos();
    const float was = field->get_pos();
    ASSERT_TRUE(lftest::click_pointer(4));
    ASSERT_TRUE(lftest::wait_until([&] { return field->get_pos() != was; }));
    EXPECT_FLOAT_EQ(field->get_pos(), was + field->get_step());
    EXPECT_EQ(pages->get_scroll_pos(), at);
    EXPECT_NE(g_world->is_project_need_save(), 0);
  }
};

// The pages of a model's material, and those of an interface panel, with
// the field a user means there: 系数 of 动态光照, and 上 of 导航.
const Place kMaterialPages = {"a model's material pages",
                              [] {
                                EXPECT_TRUE(studiotest::click_model_in_list("房子"));
                                studiotest::open_material_page("动态光照");
                                return static_cast<CRollupCtrl*>(g_material_panel ? g_material_panel->GetRollup()
                                                                                  : nullptr);
                              },
                              "ctl_1010"};
const Place kPanelPages = {"an interface panel's pages",
                           [] {
                             EXPECT_NE(studiotest::pick_panel("地图"), nullptr);
                             CDlgPanelProp* host = studiotest::panel_pages();
                             return static_cast<CRollupCtrl*>(host ? host->GetRollup() : nullptr);
                           },
                           "ctl_3630"};

TEST_F(WheelTest, MaterialPagesScrollAndOnlyAClickedFieldSteps) { check(kMaterialPages); }
TEST_F(WheelTest, PanelPagesScrollAndOnlyAClickedFieldSteps) { check(kPanelPages); }

}  // namespace
