// LFD-Player: shows a scene the way the editor draws it, in a window set up
// by the scene's run configuration (title, size or full screen, first
// camera), moved with the mouse and walked with the walk keys, and carries
// out the scene's events (clicks, the pointer on panels and models,
// distance triggers, the start-up event) through lf3d's run time, as the
// editor's preview does; Esc ends it. Before that it shows the scene's
// start-up window when the scene asks for one.
//
//   LFD-Player.exe [scene] [--lf-screenshot=<png>] [--lf-first-frame]
//
// A relative scene path is taken from the working folder; without a scene it
// opens ../DATA/demo.lfd beside its own folder (the layout of a stand-alone
// build). The view shows the scene as a viewer sees it: textured, under its
// sky, inside its interface page, without the editor's aids. The options
// are the editor's: write a picture of the window once it is drawn (with
// every texture built) and end (0; 2 when it cannot be written, said on
// stderr), or end as soon as it is drawn; under either the start-up window
// is not shown, and a message that would wait for an answer goes to stderr
// and ends the player with 1.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "core/log/log.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/runtime.h"
#include "outside/lf3d/startupwnd.h"
#include "outside/lf3d/vport.h"
#include "outside/lfcom/commonworld.h"
#include "outside/lfcom/dlgrun.h"
#include "outside/lfcom/inputproc.h"
#include "platform/clock/clock.h"
#include "platform/gfx/device.h"
#include "platform/gfx/sanitizer_options.h"
#include "platform/gfx/types.h"
#include "platform/ui/picturefile.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rwnd/mousetool.h"
#include "render/rwnd/rwnd.h"
#include "render/texture/texman.h"

namespace {

struct Options {
  std::string scene;
  std::string screenshot;
  bool first_frame = false;
};

Options parse(const std::vector<std::string>& args) {
  Options o;
  for (const std::string& a : args) {
    if (a.rfind("--lf-screenshot=", 0) == 0)
      o.screenshot = a.substr(16);
    else if (a == "--lf-first-frame")
      o.first_frame = true;
    else if (a.rfind("--lf-", 0) != 0 && o.scene.empty())
      o.scene = a;
  }
  return o;
}

// Waits (on the event loop) until the view's window is on the screen, then
// draws it once more and calls done(true); done(false) after a minute.
void when_drawn(CRenderWindow* view, CBaseWorld* world, std::function<void(bool)> done) {
  auto* timer = new QTimer(view);
  const std::uint64_t start = platform::clock::now_ms();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, view, [=]() {
    QWindow* w = view->get_present_window();
    const bool ready = w && w->isExposed() && view->get_view() && view->get_view()->is_window_valid();
    if (!ready && platform::clock::now_ms() - start < 60000) return;
    timer->stop();
    timer->deleteLater();
    if (ready) world->update_all_views();
    done(ready);
  });
  timer->start();
}

// The window shows nothing but the view, so its picture is the frame the
// view drew last, read back from the device. Grabbing it from the screen
// instead races the display server, which may not have shown the frame yet.
// The picture is written beside the file and renamed over it when whole, so
// a picture that is there stays as it was when the new one cannot be
// written; why not is said on the standard error (the run was started from
// a command line).
bool save_frame(CVport* vp, const std::string& path) {
  gfx::Device* dev = vp->get_dev();
  const gfx::Viewport& r = vp->get_rect();
  std::vector<std::uint32_t> px;
  std::string why = "the window could not be read back";
  bool ok = dev && r.width != 0 && r.height != 0 &&
            dev->read_back_buffer(gfx::Rect{long(r.x), long(r.y), long(r.x + r.width), long(r.y + r.height)}, px) ==
                gfx::OK;
  if (ok) {
    QImage img(int(r.width), int(r.height), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
      std::memcpy(img.scanLine(y), px.data() + std::size_t(y) * r.width, r.width * sizeof(std::uint32_t));
    const int scale = vp->get_aa_scale() < 1 ? 1 : vp->get_aa_scale();
    if (scale > 1)
      img = img.scaled(img.width() / scale, img.height() / scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ok = platform::ui::write_png_replacing(img, path, &why);
  }
  if (!ok) {
    std::fprintf(stderr, "LFD-Player: screenshot not written: %s: %s\n", path.c_str(), why.c_str());
    std::fflush(stderr);
  }
  return ok;
}

// The player's keys, as its start-up text tells a viewer: Esc closes the
// window (and so ends the player), the walk keys walk. The player has no idle
// loop of its own: while a walk key is held a frame timer moves and draws
// the view, and stops once none is held. Keys reach the window whichever of
// its widgets (or its native GL window, which hands them on) gets them.
class CPlayerKeys : public QObject {
 public:
  CPlayerKeys(CBaseWorld* world, CRenderWindow* window) : m_world(world), m_window(window), m_proc(world, window) {
    m_world->set_input_processor(&m_proc);
    m_frames.setInterval(15);
    QObject::connect(&m_frames, &QTimer::timeout, [this]() {
      if (!m_world->need_idle_update()) m_frames.stop();
    });
    qApp->installEventFilter(this);
  }
  ~CPlayerKeys() override {
    qApp->removeEventFilter(this);
    m_proc.release_all();
    if (m_world->get_input_processor() == &m_proc) m_world->set_input_processor(nullptr);
  }
  CPlayerKeys(const CPlayerKeys&) = delete;
  CPlayerKeys& operator=(const CPlayerKeys&) = delete;

  bool eventFilter(QObject* obj, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == QEvent::WindowDeactivate && obj == m_window) m_proc.release_all();
    if ((t != QEvent::KeyPress && t != QEvent::KeyRelease) || !obj->isWidgetType() ||
        static_cast<QWidget*>(obj)->window() != m_window)
      return false;
    if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      m_window->close();
      return true;
    }
    if (!remaped_pretranslate_msg(m_world, e)) return false;
    if (t == QEvent::KeyPress && !m_frames.isActive() && m_world->need_idle_update()) m_frames.start();
    return true;
  }

 private:
  CBaseWorld* m_world;
  CRenderWindow* m_window;
  CRunInputProcessor m_proc;
  QTimer m_frames;
};

// A line of what the player could not do or read, for whoever started it.
void say_on_stderr(const std::string& text) {
  std::fprintf(stderr, "LFD-Player: %s\n", text.c_str());
  std::fflush(stderr);
}

// With nobody to answer (a picture run), a message box would wait forever:
// its text goes to stderr instead and the player ends with 1 at once.
[[noreturn]] platform::ui::Answer report_and_end(const platform::ui::MessageBoxRequest& r) {
  const std::string caption = r.caption.empty() ? "LFD-Player" : r.caption;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), r.text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

// Under the leak checker (sanitizer builds): Qt's D-Bus integration and
// Mesa's GL driver keep small allocations for the life of the process; they
// are not ours to free. The blocks those keep hanging off them are reported
// on their own, and their stacks stop at a wrong frame (the libraries keep
// no frame pointers), so no library name matches them: they are known by
// calloc, which this program's code never calls.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libGLX_mesa.so\n"
         "leak:libLLVM\n"
         "leak:__interceptor_calloc\n";
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Its name titles the player's message boxes.
  platform::ui::set_up_program(QStringLiteral("LFD-Player"));
  std::vector<std::string> args;
  for (const QString& a : QCoreApplication::arguments().mid(1)) args.push_back(a.toStdString());
  Options opt = parse(args);
  const bool unattended = !opt.screenshot.empty() || opt.first_frame;
  if (unattended) platform::ui::set_message_box_handler(report_and_end);
  if (opt.scene.empty()) {
    opt.scene = QCoreApplication::applicationDirPath().toStdString() + "/../DATA/demo.lfd";
  } else {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(opt.scene, ec);
    if (!ec) opt.scene = abs.string();
  }

  auto world = std::make_unique<CCommonWorld>();
  // The scene's pictures wait for the device (made once the run
  // configuration has sized the window) and are built before the first frame.
  CTexFileMan* textures = world->core ? world->core->tex_man : nullptr;
  if (textures) textures->set_defer_loading(true);
  // The player has no info bar: a file the scene names that it cannot read
  // is said on standard error, in the line the editor's info bar shows.
  world->set_report_sink(say_on_stderr);
  const std::uint64_t boxes_before = platform::ui::boxes_shown();
  if (!world->open_project(opt.scene)) {
    // The scene file's reader says in a box of its own why a file is no
    // scene; the player's box says why only when nothing was said yet: one
    // failure, one box.
    if (platform::ui::boxes_shown() == boxes_before) {
      const std::string why = world->core && world->core->log ? world->core->log->get_last_log_msg() : "";
      platform::ui::message_box(why.empty() ? "场景文件打开失败: " + opt.scene : why, "LFD-Player",
                                platform::ui::Buttons::Ok, platform::ui::Icon::Error);
    }
    return 1;
  }
  const CRunCfg cfg = world->run_cfg;

  const CStartupInfo startup = world->get_startup_info();
  if (!unattended && startup.show && !show_startup_window(startup, {}, nullptr)) return 0;

  auto* window = new CRenderWindow();
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(platform::ui::plain_title(QString::fromStdString(cfg.get_wnd_title())));
  window->resize(cfg.width, cfg.height);

  auto* device = new CDevice(world->core);
  if (!device->create_windowed_device(window, gfx::FMT_D24S8, -1, -1)) {
    delete device;
    delete window;
    platform::ui::message_box("无法创建三维设备!", "LFD-Player", platform::ui::Buttons::Ok, platform::ui::Icon::Error);
    return 1;
  }
  world->started = 1;
  world->init_3d_envment(device);
  if (textures) textures->load_deferred_tex_files();
  world->set_world_state(WS_RUN);

  CVport* vp = world->layout.get(3);
  vp->set_editing_aids(0);
  window->set_view(vp);
  vp->set_wnd(window);
  world->shown_views.push_back(vp);
  world->set_active_view(vp);
  // The run of the scene: the run's mouse tool, the initial camera, the
  // start-up event and, from here on, the scene's events.
  auto run = std::make_unique<CRunTime>(world.get(), vp);
  // The player has no info bar: what the run could not do (an address it
  // refused, a sound that cannot play) goes to standard error, the same
  // line the editor's preview shows.
  run->set_report_sink(say_on_stderr);
  world->create_proper_mt_from_active_view();
  run->start();
  CBaseWorld* w = world.get();
  window->set_mt_provider([w]() { return w->get_mt(); });
  window->set_repaint_hook([w](int) { w->update_all_views(); });

  auto keys = std::make_unique<CPlayerKeys>(w, window);
  if (cfg.full_screen)
    window->showFullScreen();
  else
    window->show();
  // The keyboard comes to the player's window, with or without a window
  // manager to give it.
  window->setFocus(Qt::ActiveWindowFocusReason);
  window->activateWindow();

  int code = 0;
  if (unattended) {
    when_drawn(window, w, [&](bool ok) {
      if (ok && !opt.screenshot.empty()) ok = save_frame(vp, opt.screenshot);
      code = ok ? 0 : 2;
      QApplication::exit(code);
    });
  }
  const int loop = app.exec();
  if (!unattended) code = loop;

  // The view forgets its window before either goes.
  keys.reset();
  world->clear_mt();
  run.reset();
  vp->set_wnd(nullptr);
  window->set_view(nullptr);
  world->shown_views.clear();
  delete window;
  world.reset();
  return code;
}
