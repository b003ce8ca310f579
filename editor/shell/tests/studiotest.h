// Helpers shared by the editor's GUI tests.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QEventLoop>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/file/filefun.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/tests/demoscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/reportlist.h"
#include "platform/gfx/device.h"
#include "platform/process/process.h"
#include "render/device/device.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace studiotest {

// Runs the event loop the way the program does (waiting for events, so the
// idle passes run) until pred() holds or timeout_ms passes (a safety net,
// as for lftest::wait_until). A 10 ms timer keeps every wait short.
inline bool spin_until(const std::function<bool()>& pred, int timeout_ms = lftest::kStateWaitMs) {
  QTimer tick;
  tick.start(10);
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The view drawn now by the editor's world, pixel by pixel (0xAARRGGBB, rows
// top first, the view's width); empty without a device.
inline std::vector<std::uint32_t> view_picture(CBaseWorld* world, CVport* vp) {
  std::vector<std::uint32_t> px;
  if (!world || !vp || !world->device || !world->device->get_dev()) return px;
  world->update_single_view(vp);
  const gfx::Viewport& r = vp->get_rect();
  world->device->get_dev()->read_back_buffer(gfx::Rect{0, 0, static_cast<long>(r.width), static_cast<long>(r.height)},
                                             px);
  return px;
}

// Runs fn on the modal dialog of type D once it shows.
using lftest::when_modal;

// The editor run as a user starts it, kept inside the test's folder: the data
// home (where the file-type helper and the libraries write) lies there, and
// no outside program opens anything (`opened` lists what the editor asked
// to open). After the test the editor is closed and the environment is as
// it was.
// Waits until the window of `w` has the X keyboard focus, so that keys typed
// on the keyboard go to it, asking for it meanwhile.
inline bool has_keyboard(QWidget* w) {
  return lftest::wait_until([w]() {
    if (lftest::focus_window().id == w->window()->winId()) return true;
    w->window()->activateWindow();
    return false;
  });
}

// Notes a key anywhere in the program: its press (as a key or as the
// shortcut check that may take it before any widget sees it) and its
// release.
struct KeySeen : QObject {
  explicit KeySeen(int key) : key(key) { QCoreApplication::instance()->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t == QEvent::KeyPress || t == QEvent::ShortcutOverride || t == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(e)->key() == key)
      (t == QEvent::KeyRelease ? released : pressed) = true;
    return false;
  }
  int key;
  bool pressed = false, released = false;
};

// A key typed on the display's keyboard (the X key symbol; qt_key the key
// the program gets, as Qt names it): pressed, and let go once the program
// saw the press, as a hand lets it go.
inline void type_key(unsigned long keysym, int qt_key) {
  KeySeen key(qt_key);
  {
    lftest::HeldKey held(keysym);
    ASSERT_TRUE(spin_until([&]() { return key.pressed; }, 30000)) << "the press did not come";
  }
  ASSERT_TRUE(spin_until([&]() { return key.released; }, 30000)) << "the release did not come";
}

// A box model of the world with those half sides, centred at `at`, for the
// scenes the tests save and open.
inline void add_box(CBaseWorld& w, const char* name, const VEC& half, const VEC& at) {
  auto m = IModel::create_empty(&w, name);
  m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(half.x, half.y, half.z), nullptr));
  m->set_wts(MAT::get_pan_matrix(at.x, at.y, at.z));
  w.model_scene.models.push_back(m);
}

// A copy of the installed demo in `folder`, made as a user's own scene
// would be; the scene's path.
using demoscene::copy_of_demo;

// Saves a scene of one model "box01" (its box 20 wide, deep and high,
// standing on the ground) as the file path; the path, "" when it could not
// be written.
inline std::string save_box_scene(const std::string& path) {
  CBaseWorld w;
  auto m = IModel::create_empty(&w, "box01");
  m->set_box(CBox(VEC(-10.0f, 0.0f, -10.0f), VEC(10.0f, 20.0f, 10.0f)));
  w.model_scene.models.push_back(m);
  return w.save_project(path, nullptr) == 1 ? path : std::string();
}

class EditorTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    had_data_home_ = std::getenv("XDG_DATA_HOME") != nullptr;
    if (had_data_home_) old_data_home_ = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    previous_open_ = platform::process::set_open_handler([this](const std::string& p) {
      opened.push_back(p);
      return true;
    });
  }
  void TearDown() override {
    finish();
    platform::process::set_open_handler(previous_open_);
    if (had_data_home_)
      setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  // Starts the editor with its command-line arguments.
  bool start(const std::vector<std::string>& args = {}) {
    app = std::make_unique<CLFApp>();
    return app->InitInstance(args);
  }
  // Closes the editor, if it runs, as its exit does.
  void finish() {
    if (!app) return;
    app->ExitInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
  }

  // The splash window comes once the first frame is drawn: null when it
  // did not come.
  CDlgLogo* wait_for_splash() {
    lftest::wait_until([&]() { return app->GetSplash() != nullptr; });
    return app->GetSplash();
  }
  // Tests that click or type into the frame put the splash away first.
  void hide_splash() {
    CDlgLogo* splash = wait_for_splash();
    ASSERT_NE(splash, nullptr);
    splash->hide();
  }

  // Other test programs may share the display and take the focus: the
  // frame is raised and activated until the widget has the focus.
  static bool focus(QWidget* w) {
    return lftest::wait_until([&]() {
      if (QApplication::focusWidget() == w) return true;
      w->window()->raise();
      w->window()->activateWindow();
      w->setFocus();
      return false;
    });
  }

  // Types a key into a 3D view as the window system delivers it: into the
  // view's native window, the view focused first.
  static void press_in_view(CChildView* view, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_TRUE(focus(view));
    QTest::keyClick(view->get_present_window(), key, mods);
  }
  // A click on a row of a report list (the model list, ...), as the user
  // picks an entry.
  static void click_row(CReportList* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    ASSERT_TRUE(index.isValid()) << row;
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
  }

  // The active view looks through the placed camera `name`, chosen from the
  // view menu's fixed cameras as a user chooses it.
  static void look_through(const std::string& name) {
    QMenu* fixed = nullptr;
    for (QAction* a : g_mainframe->GetMainMenuPopup(4)->actions())
      if (a->menu() && a->text() == QStringLiteral("定点相机")) fixed = a->menu();
    ASSERT_NE(fixed, nullptr);
    fixed->popup(QPoint(0, 0));
    ASSERT_TRUE(lftest::wait_until([fixed]() { return fixed->isVisible(); }));
    QAction* camera = nullptr;
    for (QAction* a : fixed->actions())
      if (a->text().toStdString() == name) camera = a;
    fixed->close();
    ASSERT_NE(camera, nullptr) << name;
    camera->trigger();
    CVport* vp = g_world->get_active_view();
    ASSERT_NE(vp, nullptr);
    ASSERT_NE(vp->get_def_cam_obj(), nullptr);
    ASSERT_EQ(vp->get_def_cam_obj()->get_name(), name);
  }

  std::unique_ptr<CLFApp> app;
  std::vector<std::string> opened;

 private:
  bool had_data_home_ = false;
  std::string old_data_home_;
  platform::process::OpenHandler previous_open_;
};

}  // namespace studiotest
