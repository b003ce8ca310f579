// Inside of the device: the shadow state, the GL objects and the bookkeeping
// that turns state changes into GL calls. Only the graphics layer includes it.
#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "platform/gfx/glbuffer.h"
#include "platform/gfx/glfuncs.h"

namespace gfx {

// What the implementation offers, read once by the system.
struct ImplementationFacts {
  GLFuncs gl;
  bool usable = false;
};

struct System::Info {
  ImplementationFacts facts;
  // The context the facts were read with, and its surface: the first device
  // takes them over instead of making a context of its own.
  std::unique_ptr<QOpenGLContext> spare_ctx;
  std::unique_ptr<QOffscreenSurface> spare_surface;
};

// A framebuffer that drawing goes to: colour, optional depth/stencil, and for
// a multisampled one a single-sample copy to resolve into.
struct RenderTarget {
  GLuint fbo = 0, color = 0, depth = 0;
  GLuint resolve_fbo = 0, resolve_color = 0;
  std::uint32_t width = 0, height = 0, samples = 0;
  Format color_format = FMT_UNKNOWN, depth_format = FMT_UNKNOWN;
  bool has_depth = false, has_stencil = false;
};

// Draw-time state groups: applied just before a draw because they depend on
// the vertex format, the viewport or on several states at once.
enum DirtyBits : std::uint32_t {
  DIRTY_MODELVIEW = 1u << 0,
  DIRTY_PROJECTION = 1u << 1,
  DIRTY_LIGHTING = 1u << 2,   // lighting switch, material and its colour sources
  DIRTY_LIGHTS = 1u << 3,
  DIRTY_CLIPPLANES = 1u << 4,
  DIRTY_POINTS = 1u << 5,
  DIRTY_UNITS = 1u << 6,      // which texture units are on and what they sample
  DIRTY_ALL = 0xFFFFFFFFu,
};
enum StageDirtyBits : std::uint8_t {
  SDIRTY_TEXCOORD = 1u << 0,
  SDIRTY_TEXMATRIX = 1u << 1,
  SDIRTY_SAMPLER = 1u << 2,
  SDIRTY_ALL = 0xFF,
};

struct LightSlot {
  Light light;
  bool enabled = false;
};

// What GL has on a texture unit, to skip calls that change nothing.
struct UnitTrack {
  GLenum enabled_target = 0xFFFFFFFFu;  // unknown at first
  GLuint bound = 0xFFFFFFFFu;
  int gen = -1;                          // texture-coordinate generation mode in force
  bool identity_matrix = false;
};

struct Device::Impl {
  // identity
  DeviceType type = DEVTYPE_HAL;
  std::uint32_t behaviour = 0;
  QWindow* focus = nullptr;
  PresentParameters pp;
  Caps caps;
  bool lost = false;
  bool in_scene = false;
  // A state change found no current context: GL missed it, so everything is
  // applied again from the shadow copy once the context is back.
  bool stale = false;

  // GL
  std::unique_ptr<QOffscreenSurface> surface;
  std::unique_ptr<QOpenGLContext> ctx;
  GLFuncs gl;
  RenderTarget back_buffer;
  RenderTarget* target = nullptr;  // where drawing goes now
  // The texture and depth surface behind `target` when it is not the back buffer.
  Texture* target_texture = nullptr;
  DepthSurface* target_depth = nullptr;
  GLuint white_texture = 0;        // sampled by stages that have no texture

  // shadow state
  std::array<std::uint32_t, render_state_count> rs{};
  std::array<std::array<std::uint32_t, stage_state_count>, max_texture_stages> tss{};
  Matrix world, view, projection;
  std::array<Matrix, max_texture_stages> tex_matrix;
  Material material;
  std::map<std::uint32_t, LightSlot> lights;
  std::array<std::array<float, 4>, 6> clip_planes{};
  Viewport viewport;
  std::array<BaseTexture*, max_texture_stages> textures{};
  std::uint32_t fvf = 0;

  // translation bookkeeping
  std::uint32_t dirty = DIRTY_ALL;
  std::array<std::uint8_t, max_texture_stages> stage_dirty{};
  std::array<UnitTrack, max_texture_stages> units{};
  unsigned active_unit = 0xFFFFFFFFu;
  unsigned active_client_unit = 0xFFFFFFFFu;
  unsigned enabled_stages = 0;       // stages before the first disabled one
  int last_rhw = -1;                 // the kind of vertices the draw-time state was built for
  std::uint32_t last_fvf = 0xFFFFFFFFu;
  std::vector<float> scratch;
  Stats stats;

  // buffers (devdraw.cpp)
  std::shared_ptr<BufferObjects> buffer_objects = std::make_shared<BufferObjects>();
  GLuint bound_array = 0xFFFFFFFFu, bound_element = 0xFFFFFFFFu;  // unknown at first
  VertexBuffer* stream = nullptr;       // referenced
  std::uint32_t stream_stride = 0;
  IndexBuffer* index_source = nullptr;  // referenced
  std::uint32_t base_vertex = 0;
  void bind_buffer(GLenum target, GLuint name);
  // Buffer objects whose arrays died since the last draw.
  void delete_dead_buffers();

  // ---- lifecycle (device.cpp)
  bool make_current();
  // make_current() for a state change; remembers a miss.
  bool current_for_state();
  long build_target(RenderTarget& t, std::uint32_t width, std::uint32_t height, Format color, Format depth,
                    std::uint32_t samples, bool during_reset);
  void destroy_target(RenderTarget& t);
  void bind_target();
  void reset_state_to_defaults();

  // ---- translation (devstate.cpp)
  void apply_all();
  void apply_render_state(std::uint32_t state);
  void apply_stage_state(std::uint32_t stage, std::uint32_t type, std::uint32_t old_value);
  void apply_combiner(unsigned stage, bool alpha);
  // The unit's constant colour: the stage's own constant when it reads it,
  // else the texture factor.
  void apply_unit_color(unsigned stage);
  void select_unit(unsigned unit);
  void select_client_unit(unsigned unit);
  void apply_viewport();
  // Draw-time state for vertices of this layout.
  void flush(const FvfLayout& layout);
  void flush_units();
  void flush_transforms(bool rhw);
  void flush_lights();
  void flush_clip_planes();
  void flush_lighting(const FvfLayout& layout, bool rhw);
  void flush_points(bool rhw);
  void flush_stage(unsigned stage, const FvfLayout& layout);
  void apply_sampler(unsigned stage, BaseTexture* tex);
  float depth_bias_step() const;
};

}  // namespace gfx
