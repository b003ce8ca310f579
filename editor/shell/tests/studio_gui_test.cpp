// LFD-Studio from start to close: the start-up order up to a drawn first
// frame, the single and the four-view layout, the device failure question,
// the save question at close, the command line, keys that belong to text
// fields, the splash, the idle loop that stops asking for frames, and the
// working copies an editor keeps while it runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "editor/panels/pages/creator.h"
#include "editor/panels/environment/presetkinds.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/presets/presetlib.h"
#include "editor/panels/tests/acceptoffer.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/shell/app/app.h"
#include "editor/shell/app/idle.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/diagnosis.h"
#include "editor/shell/dialogs/rename.h"
#include "editor/shell/dialogs/saveas.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/splitwnd.h"
#include "editor/shell/logbar/logbar.h"
#include "editor/shell/recent/mrulist.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/rollup.h"
#include "outside/lfui/superedit.h"
#include "platform/gfx/device.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texman.h"
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "testsupport/forkedchild.h"
#include "testsupport/opener.h"
#include "testsupport/selfrun.h"
#include "testsupport/testsupport.h"

namespace {

using platform::ui::Answer;

// Answers message boxes by their text; records every box.
class BoxAnswers {
 public:
  BoxAnswers() {
    previous_ = platform::ui::set_message_box_handler([this](const platform::ui::MessageBoxRequest& r) {
      boxes.push_back(r);
      auto it = answers.find(r.text);
      return it != answers.end() ? it->second : platform::ui::default_answer(r.buttons);
    });
  }
  ~BoxAnswers() { platform::ui::set_message_box_handler(previous_); }
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& b : boxes) n += b.text == text;
    return n;
  }
  std::map<std::string, Answer> answers;
  std::vector<platform::ui::MessageBoxRequest> boxes;

 private:
  platform::ui::MessageBoxHandler previous_;
};

const char kSaveQuestion[] = "是否保存当前工程?";
const char kHelpQuestion[] = "你希望查看这个错误的详细情况，以及如何解决的帮助吗?";

class StudioTest : public studiotest::EditorTest {
 protected:
  // A scene file with one model named "box01".
  std::string make_scene(const std::string& name) {
    const std::string path = (dir.path() / name).string();
    EXPECT_EQ(studiotest::save_box_scene(path), path);
    return path;
  }

  static bool exposed(CChildView* v) {
    return v && v->get_present_window() && v->get_present_window()->isExposed() && v->get_view() &&
           v->get_view()->is_window_valid();
  }
  // What a view shows on the screen.
  static QImage grab(CChildView* v) {
    QScreen* s = v->window()->screen();
    return s ? s->grabWindow(v->get_present_window()->winId()).toImage() : QImage();
  }
  // Drawn: more than one colour, and not the black of a window never drawn.
  static bool drawn(const QImage& img) {
    if (img.isNull() || img.width() < 4 || img.height() < 4) return false;
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) colours.insert(img.pixel(x, y) & 0xFFFFFF);
    return colours.size() > 1;
  }

  // ... and may cover the view: it is raised and drawn again until the
  // display shows a drawn picture.
  static bool shows_drawn(CChildView* v) {
    return lftest::wait_until([&]() {
      v->window()->raise();
      if (g_world) g_world->update_single_view(static_cast<CVport*>(v->get_view()));
      return drawn(grab(v));
    });
  }

};

TEST_F(StudioTest, StartUpReachesADrawnFirstFrameAndShowsFourViews) {
  BoxAnswers boxes;
  ASSERT_TRUE(start());
  ASSERT_NE(g_mainframe, nullptr);
  ASSERT_NE(g_world, nullptr);
  CMainFrame* frame = g_mainframe;
  CWorld* w = g_world;
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle().toStdString(), "LFD编辑器4.0731 - [未命名]");
  EXPECT_EQ(w->started, 1);

  // The device: on the frame, D24S8, a back buffer of the desktop's size.
  ASSERT_NE(w->device, nullptr);
  EXPECT_EQ(w->core->device, w->device);
  EXPECT_EQ(w->device->get_cp().pp.auto_depth_stencil_format, gfx::FMT_D24S8);
  const QSize desktop = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(w->device->get_bbuf_width(), desktop.width());
  EXPECT_EQ(w->device->get_bbuf_height(), desktop.height());

  // Layout viewport 3 in the single view, active.
  CChildView* single = frame->GetSingleView();
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(frame->GetSplitWnd(), nullptr);
  EXPECT_EQ(single->get_view(), w->layout.get(3));
  EXPECT_EQ(w->layout.get(3)->get_wnd(), single);
  EXPECT_EQ(w->shown_views, std::vector<CVport*>{w->layout.get(3)});
  EXPECT_EQ(w->get_active_view(), w->layout.get(3));

  // Menu with icons, recent list, command panel on the model page, the
  // default tool, the log bar's sinks in the core; the splash comes with
  // the first frame, not before.
  ASSERT_EQ(frame->menuBar()->actions().size(), 11);
  EXPECT_EQ(frame->menuBar()->actions()[0]->text().toStdString(), "文件(&F)");
  EXPECT_EQ(frame->menuBar()->actions()[10]->text().toStdString(), "帮助(&H)");
  QAction* open = menufun::find_command(frame->GetMainMenuPopup(0), 32788);
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(open->icon().isNull());
  EXPECT_EQ(frame->GetMainBar()->GetTabCtrl()->GetPageList().GetCurKey(), TAB_CREATE);
  EXPECT_EQ(frame->GetMainBar()->GetCreator()->GetCurKey(), PAGE_MODEL);
  EXPECT_NE(w->get_mt(), nullptr);
  EXPECT_EQ(w->core->log, &frame->GetLogBar()->GetDlg()->GetLog());
  EXPECT_EQ(w->core->status, &frame->GetLogBar()->GetDlg()->GetStatus());
  EXPECT_EQ(app->GetSplash(), nullptr);
  EXPECT_TRUE(boxes.boxes.empty());

  // The first frame: the view drawn into its window, then the splash over it.
  CDlgLogo* splash = wait_for_splash();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_TRUE(splash->IsCloseTimerRunning());
  EXPECT_TRUE(exposed(single));
  splash->hide();
  ASSERT_TRUE(lftest::wait_until([&]() { return exposed(single); }));
  EXPECT_TRUE(shows_drawn(single));

  // The four views: each pane shows its layout viewport, all drawn.
  frame->OnSplitView();
  CMySplitWnd* split = frame->GetSplitWnd();
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(frame->GetSingleView(), nullptr);
  const auto panes = split->GetPanes();
  ASSERT_EQ(panes.size(), 4u);
  ASSERT_EQ(w->shown_views.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(panes[static_cast<std::size_t>(i)]->get_view(), w->layout.get(i));
    EXPECT_EQ(w->shown_views[static_cast<std::size_t>(i)], w->layout.get(i));
    EXPECT_EQ(panes[static_cast<std::size_t>(i)]->m_split, 1);
  }
  EXPECT_EQ(w->get_active_view(), w->layout.get(3));
  ASSERT_TRUE(lftest::wait_until([&]() {
    for (CChildView* p : panes)
      if (!exposed(p)) return false;
    return true;
  }));
  for (CChildView* p : panes) EXPECT_TRUE(shows_drawn(p)) << p->objectName().toStdString();

  // The layout already shown: nothing is recreated.
  frame->SetViewLayout(1);
  EXPECT_EQ(split->GetPanes(), panes);

  // A right click on an inactive pane only activates it; back in the single
  // view the active viewport is shown.
  QTest::mouseClick(panes[1], Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(w->get_active_view(), w->layout.get(1));
  frame->OnSplitView();
  ASSERT_NE(frame->GetSingleView(), nullptr);
  EXPECT_EQ(frame->GetSingleView()->get_view(), w->layout.get(1));
  EXPECT_EQ(w->shown_views, std::vector<CVport*>{w->layout.get(1)});

  // Closing an unchanged scene asks nothing.
  EXPECT_TRUE(frame->close());
  EXPECT_EQ(g_world, nullptr);
  EXPECT_EQ(boxes.count(kSaveQuestion), 0);
}

TEST_F(StudioTest, DeviceFailureAsksForHelpAndEnds) {
  gfx::ScopedFaultHook fail([](const gfx::FaultQuery& q) {
    return q.site == gfx::FaultSite::CreateDevice ? gfx::ERR_NOTAVAILABLE : gfx::OK;
  });
  for (Answer answer : {Answer::No, Answer::Yes}) {
    BoxAnswers boxes;
    boxes.answers[kHelpQuestion] = answer;
    opened.clear();
    EXPECT_FALSE(start());
    EXPECT_EQ(boxes.count(kHelpQuestion), 1);
    for (const auto& b : boxes.boxes) {
      if (b.text == kHelpQuestion) {
        EXPECT_EQ(b.buttons, platform::ui::Buttons::YesNo);
      }
    }
    EXPECT_EQ(g_world, nullptr);
    EXPECT_EQ(g_mainframe, nullptr);
    if (answer == Answer::Yes) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], filefun::get_module_path() + "SysDataR/sysrequire/content.htm");
    } else {
      EXPECT_TRUE(opened.empty());
    }
    finish();
  }
  // The help asked for and no desktop program to show it: said in a box
  // with the page's path before the editor ends.
  BoxAnswers boxes;
  boxes.answers[kHelpQuestion] = Answer::Yes;
  const std::string page = filefun::get_module_path() + "SysDataR/sysrequire/content.htm";
  {
    const lftest::TempDir dir;
    const lftest::NoOpener no_opener(dir.path() / "bin", lftest::NoOpener::missing);
    EXPECT_FALSE(start());
  }
  EXPECT_EQ(boxes.count("帮助页面无法打开: " + page + "\n" + lftest::NoOpener::words(lftest::NoOpener::missing) +
                        "\n可以用浏览器打开这个文件。"),
            1);
  EXPECT_EQ(g_mainframe, nullptr);
  finish();
}

// The box that says the graphics device cannot be made, in this system's
// terms: what the editor needs, as the requirements page says.
const char kNoOpenGL[] =
    "无法建立OpenGL三维绘图设备！Lumenfield需要OpenGL 2.1或更高版本（兼容模式）和可以使用的显卡驱动，"
    "请安装或升级您的显卡驱动！\n\n原因: ";

class NoOpenGLChild : public studiotest::EditorTest {};

// Run by EditorWithoutOpenGL in a process of its own whose display offers
// no OpenGL: writes the boxes the editor's start shows, one a line.
TEST_F(NoOpenGLChild, WritesTheBoxesOfTheStart) {
  if (!lftest::in_self_run()) GTEST_SKIP() << "runs in a process of its own, started by EditorWithoutOpenGL";
  BoxAnswers boxes;
  boxes.answers[kHelpQuestion] = Answer::No;
  EXPECT_FALSE(start());
  for (const auto& b : boxes.boxes) {
    std::string line = b.text;
    for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 2))
      line.replace(at, 1, "\\n");
    std::printf("box=%s\n", line.c_str());
  }
  std::fflush(stdout);
  EXPECT_EQ(g_mainframe, nullptr);
  finish();
}

// Without OpenGL (the display's toolkit has none to give) the editor says
// what it needs and the reason the system gave, then asks whether to show
// the help on it, and ends.
TEST(EditorWithoutOpenGL, SaysWhatItNeedsAndWhyThenOffersTheHelp) {
  const lftest::SelfRun run = lftest::run_self("NoOpenGLChild.*", {{"QT_XCB_GL_INTEGRATION", "none"}});
  ASSERT_TRUE(run.finished) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::vector<std::string> boxes = lftest::self_run_values(run.out, "box");
  ASSERT_EQ(boxes.size(), 2u) << run.out;
  std::string first = boxes[0];
  for (std::size_t at = first.find("\\n"); at != std::string::npos; at = first.find("\\n", at + 1))
    first.replace(at, 2, "\n");
  ASSERT_EQ(first.rfind(kNoOpenGL, 0), 0u) << first;
  const std::string reason = first.substr(std::strlen(kNoOpenGL));
  EXPECT_NE(reason.find("OpenGL"), std::string::npos) << reason;
  EXPECT_EQ(boxes[1], kHelpQuestion);
}

TEST_F(StudioTest, CloseWithUnsavedChangesAsksAndCancelKeepsTheEditor) {
  lftest::FileDialogScript dialogs;
  BoxAnswers boxes;
  ASSERT_TRUE(start({make_scene("a.lfd")}));
  CMainFrame* frame = g_mainframe;
  CWorld* w = g_world;
  w->set_modified();

  boxes.answers[kSaveQuestion] = Answer::Cancel;
  EXPECT_FALSE(frame->close());
  EXPECT_EQ(boxes.count(kSaveQuestion), 1);
  EXPECT_EQ(g_world, w);
  EXPECT_EQ(g_mainframe, frame);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(w->model_scene.models.size(), 1u);
  for (const auto& b : boxes.boxes) {
    if (b.text == kSaveQuestion) {
      EXPECT_EQ(b.buttons, platform::ui::Buttons::YesNoCancel);
    }
  }

  // Yes on an untitled scene asks for a name; cancelling that keeps it open too.
  w->set_project_filename("");
  boxes.answers[kSaveQuestion] = Answer::Yes;
  studiotest::when_modal<CDlgSaveAs>([](CDlgSaveAs* d) { d->reject(); });
  EXPECT_FALSE(frame->close());
  EXPECT_EQ(g_world, w);

  boxes.answers[kSaveQuestion] = Answer::No;
  EXPECT_TRUE(frame->close());
  EXPECT_EQ(g_world, nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(g_mainframe, nullptr);
}

// The texture menu's animated-texture editor and the run menu's diagnosis
// are commands of the frame.
TEST_F(StudioTest, AnimTexEditorAndDiagnosisCommands) {
  BoxAnswers boxes;
  ASSERT_TRUE(start({make_scene("a.lfd")}));
  CMainFrame* frame = g_mainframe;
  EXPECT_TRUE(frame->IsCommandEnabled(32950));
  // The editor is an outside program this installation does not carry.
  EXPECT_TRUE(frame->OnCommand(32950));
  EXPECT_EQ(boxes.count("动画贴图编辑器程序不存在，您可能需要重新安装LFD。"), 1);

  std::string text;
  QWidget* parent = nullptr;
  studiotest::when_modal<CDlgSuggest>([&](CDlgSuggest* d) {
    text = d->GetEdit()->toPlainText().toStdString();
    parent = d->parentWidget();
    d->accept();
  });
  EXPECT_TRUE(frame->OnCommand(32963));
  EXPECT_EQ(text, g_world->get_world_info());
  EXPECT_EQ(parent, frame);
}

// The scene named on the command line is drawn before its pictures are
// decoded; they follow once the first frame is on the screen, with nothing
// more asked of the editor.
TEST_F(StudioTest, CommandLineSceneGetsItsTexturesAfterTheFirstFrame) {
  const std::string tex = (dir.path() / "bricks.png").string();
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(qRgb(180, 60, 40));
  ASSERT_TRUE(img.save(QString::fromStdString(tex)));
  const std::string scene = (dir.path() / "textured.lfd").string();
  {
    CBaseWorld maker;
    auto mesh = IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(20.0f, 20.0f, 20.0f), nullptr);
    ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(tex.c_str(), nullptr, CTexFileCreateOpt(), 0);
    auto m = IModel::create_empty(&maker, "cube");
    m->set_main_mesh(mesh);
    maker.model_scene.models.push_back(m);
    ASSERT_EQ(maker.save_project(scene, nullptr), 1);
  }

  ASSERT_TRUE(start({scene}));
  CTexFileMan* man = g_world->core->tex_man;
  std::list<CTexFile*> files;
  man->get_tex_files(files, tff_all, 1);
  ASSERT_EQ(files.size(), 1u);
  CTexFile* f = files.front();
  EXPECT_EQ(f->get_abs_tex_filename(), tex);
  // Until the views have been exposed (and so drawn) the picture waits.
  bool shown = true;
  for (CChildView* v : g_mainframe->GetViews()) shown = shown && exposed(v);
  if (!shown) {
    EXPECT_TRUE(man->is_deferred(f));
  }
  ASSERT_TRUE(lftest::wait_until([&]() { return f->is_loaded() == 1; }));
  EXPECT_EQ(man->deferred_count(), 0u);
  EXPECT_EQ(g_world->model_scene.models.size(), 1u);
  finish();
}

TEST_F(StudioTest, CommandLineOpensTheSceneAndTheFlagClearsItsName) {
  const std::string scene = make_scene("scene.lfd");
  const std::string long_name = filefun::convert_to_long_file_name(scene);
  struct Case {
    std::vector<std::string> args;
    std::string project_file;
  };
  const Case cases[] = {
      {{scene, "/OPEN_FROM_MAX_EXPORT"}, ""},
      {{scene, "-open_from_max_export"}, ""},
      {{"/OPEN_FROM_MAX_EXPORT", scene}, long_name},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(start(c.args));
    EXPECT_EQ(g_world->model_scene.models.size(), 1u);
    EXPECT_EQ(g_world->get_project_filename(), c.project_file);
    EXPECT_EQ(g_mainframe->windowTitle().toStdString(),
              c.project_file.empty() ? "LFD编辑器4.0731 - [未命名]" : "LFD编辑器4.0731 - [ " + long_name + " ]");
    // The scene went first into the recent list and its profile entry.
    ASSERT_FALSE(g_mru_list.get_paths().empty());
    EXPECT_EQ(g_mru_list.get_paths().front(), long_name);
    EXPECT_EQ(app->GetProfile().get_string("MRU", "0"), long_name);
    finish();
  }
}

TEST_F(StudioTest, DeleteInATextFieldEditsTheTextNotTheScene) {
  ASSERT_TRUE(start({make_scene("del.lfd")}));
  CWorld* w = g_world;
  ASSERT_EQ(w->model_scene.models.size(), 1u);
  w->selection.set_item(w->model_scene.models[0].get(), 1);
  ASSERT_EQ(w->selection.size(), 1);
  hide_splash();

  // A text field of the command panel.
  auto* edit = new QLineEdit(g_mainframe->GetMainBar()->GetCreator());
  edit->setText("abc");
  edit->show();
  ASSERT_TRUE(focus(edit));
  edit->setCursorPosition(0);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text().toStdString(), "bc");
  EXPECT_EQ(w->model_scene.models.size(), 1u);
  // Letters the keyboard processor knows go into the text as well.
  ASSERT_TRUE(focus(edit));
  QTest::keyClicks(edit, "fgt");
  EXPECT_EQ(edit->text().toStdString(), "fgtbc");

  // In the 3D view the same key deletes the selection.
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_TRUE(focus(view));
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(w->model_scene.models.size(), 0u);
  EXPECT_EQ(edit->text().toStdString(), "fgtbc");
}

TEST_F(StudioTest, SplashClosesOnAClickAndGoesAtExit) {
  ASSERT_TRUE(start());
  QPointer<CDlgLogo> splash = wait_for_splash();
  ASSERT_FALSE(splash.isNull());
  ASSERT_TRUE(splash->isVisible());
  QTest::mouseClick(splash->GetPicture(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_FALSE(splash->isVisible());
  finish();
  EXPECT_TRUE(splash.isNull());
}

TEST_F(StudioTest, IdleLoopStopsAskingForFramesWhenTheWorldStopsWanting) {
  ASSERT_TRUE(start({make_scene("walk.lfd")}));
  hide_splash();
  CWorld* w = g_world;
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_TRUE(focus(view));
  CIdleDriver* idle = app->GetIdleDriver();
  ASSERT_NE(idle, nullptr);
  auto eye = [&]() { return w->get_active_view()->get_camera().get_eye_pos(); };
  auto same = [](const VEC& a, const VEC& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };

  const VEC before = eye();
  QTest::keyPress(view, Qt::Key_W);
  // A held key repeats its press.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"), true);
  QApplication::sendEvent(view, &repeat);
  EXPECT_EQ(w->move_keys[CMoveCtrl::MOVE_FORWARD], 1);
  ASSERT_TRUE(studiotest::spin_until([&]() { return idle->IsSpinning() && !same(eye(), before); }));

  ASSERT_TRUE(focus(view));
  QTest::keyRelease(view, Qt::Key_W);
  EXPECT_EQ(w->move_keys[CMoveCtrl::MOVE_FORWARD], 0);
  ASSERT_TRUE(studiotest::spin_until([&]() { return !idle->IsSpinning(); }));

  // From now on only events wake the loop, one pass each, and the camera
  // stays where it is.
  const VEC stopped = eye();
  for (int i = 0; i < 3; ++i) {
    const long passes = idle->GetPassCount();
    QObject target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(idle->GetPassCount(), passes + 1);
    EXPECT_FALSE(idle->IsSpinning());
  }
  EXPECT_TRUE(same(eye(), stopped));
}

// Outside programs are started with an argument vector; a missing one is
// a line in the log, and the editor starts all the same.
TEST_F(StudioTest, OutsideProgramsStartedOrLoggedWhenMissing) {
  namespace fs = std::filesystem;
  // Blanks and shell characters in the folder mean nothing to an argument vector.
  const fs::path inst = dir.path() / "inst dir;$x";
  const fs::path binder = inst / "SysDataE" / "typebinder";
  const fs::path ran = dir.path() / "ran.txt";
  dir.write((inst / "SysDataE" / "typebinder").lexically_relative(dir.path()).string(),
            "#!/bin/sh\necho \"$#\" > \"" + ran.string() + "\"\n");
  fs::permissions(binder, fs::perms::owner_all);
  struct InstallPath {
    std::string old;
    explicit InstallPath(const std::string& p) : old(appinfo::set_install_path(p)) {}
    ~InstallPath() { appinfo::set_install_path(old); }
  } install(inst.string());

  auto warnings = [&]() {
    std::vector<std::string> out;
    for (const CLogItem* item : g_world->core->log->get_logs())
      if (item->level == log_warning) out.push_back(item->text);
    return out;
  };
  const std::string probe_line = "Program not found: " + appinfo::get_install_path() + "gpuprobe.dll";
  const std::string binder_line = "Program not started: " + appinfo::get_edit_time_path() + "typebinder";

  ASSERT_TRUE(start());
  // They start once the first frame is drawn, not before.
  EXPECT_FALSE(app->OutsideProgramsStarted());
  EXPECT_FALSE(fs::exists(ran));
  ASSERT_TRUE(lftest::wait_until([&]() { return app->OutsideProgramsStarted(); }));
  // The shell makes the file before it writes the line: wait for the whole line.
  ASSERT_TRUE(lftest::wait_until([&]() {
    const std::string text = lftest::TempDir::read(ran);
    return !text.empty() && text.back() == '\n';
  }));
  EXPECT_EQ(lftest::TempDir::read(ran), "0\n");  // started without arguments
  EXPECT_EQ(warnings(), std::vector<std::string>{probe_line});
  // The line reached the log bar.
  CLogReport* report = g_mainframe->GetLogBar()->GetDlg()->GetReport();
  ASSERT_EQ(report->get_item_count(), 1);
  EXPECT_EQ(report->get_binded_data(0)->captions.at(2), probe_line);
  finish();

  fs::remove(binder);
  ASSERT_TRUE(start());
  ASSERT_TRUE(lftest::wait_until([&]() { return app->OutsideProgramsStarted(); }));
  EXPECT_EQ(warnings(), (std::vector<std::string>{probe_line, binder_line}));
}

// A batch run (a screenshot) opens its scene and ends as the program does,
// but leaves the user's settings alone: the recent list keeps what it had,
// and neither outside program (each writes into the user's folders) starts.
TEST_F(StudioTest, ABatchRunLeavesTheUsersSettingsAlone) {
  const std::string before = make_scene("before.lfd");
  const std::string scene = make_scene("batch.lfd");
  platform::registry::Profile profile("Lumenfield-1.0", "LFD-Studio");
  ASSERT_TRUE(profile.set_string("MRU", "0", before));
  const std::string profile_text = lftest::TempDir::read(profile.file());

  const std::string shot = (dir.path() / "shot.png").string();
  ASSERT_TRUE(start({"--lf-screenshot=" + shot, scene}));
  EXPECT_EQ(g_world->get_project_filename(), scene);
  // The program's own loop runs until the picture is written and it ends.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(9); });
  guard.start(lftest::kProgramWaitMs);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_FALSE(app->OutsideProgramsStarted());
  EXPECT_EQ(g_mru_list.get_paths(), std::vector<std::string>{before});
  EXPECT_EQ(lftest::TempDir::read(profile.file()), profile_text);
  finish();

  // The user's own run puts the scene first.
  ASSERT_TRUE(start({scene}));
  EXPECT_EQ(g_mru_list.get_paths(), (std::vector<std::string>{scene, before}));
  EXPECT_EQ(profile.get_string("MRU", "0"), scene);
}

// Tools > install the plug-in runs maxplugreg of the installation folder,
// without arguments, and does not wait for it. One that cannot be started
// (missing, or no program it may run) is said in a box naming the program
// and why.
TEST_F(StudioTest, ToolsMenuStartsThePluginInstallerOrSaysWhyNot) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(start());
  // The start-up's own lines are in the log first (the programs it starts
  // after the first frame, from the installation folder).
  ASSERT_TRUE(studiotest::spin_until([&] { return app->OutsideProgramsStarted(); }));
  const fs::path ran = dir.path() / "installer.txt";
  const fs::path installer = dir.path() / "inst" / "maxplugreg";
  const std::string old = appinfo::set_install_path((dir.path() / "inst").string() + "/");
  const struct {
    const char* what;
    const char* bytes;  // null: no file
    std::string why;
  } cases[] = {
      {"missing", nullptr, "文件无法读取 (No such file or directory)"},
      {"not to be run", "#!/bin/sh\n", "没有执行这个文件的权限"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes) dir.write("inst/maxplugreg", c.bytes);
    lftest::MessageBoxRecorder boxes;
    EXPECT_TRUE(g_mainframe->OnCommand(32940));
    const std::string said = "插件安装程序无法启动: " + installer.string() + "\n" + c.why;
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{said});
    EXPECT_EQ(g_world->core->log->get_last_log_msg(), said);
  }

  dir.write("inst/maxplugreg", "#!/bin/sh\necho \"$#\" > \"" + ran.string() + "\"\n");
  fs::permissions(installer, fs::perms::owner_all);
  lftest::MessageBoxRecorder boxes;
  EXPECT_TRUE(g_mainframe->OnCommand(32940));
  appinfo::set_install_path(old);
  EXPECT_TRUE(boxes.texts().empty());
  ASSERT_TRUE(lftest::wait_until([&]() {
    const std::string text = lftest::TempDir::read(ran);
    return !text.empty() && text.back() == '\n';
  }));
  EXPECT_EQ(lftest::TempDir::read(ran), "0\n");
}

// At close the log and status sinks leave the world's core before the
// world is deleted, and nothing of the frame keeps the world.
TEST_F(StudioTest, SinksLeaveTheCoreBeforeTheWorldIsDeleted) {
  struct Seen {
    bool deleted = false, default_log = false, default_status = false;
  } seen;
  class ProbeWorld : public CWorld {
   public:
    explicit ProbeWorld(Seen* s) : seen_(s) {}
    ~ProbeWorld() override {
      seen_->deleted = true;
      seen_->default_log = core->log == &core->def_log;
      seen_->default_status = core->status == &core->def_status;
      // A line logged while the world goes reaches no editor window.
      core->log->add_log(log_error, "world going");
      core->status->msg("world going", nullptr);
    }

   private:
    Seen* seen_;
  };

  auto* frame = new CMainFrame();
  ASSERT_TRUE(frame->LoadFrame());
  auto* w = new ProbeWorld(&seen);
  ASSERT_EQ(g_world, w);
  frame->SetWorld(w);
  CDlgLog* dlg = frame->GetLogBar()->GetDlg();
  EXPECT_EQ(w->core->log, &dlg->GetLog());
  EXPECT_EQ(w->core->status, &dlg->GetStatus());
  w->core->log->add_log(log_error, "before");
  EXPECT_EQ(dlg->GetReport()->get_item_count(), 1);

  EXPECT_TRUE(frame->close());
  EXPECT_TRUE(seen.deleted);
  EXPECT_TRUE(seen.default_log);
  EXPECT_TRUE(seen.default_status);
  EXPECT_EQ(g_world, nullptr);
  EXPECT_EQ(dlg->GetLog().GetWorld(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(g_mainframe, nullptr);
}

TEST_F(StudioTest, BatchRenameNamesTheSelectionAndCloseAsksToSave) {
  BoxAnswers boxes;
  ASSERT_TRUE(start({make_scene("rename.lfd")}));
  hide_splash();
  CMainFrame* frame = g_mainframe;
  CWorld* w = g_world;
  ASSERT_EQ(w->model_scene.models.size(), 1u);
  auto& model = w->model_scene.models[0];

  EXPECT_TRUE(frame->OnCommand(ID_BATCH_RENAME));
  EXPECT_EQ(boxes.count("没有物体被选择！"), 1);

  // The model picked in the model list, then the dialog filled in as the
  // user does: a template typed, a start number typed and stepped up once
  // before it was entered.
  auto* models = frame->findChild<CModelReportList*>("ctl_3251");
  ASSERT_NE(models, nullptr);
  click_row(models, 0);
  ASSERT_EQ(w->selection.get_list(), std::vector<IVisItem*>{model.get()});
  std::vector<std::string> shown, stepped;
  studiotest::when_modal<CDlgRename>([&](CDlgRename* d) {
    shown = d->GetNewNames();
    auto* tmpl = d->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_TEMPLATE));
    auto* start = d->findChild<CSuperEdit*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_START));
    auto* ok = d->findChild<QAbstractButton*>(QStringLiteral("ctl_1"));
    if (!tmpl || !start || !ok) {
      ADD_FAILURE() << "the dialog lacks its controls";
      d->reject();
      return;
    }
    tmpl->selectAll();
    QTest::keyClicks(tmpl, QStringLiteral("door_#*"));
    start->setFocus();
    start->selectAll();
    QTest::keyClicks(start, QStringLiteral("12"));
    QTest::keyClick(start, Qt::Key_Up);
    stepped = d->GetNewNames();
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_TRUE(frame->OnCommand(ID_BATCH_RENAME));
  EXPECT_EQ(shown, std::vector<std::string>{"box01_000"});
  // Up went on from the 12 typed, not from the 0 shown before.
  EXPECT_EQ(stepped, std::vector<std::string>{"door_13box01"});
  EXPECT_EQ(model->get_name(), "door_13box01");

  boxes.answers[kSaveQuestion] = Answer::No;
  EXPECT_TRUE(frame->close());
  EXPECT_EQ(boxes.count(kSaveQuestion), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The demo's house on the material tab: each texture page's coordinate
// combo shows the channel its texture uses, as the demo wrote it and after
// the user saved the scene and opened it again; looking changes nothing,
// so closing asks nothing.
TEST_F(StudioTest, TheDemoHousesTexturePagesShowTheirChannels) {
  namespace fs = std::filesystem;
  const std::string scene = studiotest::copy_of_demo(dir.path() / "demo");

  // The combo of the texture page with that caption, the page opened as the
  // user opens it, by its caption.
  const auto channel_combo = [](const char* caption) -> QComboBox* {
    QWidget* page = studiotest::open_material_page(caption);
    return page ? page->findChild<QComboBox*>("ctl_3215") : nullptr;
  };
  const struct {
    const char* page;
    const char* shown;
  } pages[] = {{"第一层贴图", "1"}, {"反射贴图", "曲面反射"}};
  const auto check_house = [&](const char* when) {
    SCOPED_TRACE(when);
    hide_splash();
    ASSERT_TRUE(studiotest::click_model_in_list("房子")) << "no 房子 in the model list";
    for (const auto& p : pages) {
      QComboBox* combo = channel_combo(p.page);
      ASSERT_NE(combo, nullptr) << p.page;
      EXPECT_TRUE(lftest::wait_until([&] { return combo->currentText() == QString::fromUtf8(p.shown); }))
          << p.page << " shows \"" << combo->currentText().toStdString() << "\"";
    }
  };

  BoxAnswers boxes;
  ASSERT_TRUE(start({scene}));
  ASSERT_NO_FATAL_FAILURE(check_house("as the demo wrote it"));
  EXPECT_TRUE(g_mainframe->OnCommand(ID_FILE_SAVE));
  EXPECT_TRUE(g_mainframe->close());
  finish();

  ASSERT_TRUE(start({scene}));
  ASSERT_NO_FATAL_FAILURE(check_house("saved and opened again"));
  EXPECT_TRUE(g_mainframe->close());
  EXPECT_EQ(boxes.count(kSaveQuestion), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One kind of thing the user applies from a library whose pictures the
// editor copies into its own working folder: how the entry is made, how
// another editor applies it, how the user applies it to the open scene
// through its panel, and the pictures a world then shows.
struct AppliedKind {
  const char* name;
  std::function<std::string()> root;  // the folder of every editor's copies
  int pictures;                       // how many pictures the entry uses
  // Makes the entry from the pictures (before any editor runs): its file.
  std::function<std::string(const std::vector<std::string>& pictures)> make;
  // Another editor's apply; it runs in a forked process and touches files only.
  std::function<void(const std::string& entry)> apply_elsewhere;
  std::function<void(const std::string& entry)> apply;
  // The files of the pictures as a world shows them, in the pictures' order.
  std::function<std::vector<std::string>(CBaseWorld& world)> shown;
};

std::vector<AppliedKind> applied_kinds() {
  return {
      {"material library entry", matlib::applied_textures_root, 1,
       [](const std::vector<std::string>& pictures) {
         const std::string user = appinfo::get_user_matlib_path();
         CBaseWorld maker;
         CMyComPtr<IMaterial> mtl = IMaterial::create_empty(maker.core);
         ITexture* t = mtl->get_tex_from_index(WTM_DIFFUSE);
         t->enable_texture(1);
         t->create_tex_file(pictures[0].c_str(), nullptr, CTexFileCreateOpt(), 0);
         EXPECT_EQ(matlib::save_mtl_to_mtl_file(mtl, user + "wood.material"), 1);
         EXPECT_TRUE(QImage(QString::fromStdString(pictures[0])).save(QString::fromStdString(user + "wood.jpg")));
         return user + "wood.material";
       },
       [](const std::string& entry) {
         gCore core;
         matlib::load_mtl_for_apply(&core, entry);
       },
       [](const std::string& entry) {
         // The user dresses the box with the entry from the library's user tab.
         CWorld* w = g_world;
         ASSERT_EQ(w->model_scene.models.size(), 1u);
         w->selection.set_item(w->model_scene.models[0].get(), 1);
         ASSERT_TRUE(g_mainframe->OnCommand(ID_MATLIB));
         ASSERT_NE(g_matlib_panel, nullptr);
         g_matlib_panel->ShowTab(1);
         CImageListCtrl* list = g_matlib_panel->GetUserList();
         list->select_item(list->find_from_filename(filefun::get_rename_ext_file(entry, ".jpg")), 0);
         g_matlib_panel->findChild<QAbstractButton*>("ctl_1")->click();
       },
       [](CBaseWorld& w) {
         std::vector<std::string> files;
         if (w.model_scene.models.size() == 1)
           files.push_back(
               w.model_scene.models[0]->get_show_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename());
         return files;
       }},
      {"sky box preset", CPresetLibrary::applied_textures_root, ISkybox::FACE_COUNT,
       [](const std::vector<std::string>& pictures) {
         std::filesystem::create_directories(appinfo::get_edit_time_skybox_path());
         CBaseWorld maker;
         AcceptOffer names;
         CDlgEditSkybox edit(&maker);
         edit.OnInitDialog();
         for (int f = 0; f < ISkybox::FACE_COUNT; ++f) edit.SetFaceFile(f, pictures[static_cast<std::size_t>(f)]);
         edit.SaveSkyboxFile();
         EXPECT_EQ(edit.result(), QDialog::Accepted);
         return names.offers.empty() ? std::string()
                                     : appinfo::get_edit_time_skybox_path() + names.offers.back() + ".skybox";
       },
       [](const std::string& entry) {
         CTexPathInfo info;
         CPresetLibrary(skybox_preset_kind()).textures_for_apply(entry, info);
       },
       [](const std::string& entry) {
         // The function strip's sky box button, then a double click on the
         // preset's thumbnail.
         QWidget* button = g_mainframe->GetMainBar()->GetFuncStrip()->findChild<CButtonST*>("ctl_3457");
         ASSERT_NE(button, nullptr);
         QTest::mouseClick(button, Qt::LeftButton);
         auto* page = g_mainframe->findChild<CDlgSkybox*>();
         ASSERT_NE(page, nullptr);
         ASSERT_TRUE(studiotest::spin_until([&]() { return page->list()->current_view()->isVisible(); }));
         const int item = page->list()->find_from_filename(ISkybox::get_preview_img_file(entry));
         ASSERT_GE(item, 0);
         QAbstractItemView* view = page->list()->current_view();
         const QPoint at = view->visualRect(view->model()->index(item, 0)).center();
         QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
       },
       [](CBaseWorld& w) {
         std::vector<std::string> files;
         if (ISkybox* box = w.skybox_scene.get_sky_box())
           for (int f = 0; f < ISkybox::FACE_COUNT; ++f) files.push_back(box->get_tex(f)->get_tex_filename());
         return files;
       }},
  };
}

// Copies of applied library entries and presets: an editor keeps its own
// while it runs and removes them at its end, when the save at close has put
// the scene's own copy of every picture beside it; when it starts it removes
// those of editors that ended without clearing up, and leaves those of
// editors that still run.
TEST_F(StudioTest, AppliedEntryCopiesGoWithTheEditorThatMadeThem) {
  namespace fs = std::filesystem;
  BoxAnswers boxes;
  struct InstallPath {
    std::string old;
    explicit InstallPath(const std::string& p) : old(appinfo::set_install_path(p)) {}
    ~InstallPath() { appinfo::set_install_path(old); }
  } install((dir.path() / "inst").string() + "/");
  ASSERT_FALSE(appinfo::get_user_matlib_path().empty());

  int n = 0;
  for (const AppliedKind& kind : applied_kinds()) {
    SCOPED_TRACE(kind.name);
    // The entry's pictures, each its own colour, and a box scene to dress.
    const fs::path folder = dir.path() / ("k" + std::to_string(n++));
    fs::create_directories(folder / "pics");
    std::vector<std::string> pictures, bytes;
    for (int i = 0; i < kind.pictures; ++i) {
      QImage img(8, 8, QImage::Format_RGB32);
      img.fill(QColor::fromHsv(i * 50, 200, 160 + n * 20));
      pictures.push_back((folder / "pics" / (std::to_string(i) + ".png")).string());
      ASSERT_TRUE(img.save(QString::fromStdString(pictures.back())));
      bytes.push_back(lftest::TempDir::read(pictures.back()));
    }
    const std::string entry = kind.make(pictures);
    ASSERT_FALSE(entry.empty());
    const std::string scene = (folder / "hall.lfd").string();
    {
      CBaseWorld maker;
      auto m = IModel::create_empty(&maker, "box01");
      m->set_main_mesh(IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(20.0f, 20.0f, 20.0f), nullptr));
      maker.model_scene.models.push_back(m);
      ASSERT_EQ(maker.save_project(scene, nullptr), 1);
    }

    // Two other editors applied the entry: one still runs, one was killed.
    const std::string root = kind.root();
    ASSERT_FALSE(root.empty());
    const auto apply_elsewhere = [&]() { kind.apply_elsewhere(entry); };
    const auto copies_of = [&](long pid) {
      std::set<long> pids;
      for (const auto& e : fs::directory_iterator(root)) pids.insert(std::strtol(e.path().filename().c_str(), nullptr, 10));
      return pids.count(pid) != 0;
    };
    const auto copy_folders = [&]() { return std::distance(fs::directory_iterator(root), fs::directory_iterator()); };
    lftest::ForkedChild running(apply_elsewhere);
    ASSERT_TRUE(running.work_done());
    {
      lftest::ForkedChild killed(apply_elsewhere);
      ASSERT_TRUE(killed.work_done());
      killed.kill();
      ASSERT_TRUE(copies_of(killed.pid()));
    }
    ASSERT_EQ(copy_folders(), 2);

    ASSERT_TRUE(start({scene}));
    EXPECT_EQ(copy_folders(), 1);
    EXPECT_TRUE(copies_of(running.pid()));

    kind.apply(entry);
    const std::vector<std::string> applied = kind.shown(*g_world);
    ASSERT_EQ(applied.size(), pictures.size());
    for (std::size_t i = 0; i < applied.size(); ++i) {
      EXPECT_EQ(applied[i].rfind(root, 0), 0u) << applied[i];
      EXPECT_EQ(lftest::TempDir::read(applied[i]), bytes[i]) << applied[i];
    }
    EXPECT_TRUE(copies_of(::getpid()));

    // Closing asks to save; the save keeps the pictures beside the scene,
    // and the editor's end takes its copies away.
    boxes.answers[kSaveQuestion] = Answer::Yes;
    EXPECT_TRUE(g_mainframe->close());
    EXPECT_EQ(boxes.count(kSaveQuestion), n);
    finish();
    EXPECT_FALSE(copies_of(::getpid()));
    for (const std::string& file : applied) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(copies_of(running.pid()));

    // The scene opens again with its own pictures; once the other editor
    // has ended too, its copies go at the next start.
    running.kill();
    ASSERT_TRUE(start({scene}));
    EXPECT_EQ(copy_folders(), 0);
    const std::vector<std::string> kept = kind.shown(*g_world);
    ASSERT_EQ(kept.size(), pictures.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(fs::path(kept[i]).parent_path(), folder / "hall_textures");
      EXPECT_EQ(lftest::TempDir::read(kept[i]), bytes[i]) << kept[i];
    }
    finish();
  }
}

}  // namespace
