// The measure tool and its size dialog: sizes and labels through the world
// matrix, resizing one object, calibrating the world, the hover order of the
// labels, the dialog's linked fields, and a snapshot that outlives deletion.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "editor/shell/dialogs/sizedlg.h"
#include "editor/shell/tools/measure.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/superedit.h"
#include "testsupport/testsupport.h"

namespace {

const CBox kBox(VEC(0.0f, 0.0f, 0.0f), VEC(2.0f, 3.0f, 4.0f));

MAT diag(float x, float y, float z, VEC t) {
  return MAT(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, t.x, t.y, t.z, 1);
}

void expect_mat(const MAT& got, const MAT& want) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-4f) << "row " << r << " column " << c;
}

class Measure : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    w.unit.set_type(UNIT_CM);
    vp = w.layout.get(3);
    vp->update_aera_for_client_size(400, 300);
    w.set_active_view(vp);
  }
  IModel* add(const char* name, const CBox& box, const MAT& wts) {
    auto m = IModel::create_empty(&w, name);
    m->set_box(box);
    m->set_wts(wts);
    w.model_scene.models.push_back(m);
    return m;
  }
  CMtMeasure* start() {
    auto* t = new CMtMeasure(&w, vp);
    w.set_mt(t);
    return t;
  }

  CBaseWorld w;
  CVport* vp = nullptr;
};

TEST_F(Measure, SizesAndLabelsFollowTheWorldMatrix) {
  EXPECT_TRUE(measure_sizes(kBox, MAT::get_scaling_matrix(2, 3, 0.5f)).is_coincide(VEC(4, 9, 2), 1e-4f));
  IModel* m = add("m", kBox, MAT(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  w.selection.set_item(m, 1);
  CMtMeasure* t = start();
  VEC sizes, labels[3];
  t->MeasureItem(m, kBox, sizes, labels);
  EXPECT_EQ(t->FormatSize(sizes.x), "2.000 (cm)");
  EXPECT_EQ(t->FormatSize(sizes.y), "4.243 (cm)");
  EXPECT_EQ(t->FormatSize(sizes.z), "4.000 (cm)");
  // A value too long for a small buffer keeps all its digits.
  EXPECT_EQ(t->FormatSize(1e30f).substr(0, 13), "1000000015047");
}

TEST_F(Measure, ResizeScalesOneObjectAboutItsBoxCentre) {
  const struct {
    CBox box;
    MAT wts;
    VEC old_sizes, new_sizes;
    MAT want;
  } cases[] = {
      {kBox, MAT::get_identity(), VEC(2, 3, 4), VEC(4, 3, 4), diag(2, 1, 1, VEC(-1, 0, 0))},
      {kBox, MAT::get_pan_matrix(10, 0, 0), VEC(2, 3, 4), VEC(4, 3, 4), diag(2, 1, 1, VEC(9, 0, 0))},
      {CBox(VEC(0, 0, 0), VEC(2, 0, 4)), MAT::get_identity(), VEC(2, 0, 4), VEC(4, 5, 8), diag(2, 1, 2, VEC(-1, 0, -2))},
      // A negative size is accepted: the object is mirrored on that axis.
      {kBox, MAT::get_identity(), VEC(2, 3, 4), VEC(-2, 3, 4), diag(-1, 1, 1, VEC(2, 0, 0))},
  };
  for (const auto& c : cases) {
    IModel* m = add("m", c.box, c.wts);
    IModel* other = add("other", kBox, MAT::get_pan_matrix(5, 5, 5));
    CMtMeasure* t = start();
    t->ApplySize(m, c.old_sizes, c.new_sizes, 1);
    expect_mat(m->get_wts(), c.want);
    expect_mat(other->get_wts(), MAT::get_pan_matrix(5, 5, 5));
    EXPECT_TRUE(w.is_project_need_save());
  }
}

TEST_F(Measure, CalibrationScalesEveryItemAndCameraOnceAboutTheOrigin) {
  IModel* m = add("m", kBox, MAT::get_pan_matrix(10, 0, 0));
  CCamera c;
  c.set_view_params(VEC(10, 0, 0), VEC(10, 0, 100), VEC(0, 1, 0));
  auto placed = ICamObj::create_simple(&w, "cam", c);
  placed->auto_speed = 0;
  w.cam_scene.cams.push_back(placed);
  // Two views look through the placed camera: it is still scaled once.
  w.layout.get(0)->set_cam_obj(placed);
  w.layout.get(1)->set_cam_obj(placed);
  w.layout.get(2)->get_own_cam_obj()->auto_speed = 0;
  CMtMeasure* t = start();
  t->ApplySize(m, VEC(0, 3, 4), VEC(0, 6, 8), 0);
  expect_mat(m->get_wts(), diag(2, 2, 2, VEC(20, 0, 0)));
  EXPECT_TRUE(placed->cam.get_eye_pos().is_coincide(VEC(20, 0, 0), 1e-3f));
  EXPECT_EQ(placed->auto_speed, 1);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(w.layout.get(v)->get_def_cam_obj()->auto_speed, 1) << v;

  // A ratio of 0, a negative one, or an object without extent: nothing changes.
  const struct {
    VEC old_sizes, new_sizes;
  } refused[] = {{VEC(0, 3, 4), VEC(0, 0, 0)}, {VEC(2, 3, 4), VEC(-4, -6, -8)}, {VEC(0, 0, 0), VEC(1, 1, 1)}};
  for (const auto& r : refused) {
    t->ApplySize(m, r.old_sizes, r.new_sizes, 0);
    expect_mat(m->get_wts(), diag(2, 2, 2, VEC(20, 0, 0)));
    EXPECT_TRUE(placed->cam.get_eye_pos().is_coincide(VEC(20, 0, 0), 1e-3f));
  }
}

TEST_F(Measure, HoverGoesToTheEarlierItemThenXYZAndStaysWhileAButtonIsHeld) {
  // Two long objects in the same place: their labels overlap, and on each
  // the Y and Z labels (both near the first corner) overlap too.
  const CBox along_x(VEC(0, 0, 0), VEC(100, 1, 1));
  IModel* a = add("a", along_x, MAT::get_identity());
  IModel* b = add("b", along_x, MAT::get_identity());
  // One long along Z elsewhere: its X and Y labels overlap.
  const CBox along_z(VEC(0, 0, 0), VEC(1, 1, 100));
  IModel* c = add("c", along_z, MAT::get_pan_matrix(200, 0, 0));
  w.selection.set_by_list({a, b, c});
  vp->zoom_to_box(CBox(VEC(-10, -10, -10), VEC(210, 10, 110)));
  CMtMeasure* t = start();
  ASSERT_EQ(t->GetItems().size(), 3u);

  auto label = [&](IModel* m, const CBox& box, int axis) {
    VEC sizes, labels[3];
    t->MeasureItem(m, box, sizes, labels);
    EXPECT_NE(labels[axis].x, -1.0f);
    return IPoint(int(labels[axis].x), int(labels[axis].y));
  };
  const struct {
    IPoint at;
    IVisItem* item;
    int axis;
  } cases[] = {
      {label(b, along_x, 0), a, 0},  // the earlier item
      {label(b, along_x, 2), a, 1},  // Y before Z
      {label(c, along_z, 1), c, 0},  // X before Y
  };
  for (const auto& k : cases) {
    EXPECT_EQ(t->v_on_mouse_move(0, k.at), 0);
    EXPECT_EQ(t->GetHoverItem(), k.item);
    EXPECT_EQ(t->GetHoverAxis(), k.axis);
  }
  // A held button moves the camera and leaves the hover state alone.
  t->v_on_mouse_move(MK_LBUTTON, label(b, along_x, 0));
  EXPECT_EQ(t->GetHoverItem(), c);
  t->v_on_mouse_move(0, IPoint(1, 1));
  EXPECT_EQ(t->GetHoverItem(), nullptr);
}

TEST_F(Measure, DeletingTheMeasuredObjectLeavesNothingFreedBehind) {
  IModel* m = add("m", kBox, MAT::get_identity());
  w.selection.set_item(m, 1);
  vp->zoom_to_box(kBox);
  CMtMeasure* t = start();
  VEC sizes, labels[3];
  t->MeasureItem(m, kBox, sizes, labels);
  const IPoint over(int(labels[0].x), int(labels[0].y));
  t->v_on_mouse_move(0, over);
  ASSERT_EQ(t->GetHoverItem(), m);
  ASSERT_EQ(w.api_del_sels(1), 1);
  // The selection's change reached the tool: the snapshot is empty.
  EXPECT_TRUE(t->GetItems().empty());
  EXPECT_EQ(t->GetHoverItem(), nullptr);
  t->v_on_render_in_3d(nullptr);
  t->v_on_mouse_move(0, over);
  EXPECT_EQ(t->GetHoverItem(), nullptr);
  // Undone, the object is back but not selected: still nothing to measure.
  w.api_sys_undo_redo(1);
  t->v_on_mouse_move(0, over);
  t->v_on_render_in_3d(nullptr);
  // Opening another scene with the tool active empties the snapshot too.
  w.selection.set_item(w.model_scene.models.front(), 1);
  EXPECT_EQ(t->GetItems().size(), 1u);
  w.new_project();
  EXPECT_TRUE(t->GetItems().empty());
}

// ------------------------------------------------------------ the dialog

template <class W>
W* ctl(QWidget* dlg, int id) {
  W* w = dlg->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

float value(QWidget* dlg, int id) { return ctl<CSuperEdit>(dlg, id)->get_pos(); }

void type_into(QWidget* dlg, int id, const char* text) {
  auto* e = ctl<CSuperEdit>(dlg, id);
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, text);
  QTest::keyClick(e, Qt::Key_Return);
}

TEST_F(Measure, DialogKeepsProportionsAndRefusesThreeZeros) {
  IModel* m = add("m", kBox, MAT::get_identity());
  CDlgMeasure dlg(&w, m, 1, 1);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "请输入物体尺寸值");
  EXPECT_TRUE(ctl<QCheckBox>(&dlg, CDlgMeasure::IDC_LINKED)->isChecked());
  // The link sign stands beside the linked sizes and shows its picture.
  auto* link = ctl<QLabel>(&dlg, CDlgMeasure::IDC_LINK_ICON);
  EXPECT_TRUE(link->isVisible());
  const QImage sign = link->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  bool drawn = false;
  for (int y = 0; y < sign.height() && !drawn; ++y)
    for (int x = 0; x < sign.width() && !drawn; ++x) drawn = qAlpha(sign.pixel(x, y)) > 0;
  EXPECT_TRUE(drawn);
  EXPECT_EQ(ctl<CSuperEdit>(&dlg, CDlgMeasure::IDC_LENGTH)->text().toStdString(), "2.000 (cm)");
  type_into(&dlg, CDlgMeasure::IDC_WIDTH, "6");
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_LENGTH), 4.0f);
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_WIDTH), 6.0f);
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_HEIGHT), 8.0f);

  // Unlinked, the old values come back and a field changes alone.
  ctl<QCheckBox>(&dlg, CDlgMeasure::IDC_LINKED)->click();
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_LENGTH), 2.0f);
  EXPECT_FALSE(ctl<QWidget>(&dlg, CDlgMeasure::IDC_LINK_ICON)->isVisible());
  type_into(&dlg, CDlgMeasure::IDC_HEIGHT, "1");
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_LENGTH), 2.0f);
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_HEIGHT), 1.0f);

  lftest::MessageBoxRecorder boxes;
  for (int id : {CDlgMeasure::IDC_LENGTH, CDlgMeasure::IDC_WIDTH, CDlgMeasure::IDC_HEIGHT}) type_into(&dlg, id, "0");
  ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"边长不能同时为0"});
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_WIDTH), 3.0f);
  type_into(&dlg, CDlgMeasure::IDC_LENGTH, "5");
  ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(dlg.GetNewSizes().is_coincide(VEC(5, 3, 4), 1e-4f));
  EXPECT_TRUE(dlg.GetOldSizes().is_coincide(VEC(2, 3, 4), 1e-4f));
}

TEST_F(Measure, DialogOnAFlatObjectAndInCalibration) {
  IModel* flat = add("flat", CBox(VEC(0, 0, 0), VEC(2, 3, 0)), MAT::get_identity());
  CDlgMeasure dlg(&w, flat, 2, 0);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "请输入该物体在世界中的实际尺寸");
  auto* linked = ctl<QCheckBox>(&dlg, CDlgMeasure::IDC_LINKED);
  EXPECT_TRUE(linked->isChecked());
  EXPECT_FALSE(linked->isEnabled());
  type_into(&dlg, CDlgMeasure::IDC_HEIGHT, "7");
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_HEIGHT), 0.0f);
  type_into(&dlg, CDlgMeasure::IDC_LENGTH, "4");
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_WIDTH), 6.0f);
  EXPECT_FLOAT_EQ(value(&dlg, CDlgMeasure::IDC_HEIGHT), 0.0f);
}

}  // namespace
