#include "editor/shell/app/app.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/log/busywork.h"
#include "core/log/log.h"
#include "core/wnd/openpage.h"
#include "editor/shell/app/cmdline.h"
#include "editor/shell/app/idle.h"
#include "editor/shell/app/starttrace.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/viewswatch.h"
#include "editor/shell/recent/mrulist.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/world/world.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/presets/presetlib.h"
#include "outside/lf3d/matlib.h"
#include "outside/lfcom/cursorman.h"
#include "platform/clock/clock.h"
#include "platform/gfx/types.h"
#include "platform/process/process.h"
#include "platform/ui/picturefile.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texman.h"

CMainFrame* g_mainframe = nullptr;
CWorld* g_world = nullptr;
CLFApp theApp;

namespace {

CLFApp* g_current_app = nullptr;

constexpr char kOptionPrefix[] = "--lf-";

// Deletes a frame that never finished starting, without the close handling
// (there is nothing to save).
void destroy_frame(CMainFrame* frame) {
  DestroyPanelPages();
  delete frame;
}

// Calls `exposed` when the window is exposed, before the window handles
// it (and draws itself).
class CExposeWatch : public QObject {
 public:
  CExposeWatch(QWindow* window, std::function<void()> exposed) : m_window(window), m_exposed(std::move(exposed)) {
    window->installEventFilter(this);
  }
  ~CExposeWatch() override {
    if (m_window) m_window->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (obj == m_window && e->type() == QEvent::Expose) m_exposed();
    return false;
  }

 private:
  QPointer<QWindow> m_window;
  std::function<void()> m_exposed;
};

}  // namespace

CLFApp* AfxGetApp() { return g_current_app; }

CStudioOptions CStudioOptions::from_args(const std::vector<std::string>& args) {
  CStudioOptions o;
  for (const std::string& a : args) {
    if (a.rfind(kOptionPrefix, 0) != 0) continue;
    const std::string rest = a.substr(sizeof(kOptionPrefix) - 1);
    if (rest.rfind("screenshot=", 0) == 0)
      o.screenshot = rest.substr(11);
    else if (rest == "first-frame")
      o.quit_after_first_frame = true;
  }
  return o;
}

CLFApp::CLFApp() : m_previous(g_current_app) { g_current_app = this; }

CLFApp::~CLFApp() {
  if (g_current_app == this) g_current_app = m_previous;
}

QWidget* CLFApp::GetMainWnd() const { return g_mainframe; }

platform::registry::Profile CLFApp::GetProfile() const {
  return platform::registry::user_profile(m_registry_key, m_app_name);
}

void CLFApp::AddStartupNote(int level, const std::string& text) { m_notes.push_back({level, text}); }

void CLFApp::FlushStartupNotes() {
  if (!g_world || !g_world->core || !g_world->core->log) return;
  for (const Note& n : m_notes) g_world->core->log->add_log(static_cast<log_level>(n.level), n.text.c_str());
  m_notes.clear();
}

void CLFApp::StartOutsidePrograms(CLFApp& app) {
  // The video-memory probe: lfcore starts it and does not wait.
  const std::string probe = appinfo::get_install_path() + "gpuprobe.dll";
  if (!filefun::file_exist(probe)) app.AddStartupNote(log_warning, "Program not found: " + probe);
  invoke_gpuprobe_info_app();
  // The file-association program, at every start, not waited for.
  const std::string binder = appinfo::get_edit_time_path() + "typebinder";
  if (!platform::process::start_detached(binder, {}))
    app.AddStartupNote(log_warning, "Program not started: " + binder);
}

void CLFApp::StartOutsideProgramsAfterFirstFrame() {
  // Nothing on the screen needs them, and the probe starts a GL driver of
  // its own that would compete with the editor's first frame for the
  // processor. A frame closed before then starts neither, nor does a batch
  // run: both programs write into the user's settings.
  if (!g_mainframe || m_outside_started || m_options.is_batch()) return;
  QTimer::singleShot(0, g_mainframe, [this]() {
    if (m_outside_started) return;
    m_outside_started = true;
    StartOutsidePrograms(*this);
    FlushStartupNotes();
  });
}

bool CLFApp::InitInstance(const std::vector<std::string>& args) {
  m_options = CStudioOptions::from_args(args);
  m_exit_code = 0;
  m_notes.clear();
  m_first_frame_done = false;
  m_outside_started = false;

  // 1. As every program of ours: the toolkit's own texts (the buttons of
  // the boxes, the file dialogs) in the desktop's language, the name that
  // titles every message box of the editor that has none of its own, and
  // fields that take no typing looking so (the save-as path, read-outs).
  platform::ui::set_up_program(QString::fromStdString(m_app_name));
  // 2 and 4, the video-memory probe and the file-association program, start
  // once the first frame is drawn (StartOutsideProgramsAfterFirstFrame).
  // 3. The profile key.
  SetRegistryKey("Lumenfield-1.0");
  // What editors no longer running left in the temporary folder (a killed
  // build's staging, copies of applied library entries and presets); what
  // editors still running hold is theirs.
  appinfo::remove_abandoned_lfd_temp_paths();
  matlib::remove_abandoned_applied_copies();
  CPresetLibrary::remove_abandoned_applied_copies();
  // 5. Random seed and the cursors of the tools.
  std::srand(platform::clock::tick_count());
  gCursorMan.load_all_cursors();

  start_trace("cursors");
  // 6. The main frame, maximised.
  auto* frame = new CMainFrame();
  if (!frame->LoadFrame()) {
    destroy_frame(frame);
    m_exit_code = 1;
    return false;
  }
  start_trace("frame loaded");
  // Without a window manager "maximised" means nothing: the frame then
  // takes the screen's available area itself.
  if (QScreen* screen = QGuiApplication::primaryScreen()) frame->setGeometry(screen->availableGeometry());
  frame->showMaximized();
  frame->repaint();

  start_trace("frame shown");
  // 7. The world.
  g_world = new CWorld();

  start_trace("world");
  // 8. The device on the frame: D24S8, a back buffer of the desktop's size.
  auto* device = new CDevice(g_world->core);
  if (!device->create_windowed_device(frame, gfx::FMT_D24S8, -1, -1)) {
    delete device;
    using platform::ui::Answer;
    const Answer a = platform::ui::message_box("你希望查看这个错误的详细情况，以及如何解决的帮助吗?", "LFD-Studio",
                                               platform::ui::Buttons::YesNo, platform::ui::Icon::Question, frame);
    // A page that cannot be shown is said before the editor ends.
    if (a == Answer::Yes) open_page_for_user(filefun::get_module_path() + "SysDataR/sysrequire/content.htm", frame, "LFD-Studio");
    delete g_world;
    g_world = nullptr;
    destroy_frame(frame);
    m_exit_code = 1;
    return false;
  }

  start_trace("device");
  // 9. The world takes the device for good.
  g_world->started = 1;
  g_world->init_3d_envment(device);

  start_trace("world environment");
  // 10. Layout viewport 3 in the single view, the active view.
  if (CChildView* view = frame->GetSingleView()) {
    CVport* vp = g_world->layout.get(3);
    view->set_view(vp);
    vp->set_wnd(view);
    g_world->shown_views.push_back(vp);
    g_world->set_active_view(vp);
  }

  // 11. Every part of the frame gets the world; the log now reaches the log bar.
  frame->SetWorld(g_world);
  FlushStartupNotes();
  frame->update();
  g_world->update_all_views();

  start_trace("world on the frame");
  // 12. The main menu with its icons.
  QMenuBar* menu = frame->BuildMainMenu();
  frame->setMenuBar(menu);
  // Shown at once: the frame's layout must not pass through a state without
  // menu, which would resize (and so redraw) the views twice.
  menu->show();

  start_trace("main menu");
  // 13. The recent scenes; a batch run does not add its scene to them.
  g_mru_list.set_read_only(m_options.is_batch());
  LoadMruList();

  start_trace("recent list");
  // 14. The command line (may open a scene). The scene's pictures are
  // decoded once the first frame is on the screen (LoadDeferredTextures):
  // until then its models draw untextured. Only this open waits; whatever
  // comes later loads its textures at once.
  CTexFileMan* tex_man = g_world->core ? g_world->core->tex_man : nullptr;
  if (tex_man) tex_man->set_defer_loading(true);
  {
    // A large scene takes a while to open and to draw: once it has taken
    // about a second the splash comes (with the busy cursor and the status
    // bar's progress), instead of a window that stays dark meanwhile. The
    // busy cursor stays until the views show the scene: its first frame
    // drawn and then its pictures in it.
    CBusyWork work;
    if (!m_options.is_batch()) work.when_shown([this]() { ShowSplashNow(); });
    CMyCmdLineInfo info;
    bool named_scene = false;
    info.open_scene = [open = info.open_scene, &named_scene](const std::string& path) {
      named_scene = true;
      open(path);
    };
    info.ParseCommandLine(args);
    if (tex_man) tex_man->set_defer_loading(false);

    start_trace("command line");
    // 15. Command panel on the model page, default tool, refresh, views, focus.
    RefreshViewsAndFocus();

    start_trace("views refreshed");
    // 16. The splash window comes once the first frame is drawn (ShowSplash):
    // made and painted before, it only delays that frame.
    m_idle = std::make_unique<CIdleDriver>([this](long count) { return OnIdle(count); });
    // The scene named on the command line is drawn within this work (the
    // user's input waiting for its end, as for any command); a batch run,
    // or a start without a scene, has its first frame waited for by the
    // event loop.
    if (named_scene && !m_options.is_batch() && g_world) {
      WaitForViewsDrawn(CMainFrame::kViewsDrawnLimitMs);
      if (AreViewsDrawn()) {
        OnFirstFrame(true);
        return true;
      }
    }
  }
  WatchFirstFrame();
  return true;
}

bool CLFApp::OnIdle(long count) {
  if (g_world && g_world->need_idle_update()) {
    BaseOnIdle(count);
    return true;
  }
  return BaseOnIdle(count);
}

bool CLFApp::BaseOnIdle(long) { return false; }

int CLFApp::ExitInstance() {
  // A watch still waiting must not act on the next application object.
  delete m_watch.data();
  if (m_splash) {
    delete m_splash.data();
    m_splash = nullptr;
  }
  if (g_mainframe) {
    CMainFrame* frame = g_mainframe;
    frame->CloseDown();
    delete frame;
  }
  // No scene is open any more, and a saved one keeps the applied entries'
  // and presets' textures beside it: this editor's copies of them go.
  matlib::remove_applied_copies();
  CPresetLibrary::remove_applied_copies();
  // Nothing of this editor's working folder is used any more.
  appinfo::remove_lfd_temp_path();
  m_idle.reset();
  g_mru_list.set_read_only(false);
  return m_exit_code;
}

void CLFApp::OnAppAbout() {
  CDlgLogo about(g_mainframe);
  about.exec();
}

// ---------------------------------------------------------------- first frame

namespace {

// Calls done(true) once every shown view has been drawn on the screen
// (views drawn there already when the watch starts are drawn once more
// first), done(false) when that has not happened within a minute.
QObject* when_views_drawn(std::function<void(bool)> done) {
  if (AreViewsDrawn()) {
    g_world->update_all_views();
    done(true);
    return nullptr;
  }
  return WhenViewsDrawn(std::move(done), 60000);
}

}  // namespace

void CLFApp::WatchFirstFrame() {
  m_watch = when_views_drawn([this](bool ok) { OnFirstFrame(ok); });
}

void CLFApp::OnFirstFrame(bool ok) {
  start_trace("first frame drawn");
  // Ending at the first frame needs no pictures.
  const bool quit_now = ok && m_options.quit_after_first_frame && m_options.screenshot.empty();
  // A splash that came while the scene opened stays its time over the
  // drawn frame.
  if (!quit_now && m_splash && m_splash->isVisible()) m_splash->StartCloseTimer(3000);
  if (!quit_now) ShowSplash();
  if (!quit_now) LoadDeferredTextures();
  if (!quit_now) StartOutsideProgramsAfterFirstFrame();
  if (m_options.screenshot.empty() && !m_options.quit_after_first_frame) return;
  if (!ok) {
    m_exit_code = 2;
    QApplication::exit(m_exit_code);
    return;
  }
  OnFirstFrameDrawn();
}

void CLFApp::ShowSplash() {
  if (m_splash || !g_mainframe) return;
  // Over the frame for 3 seconds.
  CMainFrame* frame = g_mainframe;
  auto* splash = new CDlgLogo(frame);
  const QRect f = frame->geometry();
  splash->move(f.center() - QPoint(splash->width() / 2, splash->height() / 2));
  splash->show();
  splash->repaint();
  splash->StartCloseTimer(3000);
  m_splash = splash;
}

void CLFApp::ShowSplashNow() {
  ShowSplash();
  if (!m_splash) return;
  // The work that brought it holds the thread: the splash is waited for
  // until the window system has put it on the screen (two seconds at most),
  // the user's input left for later, so that it shows while the work goes
  // on. Only start-up does this, while the world in the frame is still
  // empty.
  QWindow* window = m_splash->windowHandle();
  if (!window || window->isExposed()) return;
  CBusyWork::WaitsAreWork waiting;
  QEventLoop loop;
  QTimer::singleShot(2000, &loop, &QEventLoop::quit);
  // The loop ends once the splash has handled its exposure (drawn itself).
  CExposeWatch watch(window, [&loop]() { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CLFApp::LoadDeferredTextures() {
  CTexFileMan* man = g_world && g_world->core ? g_world->core->tex_man : nullptr;
  if (!man) return;
  const bool waiting = man->deferred_count() > 0;
  man->load_deferred_tex_files();
  if (waiting) g_world->update_all_views();
}

void CLFApp::OnFirstFrameDrawn() {
  if (m_first_frame_done) return;
  m_first_frame_done = true;
  if (m_options.screenshot.empty()) {
    if (m_options.quit_after_first_frame) QApplication::exit(m_exit_code);
    return;
  }
  // The picture shows the frame with all four views, unhidden by the
  // splash. The layout changes once the exposure being handled is done.
  QTimer::singleShot(0, g_mainframe, [this]() { TakeScreenshot(); });
}

void CLFApp::TakeScreenshot() {
  if (m_splash) m_splash->hide();
  if (g_mainframe) g_mainframe->SetViewLayout(1);
  m_watch = when_views_drawn([this](bool ok) {
    if (ok) {
      g_world->update_all_views();
      QGuiApplication::sync();
      QScreen* screen = g_mainframe->screen();
      const QPixmap shot = screen ? screen->grabWindow(g_mainframe->winId()) : QPixmap();
      // Written beside the file and renamed over it when whole; a picture
      // that cannot be written is said on the standard error, with the
      // system's reason (the run was started from a command line).
      std::string why = "the window could not be taken";
      ok = !shot.isNull() && platform::ui::write_png_replacing(shot.toImage(), m_options.screenshot, &why);
      if (!ok) std::fprintf(stderr, "LFD-Studio: screenshot not written: %s: %s\n", m_options.screenshot.c_str(),
                            why.c_str());
    }
    m_exit_code = ok ? 0 : 2;
    QApplication::exit(m_exit_code);
  });
}
