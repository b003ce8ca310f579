// A texture font: at initialisation the printable ASCII characters (32 to
// 126) of a font are drawn into one glyph texture and each character's
// rectangle in it recorded; drawing then emits two textured triangles per
// character from a small batch buffer. Text can be drawn in screen pixels,
// in viewport units, flat in 3D space, and at the screen position of a 3D
// point. Other bytes (Chinese text included) are skipped.
//
// The glyph texture survives a device reset; the batch buffer is released
// and made again with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/irect.h"
#include "core/math/mat.h"
#include "core/math/vec.h"
#include "render/core/core.h"

class CBaseVport;
namespace gfx {
class Device;
class Texture;
}  // namespace gfx

// Creation flags.
enum : std::uint32_t { D3DFONT_BOLD = 1, D3DFONT_ITALIC = 2, D3DFONT_ZENABLE = 4 };
// Drawing flags.
enum : std::uint32_t { D3DFONT_CENTERED = 1, D3DFONT_TWOSIDED = 2, D3DFONT_FILTERED = 4 };

class CD3dFont : public CLocalObj {
 public:
  static constexpr std::uint32_t kBufferBytes = 8400;  // 300 screen vertices of 28 bytes

  explicit CD3dFont(gCore* core);
  ~CD3dFont() override;
  CD3dFont(const CD3dFont&) = delete;
  CD3dFont& operator=(const CD3dFont&) = delete;

  // Draws the glyphs of the font `name` with a character cell `height`
  // pixels high into the glyph texture (256, 512 or 1024 square by height,
  // shrunk to the device's maximum with the glyphs made smaller in the same
  // ratio), then makes the batch buffer. False when the texture cannot be
  // made or the glyphs do not fit into it.
  bool Init(gfx::Device* dev, const char* name, std::uint32_t height, std::uint32_t flags);

  void v_on_restore_local_objects() override;
  void v_on_delete_local_objects() override;

  // Width of the widest line and height of all lines, in screen pixels.
  // A newline starts a line; other bytes outside 32 to 126 take no room.
  ISize GetTextExtent(const char* text) const;

  // Text in screen pixels with its top-left corner at (x, y) (its centre
  // with D3DFONT_CENTERED).
  void RenderText(float x, float y, std::uint32_t color, const char* text, std::uint32_t flags);
  // Text placed in viewport units (-1 to 1 across the viewport from its
  // top-left corner) and sized relative to the viewport: a line is y_scale
  // of the viewport's height, widths keep the glyphs' proportions times x_scale.
  void RenderTextScaled(float x, float y, float z, float x_scale, float y_scale, std::uint32_t color,
                        const char* text, std::uint32_t flags);
  // Text in the x-y plane of the current world transform, one pixel of the
  // glyph texture = 0.1 unit, from the origin to the right and downwards
  // (centred on the origin with D3DFONT_CENTERED).
  void Render3DText(const char* text, std::uint32_t flags);
  // RenderText at the screen position of a 3D point; nothing when the point
  // is behind the camera or beyond its far plane.
  void render_text_in_3d(CBaseVport* view, const VEC& pos, const MAT& world, const char* text,
                         std::uint32_t color, std::uint32_t flags);

  const std::string& get_font_name() const { return m_font_name; }
  std::uint32_t get_font_height() const { return m_font_height; }
  std::uint32_t get_tex_width() const { return m_tex_width; }
  std::uint32_t get_tex_height() const { return m_tex_height; }
  float get_text_scale() const { return m_text_scale; }
  gfx::Texture* get_texture() const { return m_texture; }
  bool has_buffer() const { return !m_buffer.empty(); }
  // Left, top, right, bottom of a character's glyph in the texture (0 to 1);
  // null outside 32 to 126.
  const float* get_tex_coords(int ch) const;

 protected:
  // The largest texture width the device takes.
  virtual std::uint32_t get_max_texture_width() const;

 private:
  void apply_rs(std::uint32_t flags);
  // Screen pixels of a line (the blank's glyph height over the text scale).
  float line_height() const;
  // Draws the first `vertices` vertices of the buffer as a triangle list.
  void flush(std::uint32_t vertices, std::uint32_t stride);

  gfx::Device* m_dev = nullptr;
  std::string m_font_name;
  std::uint32_t m_font_height = 0;
  std::uint32_t m_flags = 0;
  gfx::Texture* m_texture = nullptr;
  std::vector<std::uint8_t> m_buffer;  // the batch buffer; empty while released
  std::uint32_t m_tex_width = 0;
  std::uint32_t m_tex_height = 0;
  float m_text_scale = 1.0f;
  float m_tex_coords[96][4] = {};
};
