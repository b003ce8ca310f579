// lfcom's colour adjustment dialog and curve: files listed several times
// are adjusted once, Cancel changes nothing, the alpha channel is edited on
// its own, and the curve follows the data it is given.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>

#include <list>
#include <string>

#include "outside/lf3d/world.h"
#include "outside/lfcom/colcurve.h"
#include "outside/lfcom/coloradj.h"
#include "render/core/core.h"
#include "render/tests/texsupport.h"
#include "render/texture/texfile.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"

namespace {

// Drives the colour adjustment dialog on two small grey bitmaps loaded as textures, and the curve
// widget by itself. Calls to pop_me are answered by an exec handler in the user's place: it edits
// the dialog's parameters, and the code it returns decides whether they reach the create options
// of the files. That handler is static, so TearDown removes it before the locals it captures could
// be used by another test.
class ColorAdjTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    const std::string a = dir.write("a.bmp", texsupport::bmp_bytes(4, 4, 0x808080)).string();
    const std::string b = dir.write("b.bmp", texsupport::bmp_bytes(4, 4, 0x404040)).string();
    for (const std::string* f : {&a, &b}) {
      auto t = ITexture::create_empty(w.core, 1);
      t->create_tex_file(f->c_str(), nullptr, CTexFileCreateOpt(), 0);
      handles.push_back(t);
    }
  }
  void TearDown() override { CDlgColorAdj::set_exec_handler(nullptr); }
  CTexFile* file(int i) const { return handles[static_cast<std::size_t>(i)]->get_tex_file(); }

  CBaseWorld w;
  // Declared after w, so these references are dropped before the world whose core the textures
  // were created with.
  std::vector<CMyComPtr<ITexture>> handles;
  lftest::MessageBoxRecorder boxes;
};

TEST_F(ColorAdjTest, EachListedFileIsAdjustedOnce) {
  std::vector<CTexFile*> seen;
  CDlgColorAdj::set_exec_handler([&](CDlgColorAdj& dlg) {
    seen = dlg.get_files();
    dlg.set_param(CDlgColorAdj::PAR_CONTRAST, 180);
    return QDialog::Accepted;
  });
  // Five entries hold two distinct files; the null and the repeats drop out and the order of first
  // appearance stays.
  EXPECT_EQ(CDlgColorAdj::pop_me(&w, {file(0), file(1), file(0), nullptr, file(1)}), 1);
  EXPECT_EQ(seen, (std::vector<CTexFile*>{file(0), file(1)}));
  for (int i = 0; i < 2; ++i) {
    const CTexFileCreateOpt& opt = file(i)->get_create_opt();
    EXPECT_EQ(opt.is_enable_color_adj(), 1);
    // No channel was chosen, so the edit reaches the y and w checked here but not x, which holds
    // alpha.
    EXPECT_EQ(opt.get_color_adj().contrast.y, 180.0f);
    EXPECT_EQ(opt.get_color_adj().contrast.w, 180.0f);
    EXPECT_EQ(opt.get_color_adj().contrast.x, 128.0f);  // alpha stays
  }
  EXPECT_EQ(w.model_scene.get_modify_flag() & 4, 4);
}

TEST_F(ColorAdjTest, CancelChangesNothingAndAnEmptyListStillOpens) {
  int runs = 0;
  CDlgColorAdj::set_exec_handler([&](CDlgColorAdj& dlg) {
    ++runs;
    dlg.set_param(CDlgColorAdj::PAR_GAMMA, 30);
    return QDialog::Rejected;
  });
  EXPECT_EQ(CDlgColorAdj::pop_me(&w, {file(0)}), 0);
  EXPECT_EQ(file(0)->get_create_opt().is_enable_color_adj(), 0);
  EXPECT_EQ(w.model_scene.get_modify_flag(), 0);
  // The handler runs for an empty list too, which brings runs to 2; the 0 comes with its Rejected
  // answer.
  EXPECT_EQ(CDlgColorAdj::pop_me(&w, {}), 0);
  EXPECT_EQ(runs, 2);
}

TEST_F(ColorAdjTest, AlphaChannelIsEditedOnItsOwn) {
  // Built directly, with no exec handler: set_param changes the dialog's own data, which get_data
  // reads back.
  CDlgColorAdj dlg({file(0)});
  dlg.set_channel(CDlgColorAdj::CH_ALPHA);
  dlg.set_param(CDlgColorAdj::PAR_SCALE, 200);
  EXPECT_EQ(dlg.get_data().scale.x, 200.0f);
  EXPECT_EQ(dlg.get_data().scale.y, 128.0f);
}

TEST_F(ColorAdjTest, CurveFollowsTheDataItIsGiven) {
  CViewColCurve curve;
  curve.resize(64, 64);
  // An entry repeats its value in four bytes: 100 gives 0x64646464.
  EXPECT_EQ(curve.get_table().entry[100], 100u * 0x01010101u);  // neutral: the identity
  COLOR_ADJ_DATA brighter;
  float4_set_all(brighter.brightness, 200.0f);
  curve.set_new_color_adj_data(brighter);
  EXPECT_GT(curve.get_table().entry[100] & 0xFF, 100u);
  // The curve is drawn: some of the widget is not black.
  const QImage shot = curve.grab().toImage();
  int lit = 0;
  // The mask drops alpha, since an opaque black pixel is 0xFF000000 and would count as lit.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) lit += (shot.pixel(x, y) & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 32);
}

}  // namespace
