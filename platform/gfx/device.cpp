/*
 * Sets up an OpenGL 2.1 compatibility context behind a fixed-function drawing device and keeps
 * that device's state. System::create() probes the implementation once and keeps the context it
 * probed with; create_device() takes that context, or makes another, builds an offscreen
 * framebuffer and applies the default states. Setters write a shadow copy first, then either call
 * GL at once or leave dirty bits for drawing to pick up. When the context cannot be made current,
 * the state is marked stale and make_current() replays it later. reset() rebuilds the framebuffer,
 * and a failure there leaves the device lost until a later reset succeeds.
 */
#include "platform/gfx/device.h"

#include <QGuiApplication>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSurfaceFormat>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/d3dxmesh.h"
#include "platform/gfx/devimpl.h"
#include "platform/gfx/states.h"

namespace gfx {

// ------------------------------------------------------------ test seams
namespace {

// Guards both the hook and the mode override below.
std::mutex g_seam_mutex;
FaultHook g_fault_hook;
std::optional<DisplayMode> g_mode_override;

// Copies the hook under the lock and calls it outside, so a hook may itself call set_fault_hook()
// without a deadlock. Only failures come through: any other result of the hook is turned into OK,
// so callers can go on with their normal work.
long ask_fault(const FaultQuery& q) {
  FaultHook hook;
  {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    hook = g_fault_hook;
  }
  if (!hook) return OK;
  const long r = hook(q);
  return failed(r) ? r : OK;
}

// A console application also has an instance, so the cast checks that it really is a graphical one
// before the threads are compared. With no application at all the answer is false.
bool on_gui_thread() {
  auto* app = QGuiApplication::instance();
  return app && qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace

// Hands back the hook that was set before, so a caller can put it back when done. An empty hook
// turns fault injection off.
FaultHook set_fault_hook(FaultHook hook) {
  std::lock_guard<std::mutex> lock(g_seam_mutex);
  FaultHook old = std::move(g_fault_hook);
  g_fault_hook = std::move(hook);
  return old;
}

// An empty optional returns to the real screen's mode.
void set_display_mode_override(std::optional<DisplayMode> mode) {
  std::lock_guard<std::mutex> lock(g_seam_mutex);
  g_mode_override = mode;
}

// Asks for no depth, stencil or samples, since drawing goes to the framebuffer object of
// build_target(), which brings its own. Swap interval 0 asks that a swap not wait for the
// display's refresh.
QSurfaceFormat context_format() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setVersion(2, 1);
  f.setRedBufferSize(8);
  f.setGreenBufferSize(8);
  f.setBlueBufferSize(8);
  f.setAlphaBufferSize(8);
  f.setDepthBufferSize(0);
  f.setStencilBufferSize(0);
  f.setSamples(0);
  f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  f.setSwapInterval(0);
  return f;
}

BaseTexture::~BaseTexture() = default;

// Lists use their vertices once, strips and fans share them: 4 triangles need 12 vertices as a
// list but 6 as a strip or fan, and 4 lines need 8 as a list but 5 as a strip. Zero primitives
// give 0 rather than the 1 or 2 leading vertices, and an unknown type also gives 0.
std::uint32_t vertex_count(PrimitiveType type, std::uint32_t n) {
  switch (type) {
    case PT_POINTLIST: return n;
    case PT_LINELIST: return n * 2;
    case PT_LINESTRIP: return n ? n + 1 : 0;
    case PT_TRIANGLELIST: return n * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: return n ? n + 2 : 0;
  }
  return 0;
}

// ------------------------------------------------------------ formats
namespace {

// One row ties a surface format to the renderbuffer storage that stands for it. The 16-bit formats
// are kept with 8 bits per channel, so they lose no precision but also take more memory than their
// names suggest.
struct ColorFormatGL {
  Format format;
  GLenum internal;
};
// Back-buffer formats: an X format is stored without alpha, so destination
// alpha reads as opaque the way it does on such a surface.
const ColorFormatGL kColorFormats[] = {
    {FMT_X8R8G8B8, GL_RGB8},   {FMT_A8R8G8B8, GL_RGBA8},   {FMT_R5G6B5, GL_RGB8},
    {FMT_X1R5G5B5, GL_RGB8},   {FMT_A1R5G5B5, GL_RGBA8},   {FMT_X4R4G4B4, GL_RGB8},
    {FMT_A4R4G4B4, GL_RGBA8},
};

struct DepthFormatGL {
  Format format;
  GLenum internal;
};
// Both 16-bit depth formats share one storage. Only the first row has stencil bits in its storage;
// build_target() attaches a stencil buffer when format_info() reports stencil bits, so the two
// must agree.
const DepthFormatGL kDepthFormats[] = {
    {FMT_D24S8, GL_DEPTH24_STENCIL8}, {FMT_D16, GL_DEPTH_COMPONENT16},
    {FMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16}, {FMT_D24X8, GL_DEPTH_COMPONENT24},
    {FMT_D32, GL_DEPTH_COMPONENT32},
};

// The result 0 means the format cannot be a back buffer. The parameter checks rely on that, so a
// new format becomes accepted as soon as it has a row in the table.
GLenum color_internal(Format f) {
  for (const auto& e : kColorFormats)
    if (e.format == f) return e.internal;
  return 0;
}
// As with colours, 0 means not supported and doubles as the test for it.
GLenum depth_internal(Format f) {
  for (const auto& e : kDepthFormats)
    if (e.format == f) return e.internal;
  return 0;
}

// An 8-bit desktop reports a palette format that has no row in kColorFormats, so a device that
// leaves its back-buffer format to the desktop is refused there with ERR_NOTAVAILABLE.
Format desktop_format(int depth) {
  switch (depth) {
    case 8: return FMT_P8;
    case 15: return FMT_X1R5G5B5;
    case 16: return FMT_R5G6B5;
    default: return FMT_X8R8G8B8;  // X11 depth 24 is 32 bits per pixel
  }
}

// The override is looked at first, so with one set no screen is needed. Without it, a missing
// primary screen is ERR_NOTAVAILABLE and the mode is left as it was.
long desktop_mode(DisplayMode& mode) {
  {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    if (g_mode_override) {
      mode = *g_mode_override;
      return OK;
    }
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return ERR_NOTAVAILABLE;
  // Qt gives the size in device-independent units; the ratio turns it into real pixels, so
  // 1280x720 at a ratio of 2 is reported as 2560x1440.
  const QSize size = screen->size() * screen->devicePixelRatio();
  mode.width = std::uint32_t(size.width());
  mode.height = std::uint32_t(size.height());
  // Rounded, not cut: 59.94 Hz is reported as 60.
  mode.refresh_rate = std::uint32_t(std::lround(screen->refreshRate()));
  mode.format = desktop_format(screen->depth());
  return OK;
}

// Keeps what the toolkit says on this thread while it lives (its warnings
// name why no context can be made: no GL on the display, no matching
// visual...), and passes everything on as before.
class ToolkitWords {
 public:
  // The object publishes itself before the handler goes in, so the handler finds it from its first
  // message on.
  ToolkitWords() : thread_(QThread::currentThread()) {
    self_.store(this);
    previous_ = qInstallMessageHandler(&ToolkitWords::handle);
  }
  // The earlier handler goes back in before the pointer is cleared, the reverse of the
  // constructor's order. Objects of this class must therefore end before anyone else swaps the
  // handler, or that swap would be undone here.
  ~ToolkitWords() {
    qInstallMessageHandler(previous_);
    self_.store(nullptr);
  }
  ToolkitWords(const ToolkitWords&) = delete;
  ToolkitWords& operator=(const ToolkitWords&) = delete;

  // What it said, one line each; "" when nothing.
  std::string text() const {
    std::string out;
    for (const std::string& l : lines_) out += (out.empty() ? "" : "\n") + l;
    return out;
  }

 private:
  // Qt may call this from any thread that logs. Only messages of the owner's thread are stored,
  // which is why lines_ needs no lock. Debug and info messages are passed on but not kept, since
  // they would hide the warning that explains a failure.
  static void handle(QtMsgType type, const QMessageLogContext& where, const QString& message) {
    ToolkitWords* self = self_.load();
    if (!self) return;
    if (type != QtDebugMsg && type != QtInfoMsg && QThread::currentThread() == self->thread_)
      self->lines_.push_back(message.toStdString());
    if (self->previous_) self->previous_(type, where, message);
  }

  // A Qt message handler is a plain function without a user argument, so it reaches the object
  // through this pointer. That allows one living object at a time; a second would take the first
  // one's place.
  static inline std::atomic<ToolkitWords*> self_{nullptr};
  QThread* thread_;
  QtMessageHandler previous_ = nullptr;
  std::vector<std::string> lines_;
};

// The context must be current on this thread. GL returns null when it cannot answer, which becomes
// an empty string here.
std::string gl_string(QOpenGLContext* ctx, GLenum name) {
  const GLubyte* s = ctx->functions()->glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// What the implementation lacks of what the requirements ask, in their
// words; "" when it lacks nothing.
std::string lacking(const GLFuncs& gl) {
  std::string out;
  // Puts a comma before all but the first item, giving for example "OpenGL 1.4,
  // GL_ARB_vertex_array_bgra".
  auto add = [&out](const char* what) { out += (out.empty() ? "" : ", ") + std::string(what); };
  // The version is held as major times ten plus minor, so 14 is 1.4. The entry points are checked
  // as well as the number, and one missing pointer is enough to report the whole group.
  if (gl.version < 14 || !(gl.ActiveTexture && gl.ClientActiveTexture && gl.MultiTexCoord4f && gl.BlendEquation &&
                           gl.PointParameterf && gl.PointParameterfv && gl.SecondaryColorPointer))
    add("OpenGL 1.4");
  if (!(gl.GenFramebuffers && gl.DeleteFramebuffers && gl.BindFramebuffer && gl.CheckFramebufferStatus &&
        gl.FramebufferRenderbuffer && gl.FramebufferTexture2D && gl.GenRenderbuffers && gl.DeleteRenderbuffers &&
        gl.BindRenderbuffer && gl.RenderbufferStorage && gl.BlitFramebuffer))
    add("GL_ARB_framebuffer_object");
  if (!gl.bgra_arrays) add("GL_ARB_vertex_array_bgra");
  return out;
}

// Reads what the implementation offers with a context that the system keeps
// for its first device: making a context costs about as much as the rest of
// the device together. When it offers too little, `why` says so: what the
// toolkit said, or what the implementation is and lacks.
bool probe_implementation(ImplementationFacts& facts, std::unique_ptr<QOpenGLContext>& spare_ctx,
                          std::unique_ptr<QOffscreenSurface>& spare_surface, std::string& why) {
  // Listens from before the first step, so warnings from making the context, the surface or the
  // current binding are all caught.
  ToolkitWords said;
  // The toolkit's own words win because they name the cause; the step is used only when it stayed
  // silent.
  auto refuse = [&said, &why](const char* step) {
    why = said.text();
    if (why.empty()) why = step;
    return false;
  };
  auto ctx = std::make_unique<QOpenGLContext>();
  ctx->setFormat(context_format());
  if (!ctx->create()) return refuse("no OpenGL context could be created");
  auto surface = std::make_unique<QOffscreenSurface>();
  // Uses the format the context really got, which may differ from the one asked for; a surface of
  // another format might not work with it.
  surface->setFormat(ctx->format());
  surface->create();
  if (!surface->isValid()) return refuse("no OpenGL surface could be created");
  if (!ctx->makeCurrent(surface.get())) return refuse("the OpenGL context could not be made current");
  const bool ok = facts.gl.load(ctx.get());
  // Built while the context is still current, because gl_string() queries it.
  if (!ok)
    why = "OpenGL " + gl_string(ctx.get(), GL_VERSION) + " (" + gl_string(ctx.get(), GL_RENDERER) + ") lacks " +
          lacking(facts.gl);
  // Leaves no context current behind the probe. On success the pair is then handed over; otherwise
  // both are destroyed on return.
  ctx->doneCurrent();
  facts.usable = ok;
  if (ok) {
    spare_ctx = std::move(ctx);
    spare_surface = std::move(surface);
  }
  return ok;
}

std::mutex g_failure_mutex;
// Holds the result of the latest System::create() in the whole process, guarded by the mutex
// above, and is empty after a success.
std::string g_failure;  // why the last system could not be made

// Used for the system and for its devices, so both report limits by the same rules. Several values
// are capped below what GL offers: at most 8 lights, 6 clip planes and max_texture_stages texture
// stages, the last being the size of the device's own state arrays.
Caps caps_from(const GLFuncs& gl) {
  Caps c;
  c.device_type = DEVTYPE_HAL;
  c.max_texture_width = c.max_texture_height = std::uint32_t(gl.max_texture_size);
  c.max_texture_aspect_ratio = c.max_texture_width;
  // At least 1, which means no anisotropy, even where GL reports 0.
  c.max_anisotropy = std::max<std::uint32_t>(1, std::uint32_t(gl.max_anisotropy));
  c.max_texture_blend_stages = std::min<std::uint32_t>(max_texture_stages, std::uint32_t(gl.max_texture_units));
  c.max_simultaneous_textures = c.max_texture_blend_stages;
  c.max_active_lights = std::uint32_t(std::min(gl.max_lights, 8));
  c.max_user_clip_planes = std::uint32_t(std::min(gl.max_clip_planes, 6));
  c.max_primitive_count = 0xFFFFF;
  c.max_vertex_index = 0xFFFFFF;
  c.max_point_size = gl.max_point_size;
  c.dxt_compression = gl.s3tc && gl.CompressedTexImage2D;
  for (std::uint32_t n = 2; n <= MULTISAMPLE_MAX; ++n)
    if (int(n) <= gl.max_samples) {
      // Bit n stands for n samples. With a GL limit of 4, bits 2, 3 and 4 are set, which adds
      // 0x1C, and max_multisample ends at 4.
      c.multisample_types |= 1u << n;
      c.max_multisample = n;
    }
  return c;
}

// Checks and completes present parameters against what the implementation
// can build. Returns OK or the reason it cannot.
long complete_present_parameters(PresentParameters& pp, const GLFuncs& gl, QWindow* focus) {
  // From here on pp is filled in step by step and may be half completed when an error is returned.
  // Callers therefore pass a copy and give it back to the application only on success.
  if (!pp.windowed) return ERR_NOTAVAILABLE;  // only windowed devices exist here
  if (pp.back_buffer_count > 3) return ERR_INVALIDCALL;
  if (pp.back_buffer_count == 0) pp.back_buffer_count = 1;
  if (pp.swap_effect == 0 || pp.swap_effect > SWAPEFFECT_COPY_VSYNC) return ERR_INVALIDCALL;
  // A zero dimension is taken from the window, in real pixels: a width of 800 at a ratio of 1.5
  // gives 1200. Only the missing dimension is replaced. A window is required just for this case,
  // and one with no area cannot supply a size.
  if (pp.back_buffer_width == 0 || pp.back_buffer_height == 0) {
    QWindow* w = pp.device_window ? pp.device_window : focus;
    if (!w) return ERR_INVALIDCALL;
    const qreal dpr = w->devicePixelRatio();
    if (pp.back_buffer_width == 0) pp.back_buffer_width = std::uint32_t(std::lround(w->width() * dpr));
    if (pp.back_buffer_height == 0) pp.back_buffer_height = std::uint32_t(std::lround(w->height() * dpr));
    if (pp.back_buffer_width == 0 || pp.back_buffer_height == 0) return ERR_INVALIDCALL;
  }
  if (pp.back_buffer_format == FMT_UNKNOWN) {
    DisplayMode mode;
    if (long r = desktop_mode(mode); failed(r)) return r;
    pp.back_buffer_format = mode.format;
  }
  // Runs after the desktop format has been filled in, so a default that cannot be built is refused
  // too.
  if (!color_internal(pp.back_buffer_format)) return ERR_NOTAVAILABLE;
  if (pp.enable_auto_depth_stencil && !depth_internal(pp.auto_depth_stencil_format)) return ERR_NOTAVAILABLE;
  // Clamped before the cast, as a negative limit would become a huge unsigned one and let every
  // size through.
  const std::uint32_t limit = std::uint32_t(std::max(0, gl.max_renderbuffer_size));
  if (pp.back_buffer_width > limit || pp.back_buffer_height > limit) return ERR_OUTOFVIDEOMEMORY;
  // One sample is not a valid request: 0 means no multisampling and real counts start at 2. A
  // count beyond the constant is a bad call, while one beyond the hardware limit is merely not
  // available.
  if (pp.multisample_type == 1 || pp.multisample_type > MULTISAMPLE_MAX) return ERR_INVALIDCALL;
  if (pp.multisample_type > std::uint32_t(std::max(0, gl.max_samples))) return ERR_NOTAVAILABLE;
  return OK;
}

}  // namespace

// ------------------------------------------------------------ system
System::System() : info_(std::make_unique<Info>()) {}
System::~System() = default;

// Must be called on the thread of the graphical application. On failure out stays empty and the
// reason can be read with failure_reason().
long System::create(std::unique_ptr<System>& out) {
  out.reset();
  std::string why;
  // The steps run in a lambda so that each early return still reaches the code below that stores
  // the reason.
  const long r = [&]() {
    FaultQuery q;
    q.site = FaultSite::CreateSystem;
    if (long fault = ask_fault(q); failed(fault)) {
      why = error_name(fault);
      return fault;
    }
    if (!on_gui_thread()) {
      why = "not on the thread of the graphical application";
      return ERR_NOTAVAILABLE;
    }
    std::unique_ptr<System> sys(new System());
    Info& info = *sys->info_;
    if (!probe_implementation(info.facts, info.spare_ctx, info.spare_surface, why)) return ERR_NOTAVAILABLE;
    out = std::move(sys);
    return OK;
  }();
  std::lock_guard<std::mutex> lock(g_failure_mutex);
  // Stored on success as well, where why is empty, so an old reason does not linger.
  g_failure = why;
  return r;
}

std::string System::failure_reason() {
  std::lock_guard<std::mutex> lock(g_failure_mutex);
  return g_failure;
}

long System::get_adapter_display_mode(std::uint32_t adapter, DisplayMode& mode) const {
  if (adapter != 0) return ERR_INVALIDCALL;
  return desktop_mode(mode);
}

// Accepts both colour and depth formats, so a caller can ask about each half of a target. With a
// GL limit of 4, asking for 4 samples gives OK and asking for 1 gives ERR_INVALIDCALL, as the
// valid counts start at 2.
long System::check_device_multisample_type(std::uint32_t adapter, DeviceType type, Format format, bool windowed,
                                           std::uint32_t samples) const {
  if (adapter != 0) return ERR_INVALIDCALL;
  if (type != DEVTYPE_HAL || !windowed) return ERR_NOTAVAILABLE;
  if (!color_internal(format) && !depth_internal(format)) return ERR_NOTAVAILABLE;
  if (samples == MULTISAMPLE_NONE) return OK;
  if (samples < 2 || samples > MULTISAMPLE_MAX) return ERR_INVALIDCALL;
  return int(samples) <= info_->facts.gl.max_samples ? OK : ERR_NOTAVAILABLE;
}

long System::get_device_caps(std::uint32_t adapter, DeviceType type, Caps& caps) const {
  if (adapter != 0) return ERR_INVALIDCALL;
  if (type != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
  caps = caps_from(info_->facts.gl);
  return OK;
}

// The new device is handed out, and pp updated with the completed values, only when every step has
// worked. A failure leaves pp untouched and out empty.
long System::create_device(std::uint32_t adapter, DeviceType type, QWindow* focus, std::uint32_t behaviour,
                           PresentParameters& pp, std::unique_ptr<Device>& out) {
  out.reset();
  // The hook sees the request as the caller wrote it, before any check, so sizes left to the
  // window still show as 0.
  FaultQuery q;
  q.site = FaultSite::CreateDevice;
  q.depth_format = pp.enable_auto_depth_stencil ? pp.auto_depth_stencil_format : FMT_UNKNOWN;
  q.behaviour = behaviour;
  q.multisample = pp.multisample_type;
  q.width = pp.back_buffer_width;
  q.height = pp.back_buffer_height;
  if (long r = ask_fault(q); failed(r)) return r;

  if (adapter != 0) return ERR_INVALIDCALL;
  if (type != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
  // Masks out the three processing flags and compares with each alone, so none and any mixture are
  // both refused. Other behaviour bits do not matter here.
  const std::uint32_t vp = behaviour & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_HARDWARE_VERTEXPROCESSING |
                                        CREATE_MIXED_VERTEXPROCESSING);
  if (vp != CREATE_SOFTWARE_VERTEXPROCESSING && vp != CREATE_HARDWARE_VERTEXPROCESSING &&
      vp != CREATE_MIXED_VERTEXPROCESSING)
    return ERR_INVALIDCALL;  // exactly one choice
  if (!on_gui_thread()) return ERR_INVALIDCALL;

  PresentParameters checked = pp;
  if (long r = complete_present_parameters(checked, info_->facts.gl, focus); failed(r)) return r;

  auto d = std::make_unique<Device::Impl>();
  d->type = type;
  d->behaviour = behaviour;
  d->focus = focus;
  // The first device takes the context of the probe; later ones make their own. Once taken it does
  // not come back, even if a later step of this creation fails.
  if (info_->spare_ctx) {
    d->ctx = std::move(info_->spare_ctx);
    d->surface = std::move(info_->spare_surface);
  } else {
    d->ctx = std::make_unique<QOpenGLContext>();
    d->ctx->setFormat(context_format());
    if (!d->ctx->create()) return ERR_NOTAVAILABLE;
    d->surface = std::make_unique<QOffscreenSurface>();
    d->surface->setFormat(d->ctx->format());
    d->surface->create();
  }
  if (!d->surface->isValid() || !d->ctx->makeCurrent(d->surface.get())) return ERR_NOTAVAILABLE;
  // Loaded again for this device's own context, since entry points may differ from one context to
  // another.
  if (!d->gl.load(d->ctx.get())) return ERR_NOTAVAILABLE;

  // The texture a stage samples when it has none: opaque white, so that
  // "texture times diffuse" gives the diffuse colour.
  glGenTextures(1, &d->white_texture);
  glBindTexture(GL_TEXTURE_2D, d->white_texture);
  // All bits set is opaque white whatever the channel order.
  const std::uint32_t white = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);

  const Format depth = checked.enable_auto_depth_stencil ? checked.auto_depth_stencil_format : FMT_UNKNOWN;
  if (long r = d->build_target(d->back_buffer, checked.back_buffer_width, checked.back_buffer_height,
                               checked.back_buffer_format, depth, checked.multisample_type, false);
      failed(r)) {
    // Harmless when build_target() has already cleaned up, because names of 0 are skipped. The
    // texture is deleted here while the context is still current.
    d->destroy_target(d->back_buffer);
    glDeleteTextures(1, &d->white_texture);
    d->ctx->doneCurrent();
    return r;
  }
  // Must come before reset_state_to_defaults(), which takes the default viewport from the target.
  d->target = &d->back_buffer;
  d->pp = checked;
  d->caps = caps_from(d->gl);
  d->reset_state_to_defaults();

  pp = checked;
  out.reset(new Device(std::move(d)));
  return OK;
}

// ------------------------------------------------------------ device lifecycle
Device::Device(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

// Drops the references to the vertex and index buffers first, then closes the shared list of
// buffer objects, and only then takes down the GL side.
Device::~Device() {
  if (!d_) return;
  set_stream_source(0, nullptr, 0);
  set_indices(nullptr, 0);
  {
    // The context takes its buffer objects with it.
    std::lock_guard<std::mutex> lock(d_->buffer_objects->mutex);
    // Buffers share this list with the device and may outlive it. The flag tells them there is no
    // context left, and names still waiting in dead need no deletion of their own.
    d_->buffer_objects->alive = false;
    d_->buffer_objects->dead.clear();
  }
  if (!d_->ctx) return;
  // If the context cannot be made current, no GL names are deleted one by one; they go with the
  // context below.
  if (d_->make_current()) {
    d_->destroy_target(d_->back_buffer);
    if (d_->white_texture) glDeleteTextures(1, &d_->white_texture);
    d_->ctx->doneCurrent();
  }
  // The context goes before the surface it was current on.
  d_->ctx.reset();
  d_->surface.reset();
}

// Costs little when the context is already current, so callers may use it freely before GL work.
// It is also where state set during a failure catches up.
bool Device::Impl::make_current() {
  if (QOpenGLContext::currentContext() != ctx.get() && !ctx->makeCurrent(surface.get())) return false;
  if (stale) {
    // Cleared before the replay, so that a nested call from apply_all() cannot start it again.
    stale = false;
    apply_all();
  }
  return true;
}

// Meant for setters that have already stored their value. A false result tells them to skip the GL
// call; nothing is lost, because the next successful make_current() applies the whole shadow
// state.
bool Device::Impl::current_for_state() {
  if (make_current()) return true;
  stale = true;
  return false;
}

// Needs a current context. The during_reset flag only reaches the fault hook. On success the new
// framebuffer is left bound and cleared; on failure everything made so far is deleted, and the
// caller has no target.
long Device::Impl::build_target(RenderTarget& t, std::uint32_t width, std::uint32_t height, Format color,
                                Format depth, std::uint32_t samples, bool during_reset) {
  FaultQuery q;
  q.site = FaultSite::CreateBackBuffer;
  q.depth_format = depth;
  q.behaviour = behaviour;
  q.multisample = samples;
  q.width = width;
  q.height = height;
  q.during_reset = during_reset;
  if (long r = ask_fault(q); failed(r)) return r;

  // Overwrites the old names without deleting them, so a target already in use must go through
  // destroy_target() first, as reset() does.
  t = RenderTarget{};
  t.width = width;
  t.height = height;
  t.samples = samples;
  t.color_format = color;
  t.depth_format = depth;
  const FormatInfo di = format_info(depth);
  t.has_depth = depth != FMT_UNKNOWN;
  t.has_stencil = di.stencil_bits > 0;

  // Throws away errors left by earlier calls, so the check further down speaks only of this build.
  while (glGetError() != GL_NO_ERROR) {
  }
  auto storage = [&](GLenum internal) {
    if (samples > 0)
      gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), internal, GLsizei(width), GLsizei(height));
    else
      gl.RenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(width), GLsizei(height));
  };
  gl.GenFramebuffers(1, &t.fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  gl.GenRenderbuffers(1, &t.color);
  gl.BindRenderbuffer(GL_RENDERBUFFER, t.color);
  storage(color_internal(color));
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
  if (t.has_depth) {
    gl.GenRenderbuffers(1, &t.depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, t.depth);
    storage(depth_internal(depth));
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    // Depth and stencil share one packed renderbuffer, attached at both points.
    if (t.has_stencil) gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // glReadPixels cannot read a multisampled framebuffer, so a single-sample copy is made for
  // read_back_buffer() to resolve into. It needs colour only.
  if (complete && samples > 0) {
    gl.GenFramebuffers(1, &t.resolve_fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, t.resolve_fbo);
    gl.GenRenderbuffers(1, &t.resolve_color);
    gl.BindRenderbuffer(GL_RENDERBUFFER, t.resolve_color);
    gl.RenderbufferStorage(GL_RENDERBUFFER, color_internal(color), GLsizei(width), GLsizei(height));
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.resolve_color);
    complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  // Both are checked because storage that could not be allocated shows up as a GL error.
  const bool gl_error = glGetError() != GL_NO_ERROR;
  if (!complete || gl_error) {
    destroy_target(t);
    return ERR_OUTOFVIDEOMEMORY;
  }
  // The contents start defined: black, depth 1, stencil 0.
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  // glClear obeys the scissor box and the write masks, so all of them are opened first. They stay
  // that way; both callers go on to reset_state_to_defaults(), which applies the wanted states.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFFFFFFFu);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | (t.has_depth ? GL_DEPTH_BUFFER_BIT : 0) | (t.has_stencil ? GL_STENCIL_BUFFER_BIT : 0));
  return OK;
}

// Needs a current context. Names of 0 are skipped and the struct ends empty, so calling it twice
// does no harm. It does not touch the target pointer, which reset() clears itself.
void Device::Impl::destroy_target(RenderTarget& t) {
  if (t.fbo || t.resolve_fbo) gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (t.fbo) gl.DeleteFramebuffers(1, &t.fbo);
  if (t.resolve_fbo) gl.DeleteFramebuffers(1, &t.resolve_fbo);
  GLuint rbs[3] = {t.color, t.depth, t.resolve_color};
  for (GLuint rb : rbs)
    if (rb) gl.DeleteRenderbuffers(1, &rb);
  t = RenderTarget{};
}

void Device::Impl::bind_target() {
  // Presenting into a window binds that window's framebuffer; always put ours back.
  gl.BindFramebuffer(GL_FRAMEBUFFER, target ? target->fbo : 0);
}

// Expects back_buffer and target to be set already: the default depth-test state depends on
// whether there is a depth buffer, and the viewport covers the whole target. Textures are only
// forgotten, not released, and the bound vertex and index buffers stay as they are.
void Device::Impl::reset_state_to_defaults() {
  const bool zbuf = back_buffer.has_depth;
  for (std::uint32_t s = 0; s < render_state_count; ++s) rs[s] = default_render_state(s, zbuf);
  for (std::uint32_t st = 0; st < max_texture_stages; ++st)
    for (std::uint32_t t = 0; t < stage_state_count; ++t) tss[st][t] = default_stage_state(st, t);
  world = view = projection = Matrix::identity();
  for (auto& m : tex_matrix) m = Matrix::identity();
  material = Material{};
  lights.clear();
  for (auto& p : clip_planes) p = {0, 0, 0, 0};
  viewport = Viewport{0, 0, target ? target->width : 0, target ? target->height : 0, 0.0f, 1.0f};
  textures.fill(nullptr);
  fvf = 0;
  in_scene = false;
  apply_all();
}

DeviceType Device::device_type() const { return d_->type; }
std::uint32_t Device::behaviour() const { return d_->behaviour; }
QWindow* Device::focus_window() const { return d_->focus; }
const PresentParameters& Device::present_parameters() const { return d_->pp; }
const Caps& Device::caps() const { return d_->caps; }
long Device::get_device_caps(Caps& caps) const {
  caps = d_->caps;
  return OK;
}
QOpenGLContext* Device::context() const { return d_->ctx.get(); }
bool Device::make_current() { return d_->make_current(); }

// Binds on unit 0 for code that wants to change a texture's contents. This goes behind the back of
// the cached bindings, so the cache for that unit is marked unknown.
bool Device::bind_for_update(unsigned target, unsigned name) {
  if (!d_->make_current()) return false;
  d_->select_unit(0);
  glBindTexture(GLenum(target), GLuint(name));
  d_->units[0].bound = 0xFFFFFFFFu;  // unknown: rebound at the next draw
  d_->stage_dirty[0] |= SDIRTY_SAMPLER;
  return true;
}

// The device keeps bare pointers to textures, so this has to be called before one is destroyed.
// The cached names are dropped for all units because GL may give a deleted name to a new texture,
// which would then look as if it were already bound.
void Device::forget_texture(BaseTexture* texture) {
  if (!texture) return;
  for (std::uint32_t s = 0; s < max_texture_stages; ++s)
    if (d_->textures[s] == texture) set_texture(s, nullptr);
  // Deleting a texture unbinds it wherever it was bound.
  for (auto& u : d_->units) u.bound = 0xFFFFFFFFu;
}
const GLFuncs& Device::gl() const { return d_->gl; }
// These read the target actually built, so after a failed reset() the sizes are 0, while
// present_parameters() still holds the last set that worked.
std::uint32_t Device::back_buffer_width() const { return d_->back_buffer.width; }
std::uint32_t Device::back_buffer_height() const { return d_->back_buffer.height; }
unsigned Device::back_buffer_fbo() const { return d_->back_buffer.fbo; }
bool Device::has_depth_buffer() const { return d_->back_buffer.has_depth; }
bool Device::has_stencil_buffer() const { return d_->back_buffer.has_stencil; }
bool Device::is_lost() const { return d_->lost; }
// A lost device reports that a reset is due; there is no separate state for one that cannot be
// reset yet.
long Device::test_cooperative_level() const { return d_->lost ? ERR_DEVICENOTRESET : OK; }
const Device::Stats& Device::stats() const { return d_->stats; }
void Device::reset_stats() { d_->stats = Stats{}; }

// Except when the context cannot be made current, which changes nothing, a failure destroys the
// target and leaves the device lost. Drawing and clearing then do nothing until another reset
// succeeds. On success all states return to their defaults, so the application must set its own
// again.
long Device::reset(PresentParameters& pp) {
  if (!d_->make_current()) return ERR_DEVICELOST;
  // Shared exit for failures: it passes the error code through after taking the device down.
  auto lose = [&](long r) {
    d_->destroy_target(d_->back_buffer);
    d_->target = nullptr;
    d_->lost = true;
    return r;
  };
  FaultQuery q;
  q.site = FaultSite::Reset;
  q.depth_format = pp.enable_auto_depth_stencil ? pp.auto_depth_stencil_format : FMT_UNKNOWN;
  q.behaviour = d_->behaviour;
  q.multisample = pp.multisample_type;
  q.width = pp.back_buffer_width;
  q.height = pp.back_buffer_height;
  q.during_reset = true;
  if (long r = ask_fault(q); failed(r)) return lose(r);

  PresentParameters checked = pp;
  if (long r = complete_present_parameters(checked, d_->gl, d_->focus); failed(r)) return lose(r);
  // The old target goes first, so the two never need video memory at the same time.
  d_->destroy_target(d_->back_buffer);
  d_->target = nullptr;
  const Format depth = checked.enable_auto_depth_stencil ? checked.auto_depth_stencil_format : FMT_UNKNOWN;
  if (long r = d_->build_target(d_->back_buffer, checked.back_buffer_width, checked.back_buffer_height,
                                checked.back_buffer_format, depth, checked.multisample_type, true);
      failed(r))
    return lose(r);
  d_->target = &d_->back_buffer;
  d_->pp = checked;
  d_->caps = caps_from(d_->gl);
  d_->lost = false;
  d_->reset_state_to_defaults();
  pp = checked;
  return OK;
}

// The rectangle is half open: x from 10 to 13 reads 3 pixels. It must be non-empty and lie inside
// the buffer. Rows come in order of rising y without a flip, matching clear(), which gives its
// rectangles to glScissor unflipped. On a refused call argb is left empty.
long Device::read_back_buffer(const Rect& r, std::vector<std::uint32_t>& argb) {
  argb.clear();
  RenderTarget& t = d_->back_buffer;
  if (d_->lost || !t.fbo) return ERR_DEVICELOST;
  if (r.x1 < 0 || r.y1 < 0 || r.x2 <= r.x1 || r.y2 <= r.y1 || r.x2 > long(t.width) || r.y2 > long(t.height))
    return ERR_INVALIDCALL;
  if (!d_->make_current()) return ERR_DEVICELOST;
  const GLint x = GLint(r.x1), y = GLint(r.y1), w = GLint(r.x2 - r.x1), h = GLint(r.y2 - r.y1);
  GLuint source = t.fbo;
  if (t.samples > 0) {
    d_->gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    d_->gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, t.resolve_fbo);
    // Resolves only the requested rectangle, at the same place in the copy. Source and destination
    // have equal size, as GL requires for a multisampled source.
    d_->gl.BlitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = t.resolve_fbo;
  }
  d_->gl.BindFramebuffer(GL_FRAMEBUFFER, source);
  argb.resize(std::size_t(w) * std::size_t(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // This pair of format and type puts alpha in the top byte and blue in the lowest, so each value
  // reads as 0xAARRGGBB on any byte order.
  glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
  // The single-sample copy may still be bound here, and later drawing must not land in it.
  d_->bind_target();
  // An X format holds no alpha: it reads as opaque.
  if (!format_info(t.color_format).has_alpha)
    for (auto& px : argb) px |= 0xFF000000u;
  return glGetError() == GL_NO_ERROR ? OK : ERR_DRIVERINTERNALERROR;
}

// ------------------------------------------------------------ shadow state
long Device::set_render_state(std::uint32_t state, std::uint32_t value) {
  // Only the index is checked; the value is stored as given. The shadow copy is written before GL
  // is touched, so a state set while the context is unavailable is still remembered.
  if (state >= render_state_count) return ERR_INVALIDCALL;
  ++d_->stats.render_state_calls;
  d_->rs[state] = value;
  if (d_->current_for_state()) d_->apply_render_state(state);
  return OK;
}

long Device::get_render_state(std::uint32_t state, std::uint32_t& value) const {
  if (state >= render_state_count) return ERR_INVALIDCALL;
  value = d_->rs[state];
  return OK;
}

long Device::set_texture_stage_state(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
  if (stage >= max_texture_stages || type >= stage_state_count) return ERR_INVALIDCALL;
  ++d_->stats.stage_state_calls;
  // Kept because apply_stage_state() is told the previous value, which the next line overwrites.
  const std::uint32_t old = d_->tss[stage][type];
  d_->tss[stage][type] = value;
  if (d_->current_for_state()) d_->apply_stage_state(stage, type, old);
  return OK;
}

long Device::get_texture_stage_state(std::uint32_t stage, std::uint32_t type, std::uint32_t& value) const {
  if (stage >= max_texture_stages || type >= stage_state_count) return ERR_INVALIDCALL;
  value = d_->tss[stage][type];
  return OK;
}

// Makes no GL call: it stores the matrix and marks what depends on it, so setting several matrices
// between two draws costs little.
long Device::set_transform(std::uint32_t which, const Matrix& m) {
  if (which == TS_WORLD) {
    d_->world = m;
    d_->dirty |= DIRTY_MODELVIEW;
  } else if (which == TS_VIEW) {
    d_->view = m;
    // GL transforms light positions and clip planes when they are specified, using the matrix of
    // that moment. A new view therefore means sending them again, while a new world matrix does
    // not, as they are given in world space.
    d_->dirty |= DIRTY_MODELVIEW | DIRTY_LIGHTS | DIRTY_CLIPPLANES;
  } else if (which == TS_PROJECTION) {
    d_->projection = m;
    d_->dirty |= DIRTY_PROJECTION;
  } else if (which >= TS_TEXTURE0 && which <= TS_TEXTURE7) {
    d_->tex_matrix[which - TS_TEXTURE0] = m;
    d_->stage_dirty[which - TS_TEXTURE0] |= SDIRTY_TEXMATRIX;
  } else {
    return ERR_INVALIDCALL;
  }
  return OK;
}

long Device::get_transform(std::uint32_t which, Matrix& m) const {
  if (which == TS_WORLD)
    m = d_->world;
  else if (which == TS_VIEW)
    m = d_->view;
  else if (which == TS_PROJECTION)
    m = d_->projection;
  else if (which >= TS_TEXTURE0 && which <= TS_TEXTURE7)
    m = d_->tex_matrix[which - TS_TEXTURE0];
  else
    return ERR_INVALIDCALL;
  return OK;
}

long Device::set_material(const Material& m) {
  d_->material = m;
  d_->dirty |= DIRTY_LIGHTING;
  return OK;
}

long Device::get_material(Material& m) const {
  m = d_->material;
  return OK;
}

// Creates the slot when the index is new, and otherwise replaces only the description, so a light
// that is on stays on. Indices may be sparse, since the lights are kept by key.
long Device::set_light(std::uint32_t index, const Light& light) {
  if (light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL) return ERR_INVALIDCALL;
  d_->lights[index].light = light;
  d_->dirty |= DIRTY_LIGHTS;
  return OK;
}

long Device::get_light(std::uint32_t index, Light& light) const {
  auto it = d_->lights.find(index);
  if (it == d_->lights.end()) return ERR_INVALIDCALL;
  light = it->second.light;
  return OK;
}

long Device::light_enable(std::uint32_t index, bool enable) {
  auto it = d_->lights.find(index);
  // The limit is checked only when a light goes from off to on. With 8 allowed, a ninth is
  // refused, but enabling one that is already on still succeeds.
  if (enable && (it == d_->lights.end() || !it->second.enabled)) {
    std::uint32_t on = 0;
    for (const auto& [i, slot] : d_->lights) on += slot.enabled ? 1 : 0;
    if (on >= d_->caps.max_active_lights) return ERR_INVALIDCALL;
  }
  d_->lights[index].enabled = enable;  // a light never set is the default light
  d_->dirty |= DIRTY_LIGHTS;
  return OK;
}

// An index never set or enabled is an error, not a light that is off.
long Device::get_light_enable(std::uint32_t index, bool& enabled) const {
  auto it = d_->lights.find(index);
  if (it == d_->lights.end()) return ERR_INVALIDCALL;
  enabled = it->second.enabled;
  return OK;
}

long Device::set_clip_plane(std::uint32_t index, const float plane[4]) {
  if (index >= d_->clip_planes.size() || !plane) return ERR_INVALIDCALL;
  std::copy(plane, plane + 4, d_->clip_planes[index].begin());
  d_->dirty |= DIRTY_CLIPPLANES;
  return OK;
}

long Device::get_clip_plane(std::uint32_t index, float plane[4]) const {
  if (index >= d_->clip_planes.size() || !plane) return ERR_INVALIDCALL;
  std::copy(d_->clip_planes[index].begin(), d_->clip_planes[index].end(), plane);
  return OK;
}

// While the device has no target, the sizes of the last working parameters are used, so a viewport
// can still be checked and stored.
long Device::set_viewport(const Viewport& vp) {
  const RenderTarget* t = d_->target;
  const std::uint32_t tw = t ? t->width : d_->pp.back_buffer_width;
  const std::uint32_t th = t ? t->height : d_->pp.back_buffer_height;
  // Added in 64 bits, so that a large x plus width cannot wrap round and pass.
  if (std::uint64_t(vp.x) + vp.width > tw || std::uint64_t(vp.y) + vp.height > th) return ERR_INVALIDCALL;
  // Written as a negated range test so that NaN is refused too.
  if (!(vp.min_z >= 0.0f && vp.min_z <= 1.0f && vp.max_z >= 0.0f && vp.max_z <= 1.0f)) return ERR_INVALIDCALL;
  d_->viewport = vp;
  if (d_->current_for_state()) d_->apply_viewport();
  return OK;
}

long Device::get_viewport(Viewport& vp) const {
  vp = d_->viewport;
  return OK;
}

// Takes no reference, so the texture must stay alive until it is replaced or forget_texture() is
// called. Setting the same texture again does nothing. Swapping one texture for another only marks
// the stage for rebinding; the combiners are applied again only when the stage gains or loses its
// texture.
long Device::set_texture(std::uint32_t stage, BaseTexture* texture) {
  if (stage >= max_texture_stages) return ERR_INVALIDCALL;
  BaseTexture* old = d_->textures[stage];
  if (old != texture) {
    d_->textures[stage] = texture;
    d_->dirty |= DIRTY_UNITS;
    d_->stage_dirty[stage] |= SDIRTY_SAMPLER;
    // Whether the stage has a texture decides how its combiners read it.
    if ((old == nullptr) != (texture == nullptr) && d_->current_for_state()) {
      d_->apply_combiner(stage, false);
      d_->apply_combiner(stage, true);
    }
  }
  return OK;
}

BaseTexture* Device::get_texture(std::uint32_t stage) const {
  return stage < max_texture_stages ? d_->textures[stage] : nullptr;
}

// Only stores the code; the layout is decoded again at the draw, which also insists on a position.
long Device::set_fvf(std::uint32_t fvf) {
  if (!decode_fvf(fvf).valid) return ERR_INVALIDCALL;
  d_->fvf = fvf;
  return OK;
}

std::uint32_t Device::get_fvf() const { return d_->fvf; }

// ------------------------------------------------------------ frame
long Device::begin_scene() {
  // The flag only enforces pairing with end_scene(); clear() and the draw calls do not look at it.
  // A successful reset() also closes an open scene.
  if (d_->in_scene) return ERR_INVALIDCALL;
  d_->in_scene = true;
  return OK;
}

long Device::end_scene() {
  if (!d_->in_scene) return ERR_INVALIDCALL;
  d_->in_scene = false;
  return OK;
}

long Device::clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, std::uint32_t color, float z,
                   std::uint32_t stencil) {
  // Refuses an empty request as well as unknown bits, and does so even while the device is lost.
  if (flags == 0 || (flags & ~std::uint32_t(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL)) != 0)
    return ERR_INVALIDCALL;
  if (count > 0 && !rects) return ERR_INVALIDCALL;
  if (d_->lost || !d_->target) return OK;  // nothing to draw on until a reset succeeds
  RenderTarget& t = *d_->target;
  if ((flags & CLEAR_ZBUFFER) && !t.has_depth) return ERR_INVALIDCALL;
  if ((flags & CLEAR_STENCIL) && !t.has_stencil) return ERR_INVALIDCALL;
  if (!d_->make_current()) return ERR_DEVICELOST;
  d_->bind_target();

  GLbitfield mask = 0;
  if (flags & CLEAR_TARGET) {
    const ColorValue c = color_value(color);
    glClearColor(c.r, c.g, c.b, c.a);
    // Opened because glClear obeys the write masks: a masked channel would otherwise keep its old
    // contents. Depth and stencil below need the same.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CLEAR_ZBUFFER) {
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & CLEAR_STENCIL) {
    glClearStencil(GLint(stencil));
    glStencilMask(0xFFFFFFFFu);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  const Viewport& vp = d_->viewport;
  // Clearing is confined to the viewport, but glClear itself ignores the viewport, so the scissor
  // box is used to hold it in.
  const Rect whole{long(vp.x), long(vp.y), long(vp.x + vp.width), long(vp.y + vp.height)};
  glEnable(GL_SCISSOR_TEST);
  // Without rectangles the loop runs once, for the whole viewport.
  const std::uint32_t n = count ? count : 1;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Rect& r = count ? rects[i] : whole;
    // Cuts the rectangle to the viewport: with a viewport from 0 to 100, one from 50 to 200 clears
    // 50 to 100. One that falls outside is skipped, as glScissor would reject a negative size.
    const long x1 = std::max(r.x1, whole.x1), y1 = std::max(r.y1, whole.y1);
    const long x2 = std::min(r.x2, whole.x2), y2 = std::min(r.y2, whole.y2);
    if (x2 <= x1 || y2 <= y1) continue;
    glScissor(GLint(x1), GLint(y1), GLsizei(x2 - x1), GLsizei(y2 - y1));
    glClear(mask);
  }
  glDisable(GL_SCISSOR_TEST);
  // Put back the write masks the states ask for.
  d_->apply_render_state(RS_COLORWRITEENABLE);
  d_->apply_render_state(RS_ZWRITEENABLE);
  d_->apply_render_state(RS_STENCILWRITEMASK);
  return OK;
}

}  // namespace gfx
