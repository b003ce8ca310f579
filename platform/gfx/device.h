// The graphics system and its device, on one OpenGL context.
//
// `System` plays the part of the classic graphics object: it knows the
// desktop's display mode, what the implementation supports, and makes
// devices. A `Device` owns one GL context (current on an off-screen surface
// of its own) and one desktop-sized back buffer, a framebuffer object that
// every render window draws a rectangle of and presents from. The device
// keeps a shadow copy of every render state, texture-stage state, transform,
// light and material, translates them to fixed-function GL, and hands them
// back on request.
//
// Orientation: the back buffer and every later render target are stored top
// row first, like the classic memory layout; window y and target row are the
// same number. Presenting into a window flips once; reading back never does.
//
// Every call is for the thread of the GUI application, which must exist.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/result.h"
#include "platform/gfx/types.h"

class QOpenGLContext;
class QSurfaceFormat;
class QWindow;

namespace gfx {

struct GLFuncs;
class Device;
class Texture;
class DepthSurface;
class VertexBuffer;
class IndexBuffer;
class Mesh;

// ------------------------------------------------------------ test seams
enum class FaultSite {
  CreateSystem,      // making the system object
  CreateDevice,      // one device creation attempt
  CreateBackBuffer,  // building the back buffer, at creation and at reset
  Reset,             // the start of a reset
};

struct FaultQuery {
  FaultSite site = FaultSite::CreateSystem;
  Format depth_format = FMT_UNKNOWN;  // requested depth buffer (FMT_UNKNOWN: none)
  std::uint32_t behaviour = 0;        // creation flags of the attempt
  std::uint32_t multisample = 0;
  std::uint32_t width = 0, height = 0;
  bool during_reset = false;
};

// Asked at every fault site; a negative answer makes the step fail with that
// result. Returns the hook it replaces. Tests only.
using FaultHook = std::function<long(const FaultQuery&)>;
FaultHook set_fault_hook(FaultHook hook);

// Makes the system report this display mode for the desktop (nullopt: the
// real one again). Tests only.
void set_display_mode_override(std::optional<DisplayMode> mode);

// Installs a fault hook for its lifetime.
class ScopedFaultHook {
 public:
  explicit ScopedFaultHook(FaultHook hook) : previous_(set_fault_hook(std::move(hook))) {}
  ~ScopedFaultHook() { set_fault_hook(std::move(previous_)); }
  ScopedFaultHook(const ScopedFaultHook&) = delete;
  ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;

 private:
  FaultHook previous_;
};

// The surface format of the device's context. A window that the device
// presents into must be created with it.
QSurfaceFormat context_format();

// ------------------------------------------------------------ textures
// What the device needs of a texture bound to a stage. Texture classes derive
// from it; the device sets the stage's filtering and addressing on the GL
// texture object and remembers them here, so it sets only what changes.
class BaseTexture {
 public:
  virtual ~BaseTexture();
  virtual unsigned gl_name() const = 0;    // GL texture object
  virtual unsigned gl_target() const = 0;  // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
  virtual std::uint32_t level_count() const = 0;

  struct SamplerParams {
    int min_filter = -1, mag_filter = -1;
    int wrap_s = -1, wrap_t = -1, wrap_r = -1;
    std::uint32_t border = 0;
    float lod_bias = 0, anisotropy = 1;
    int base_level = 0, max_level = -1;
    bool known = false;  // false: nothing set yet, set everything
  };
  SamplerParams applied_sampler;
};

// ------------------------------------------------------------ system
class System {
 public:
  // Makes the system: needs a GUI application on this thread and a working
  // GL implementation. NOTAVAILABLE when there is none.
  static long create(std::unique_ptr<System>& out);
  // Why the last create failed, as the system gave it (the toolkit's own
  // words, or what the implementation is and lacks); "" after a success.
  static std::string failure_reason();
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  std::uint32_t adapter_count() const { return 1; }
  long get_adapter_display_mode(std::uint32_t adapter, DisplayMode& mode) const;
  // OK when a windowed surface of `format` (colour or depth) can have
  // `samples` samples per pixel (0 always can); NOTAVAILABLE otherwise.
  long check_device_multisample_type(std::uint32_t adapter, DeviceType type, Format format, bool windowed,
                                     std::uint32_t samples) const;
  long get_device_caps(std::uint32_t adapter, DeviceType type, Caps& caps) const;

  // Makes a device. `focus` may be null (off-screen use); `pp` is corrected
  // in place (back-buffer count, size and format taken from the desktop or
  // window when left 0). The vertex-processing flag is recorded only.
  long create_device(std::uint32_t adapter, DeviceType type, QWindow* focus, std::uint32_t behaviour,
                     PresentParameters& pp, std::unique_ptr<Device>& out);

 private:
  System();
  struct Info;
  std::unique_ptr<Info> info_;
};

// ------------------------------------------------------------ device
class Device {
 public:
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // ---- what it is
  DeviceType device_type() const;
  std::uint32_t behaviour() const;
  QWindow* focus_window() const;
  const PresentParameters& present_parameters() const;
  const Caps& caps() const;
  long get_device_caps(Caps& caps) const;

  // ---- reset and loss
  // Rebuilds the back buffer for new present parameters (size, format,
  // multisample count, depth buffer) and puts every state back to its
  // default. On failure the device is lost until a reset succeeds; drawing
  // on a lost device does nothing.
  long reset(PresentParameters& pp);
  long test_cooperative_level() const;  // OK, or DEVICENOTRESET while lost
  bool is_lost() const;

  // ---- the GL context
  QOpenGLContext* context() const;
  // Makes the context current on its own off-screen surface unless it is
  // current already (on any surface). False when that fails.
  bool make_current();
  const GLFuncs& gl() const;
  // For texture classes: makes the context current and binds `name` to
  // `target` on a unit for uploading; the device rebinds what stages need
  // before the next draw.
  bool bind_for_update(unsigned target, unsigned name);
  // A texture is about to be destroyed: no stage keeps it.
  void forget_texture(BaseTexture* texture);

  // ---- the back buffer
  std::uint32_t back_buffer_width() const;
  std::uint32_t back_buffer_height() const;
  unsigned back_buffer_fbo() const;  // the framebuffer that drawing goes to
  bool has_depth_buffer() const;
  bool has_stencil_buffer() const;
  // Reads a rectangle of the back buffer as ARGB words, top row first.
  long read_back_buffer(const Rect& rect, std::vector<std::uint32_t>& argb);

  // ---- presenting (present.cpp)
  // Shows `source` of the back buffer (all of it when null) in `dest` of
  // `window` (its whole client area when null), scaled to fit, and swaps the
  // window's buffers. The window must have been created with
  // context_format(). Nothing is done (OK) while the window is not exposed;
  // ERR_INVALIDCALL for a source outside the back buffer or an empty one.
  long present(const Rect* source, QWindow* window, const Rect* dest);

  // ---- render targets (texture.cpp)
  // Drawing goes to level 0 of a render-target texture, with `depth` as its
  // depth buffer (null: none); a null texture is the back buffer with its own
  // depth buffer. The viewport becomes the whole new target. Objects are not
  // referenced: a texture or surface that is destroyed while in use puts the
  // back buffer back.
  long set_render_target(Texture* color, DepthSurface* depth);
  Texture* get_render_target() const;             // null: the back buffer
  DepthSurface* get_depth_stencil_surface() const;  // with a texture target only

  // ---- states (shadowed; `get_` answers from the shadow copy)
  long set_render_state(std::uint32_t state, std::uint32_t value);
  long get_render_state(std::uint32_t state, std::uint32_t& value) const;
  long set_texture_stage_state(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
  long get_texture_stage_state(std::uint32_t stage, std::uint32_t type, std::uint32_t& value) const;
  long set_transform(std::uint32_t which, const Matrix& m);
  long get_transform(std::uint32_t which, Matrix& m) const;
  long set_material(const Material& m);
  long get_material(Material& m) const;
  long set_light(std::uint32_t index, const Light& light);
  long get_light(std::uint32_t index, Light& light) const;
  long light_enable(std::uint32_t index, bool enable);
  long get_light_enable(std::uint32_t index, bool& enabled) const;
  long set_clip_plane(std::uint32_t index, const float plane[4]);
  long get_clip_plane(std::uint32_t index, float plane[4]) const;
  long set_viewport(const Viewport& vp);
  long get_viewport(Viewport& vp) const;
  long set_texture(std::uint32_t stage, BaseTexture* texture);  // not owned
  BaseTexture* get_texture(std::uint32_t stage) const;
  long set_fvf(std::uint32_t fvf);  // the vertex format of the next draws
  std::uint32_t get_fvf() const;

  // ---- drawing
  long begin_scene();
  long end_scene();
  // Clears rectangles (all of the viewport when count is 0) of the target,
  // depth and stencil buffers, each limited to the viewport.
  long clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, std::uint32_t color, float z,
             std::uint32_t stencil);
  long draw_primitive_up(PrimitiveType type, std::uint32_t primitive_count, const void* vertices,
                         std::uint32_t stride);
  long draw_indexed_primitive_up(PrimitiveType type, std::uint32_t min_index, std::uint32_t num_vertices,
                                 std::uint32_t primitive_count, const void* indices, Format index_format,
                                 const void* vertices, std::uint32_t stride);
  // Drawing from buffers. The device holds a reference to the vertex buffer
  // of stream 0 (the only stream) and to the index buffer until they are
  // replaced or the device goes; base_vertex_index is added to every index.
  // A draw from a buffer that is locked, or that reads past its end, is
  // ERR_INVALIDCALL.
  long set_stream_source(std::uint32_t stream, VertexBuffer* vb, std::uint32_t stride);
  long get_stream_source(std::uint32_t stream, VertexBuffer** vb, std::uint32_t& stride) const;
  long set_indices(IndexBuffer* ib, std::uint32_t base_vertex_index);
  IndexBuffer* get_indices() const;
  long draw_primitive(PrimitiveType type, std::uint32_t start_vertex, std::uint32_t primitive_count);
  long draw_indexed_primitive(PrimitiveType type, std::uint32_t min_index, std::uint32_t num_vertices,
                              std::uint32_t start_index, std::uint32_t primitive_count);
  // Faces [first_face, first_face + face_count) of a mesh as a triangle
  // list, from its own vertices and indices, in the vertex format set with
  // set_fvf. ERR_INVALIDCALL while the mesh is locked.
  long draw_mesh(const Mesh& mesh, std::uint32_t first_face, std::uint32_t face_count);

  // ---- counters, for tests and benchmarks
  struct Stats {
    std::uint64_t render_state_calls = 0;
    std::uint64_t stage_state_calls = 0;
    std::uint64_t draw_calls = 0;
    std::uint64_t buffer_uploads = 0;       // buffer objects made or updated
    std::uint64_t buffer_upload_bytes = 0;  // bytes those sent to GL
  };
  const Stats& stats() const;
  void reset_stats();

  struct Impl;

 private:
  friend class System;
  explicit Device(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d_;
};

// Vertices a primitive count needs (0 for an unknown type).
std::uint32_t vertex_count(PrimitiveType type, std::uint32_t primitive_count);

}  // namespace gfx
