/*
 * Draws text from a texture holding the printable ASCII characters, painted once with Qt. Init
 * picks the texture size, paints the glyphs, records their texture coordinates and copies their
 * coverage into the alpha channel. The drawing methods then save the device state, set their own,
 * turn each visible character into two triangles in a shared byte buffer and send it in batches.
 * They draw nothing unless device, texture, buffer and render-state manager are all present. A
 * device reset drops and refills only the buffer.
 */
#include "render/font/d3dfont.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/saturate.h"
#include "core/wnd/wnd.h"
#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "platform/gfx/texture.h"
#include "render/device/device.h"
#include "render/rsman/rsman.h"
#include "render/vport/vport.h"

namespace {

constexpr std::uint32_t kFvfScreen = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;  // 0x144
constexpr std::uint32_t kFvf3D = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1;          // 0x112
constexpr std::uint32_t kScreenStride = 28;
constexpr std::uint32_t k3DStride = 32;
// A screen batch is drawn once it passes 294 vertices (49 characters), which
// always leaves room for one more character in the 300-vertex buffer.
constexpr std::uint32_t kScreenBatchVertices = 294;

struct ScreenVertex {
  float x, y, z, rhw;
  std::uint32_t color;
  float tu, tv;
};
struct Vertex3D {
  float x, y, z, nx, ny, nz, tu, tv;
};
// The vertices are written straight into a byte buffer and read back by stride, so padding in
// either structure would shift every vertex after the first.
static_assert(sizeof(ScreenVertex) == kScreenStride && sizeof(Vertex3D) == k3DStride, "font vertex layouts");

// Keeps the index c - 32 within 0 to 94. Everything else, including tabs and each byte of a
// multi-byte UTF-8 character, is skipped by the text loops without advancing the position.
bool printable(unsigned char c) { return c >= 32 && c <= 126; }

}  // namespace

CD3dFont::CD3dFont(gCore* core) : CLocalObj(core) {}

CD3dFont::~CD3dFont() {
  if (m_texture) m_texture->Release();
  m_texture = nullptr;
}

// 0 means unknown, which Init treats as no limit.
std::uint32_t CD3dFont::get_max_texture_width() const { return m_dev ? m_dev->caps().max_texture_width : 0; }

const float* CD3dFont::get_tex_coords(int ch) const {
  return ch >= 32 && ch <= 126 ? m_tex_coords[ch - 32] : nullptr;
}

// May be called again: the old texture is released before the new one is made. The buffer is
// filled last, once the texels are in place.
bool CD3dFont::Init(gfx::Device* dev, const char* name, std::uint32_t height, std::uint32_t flags) {
  m_dev = dev;
  m_font_name = name ? name : "";
  m_font_height = height;
  m_flags = flags;
  m_text_scale = 1.0f;
  if (!dev || height == 0) return false;

  // Heights up to 20 use 256 texels a side, 21 to 40 use 512, and larger ones 1024.
  std::uint32_t size = height > 40 ? 1024 : (height > 20 ? 512 : 256);
  const std::uint32_t max_width = get_max_texture_width();
  if (max_width > 0 && max_width < size) {
    // With a height of 48 and a device limit of 512, the size falls from 1024 to 512, the scale is
    // 0.5 and the glyph cell below becomes 24 pixels.
    m_text_scale = float(max_width) / float(size);
    size = max_width;
  }
  m_tex_width = m_tex_height = size;

  if (m_texture) {
    m_texture->Release();
    m_texture = nullptr;
  }
  if (gfx::failed(gfx::Texture::create(dev, size, size, 1, 0, gfx::FMT_A4R4G4B4, gfx::POOL_MANAGED, &m_texture)))
    return false;

  // The glyphs are made at the scaled height, so that a shrunk texture
  // still holds them; drawing enlarges them back by the text scale. The
  // pixel size is chosen so that ascent plus descent fit the cell.
  const int cell = std::max(1, int(std::lround(double(height) * m_text_scale)));
  QFont font;
  font.setFamilies(font_families_for(m_font_name));
  font.setBold((flags & D3DFONT_BOLD) != 0);
  font.setItalic((flags & D3DFONT_ITALIC) != 0);
  font.setStyleStrategy(QFont::PreferAntialias);
  int px = cell;
  font.setPixelSize(px);
  // Each pass shrinks in proportion but by at least one pixel, so the loop must end. With a cell
  // of 24 and a font height of 28 at 24 pixels, the next try is 24 * 24 / 28, cut to 20.
  while (px > 1 && QFontMetrics(font).height() > cell) {
    px = std::max(1, std::min(px - 1, int(double(px) * cell / QFontMetrics(font).height())));
    font.setPixelSize(px);
  }
  const QFontMetrics fm(font);
  const int top_pad = std::max(0, (cell - fm.height()) / 2);

  QImage img(static_cast<int>(size), static_cast<int>(size), QImage::Format_RGB32);
  img.fill(Qt::black);
  bool fits = true;
  {
    // The painter lives only in this block, so painting has ended before the pixels are read
    // below.
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(Qt::white);
    int x = 0, y = 0;
    const float W = float(size), H = float(size);
    for (int c = 32; c <= 126 && fits; ++c) {
      const QChar ch{char16_t(c)};
      const int w = fm.horizontalAdvance(ch);
      // The extra pixel leaves a gap between neighbours, as cell + 1 does between rows, so linear
      // filtering at a glyph's edge does not pick up the next glyph.
      if (x + w + 1 > int(size)) {
        x = 0;
        y += cell + 1;
      }
      // A glyph below the texture's last row would be cut off.
      if (y + cell > int(size) || w + 1 > int(size)) {
        fits = false;
        break;
      }
      p.drawText(QPointF(x, y + top_pad + fm.ascent()), QString(ch));
      // Left, top, right and bottom as fractions of the texture. The gap is left out, so right
      // minus left gives the advance width and bottom minus top the cell height; all later
      // measuring relies on this.
      float* tc = m_tex_coords[c - 32];
      tc[0] = float(x) / W;
      tc[1] = float(y) / H;
      tc[2] = float(x + w) / W;
      tc[3] = float(y + cell) / H;
      x += w + 1;
    }
  }
  // Without a texture the drawing methods return early, so a partly filled coordinate table is
  // never drawn from.
  if (!fits) {
    m_texture->Release();
    m_texture = nullptr;
    return false;
  }

  // White texels with the glyph's coverage (the blue value's upper four
  // bits) as alpha.
  gfx::LockedRect lr;
  if (gfx::failed(m_texture->lock_rect(0, lr, nullptr, 0))) return false;
  for (std::uint32_t y = 0; y < size; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(int(y)));
    // Rows are stepped by the locked pitch, which may be larger than two bytes per texel times the
    // width.
    auto* row = static_cast<std::uint8_t*>(lr.bits) + std::size_t(y) * std::size_t(lr.pitch);
    for (std::uint32_t x = 0; x < size; ++x) {
      // A blue value of 200 gives 12, and the texel becomes 0xCFFF: alpha 12 of 15 over full
      // white.
      const std::uint16_t a = std::uint16_t((qBlue(src[x]) >> 4) & 0xF);
      const std::uint16_t texel = std::uint16_t((a << 12) | 0x0FFF);
      std::memcpy(row + x * 2, &texel, 2);
    }
  }
  m_texture->unlock_rect(0);

  v_on_restore_local_objects();
  return true;
}

// A non-empty buffer is also the sign that drawing is allowed. The texture is in the managed pool,
// so neither hook has to touch it.
void CD3dFont::v_on_restore_local_objects() {
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_buffer.assign(kBufferBytes, 0);
}

void CD3dFont::v_on_delete_local_objects() {
  m_buffer.clear();
  m_buffer.shrink_to_fit();
}

// Every glyph has the same cell height, so the space stands for all of them. Dividing by the text
// scale undoes the shrinking: a 24-texel cell at scale 0.5 gives a 48-pixel line.
float CD3dFont::line_height() const {
  const float* blank = m_tex_coords[0];
  return (blank[3] - blank[1]) * float(m_tex_height) / m_text_scale;
}

// Measures the widest line and the sum of line heights. With advances of 10, 12 and 9 and a line
// of 20, "AB\nC" gives 22 by 40. Spaces count towards the width, and a trailing newline adds a
// line.
ISize CD3dFont::GetTextExtent(const char* text) const {
  if (!text || !*text) return ISize(0, 0);
  const float line = line_height();
  float x = 0.0f, widest = 0.0f, h = line;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      x = 0.0f;
      h += line;
      continue;
    }
    if (!printable(*p)) continue;
    const float* tc = m_tex_coords[*p - 32];
    x += (tc[2] - tc[0]) * float(m_tex_width) / m_text_scale;
    widest = std::max(widest, x);
  }
  return ISize(saturate_cast<int>(widest), saturate_cast<int>(h));
}

// Overwrites device state without saving it, so a StateScope must already be open. Depth testing
// follows the flags given to Init; filtering and two-sidedness follow the flags of this call.
void CD3dFont::apply_rs(std::uint32_t flags) {
  CRsMan* rs = core && core->device ? core->device->get_rs_man() : nullptr;
  if (!rs) return;
  m_dev->set_texture(0, m_texture);
  rs->set_rs(gfx::RS_ZENABLE, (m_flags & D3DFONT_ZENABLE) ? 1 : 0);
  rs->set_rs(gfx::RS_ALPHABLENDENABLE, 1);
  rs->set_rs(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
  rs->set_rs(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
  rs->set_rs(gfx::RS_ALPHATESTENABLE, 1);
  // Drops the empty part of each cell. The lowest non-zero coverage, 1 of 15, is about 17 of 255
  // and still passes with an opaque colour.
  rs->set_rs(gfx::RS_ALPHAREF, 8);
  rs->set_rs(gfx::RS_ALPHAFUNC, gfx::CMP_GREATEREQUAL);
  rs->set_rs(gfx::RS_FILLMODE, gfx::FILL_SOLID);
  rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_CCW);
  rs->set_rs(gfx::RS_STENCILENABLE, 0);
  rs->set_rs(gfx::RS_CLIPPING, 1);
  rs->set_rs(gfx::RS_EDGEANTIALIAS, 0);
  rs->set_rs(gfx::RS_CLIPPLANEENABLE, 0);
  rs->set_rs(gfx::RS_VERTEXBLEND, 0);
  rs->set_rs(gfx::RS_INDEXEDVERTEXBLENDENABLE, 0);
  rs->set_rs(gfx::RS_FOGENABLE, 0);
  // The texels are white, so the product takes its colour from the diffuse input, and its alpha is
  // the glyph's coverage times the diffuse alpha.
  rs->tss_color(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
  rs->tss_alpha(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
  rs->mipmap(0, TEX_FILTER_POINT);
  rs->set_tss(0, gfx::TSS_TEXCOORDINDEX, 0);
  rs->set_tss(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
  rs->set_tss(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  rs->set_tss(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
  // Has to follow the mipmap call above, which selects point filtering; likewise the two-sided
  // flag below replaces the cull mode set earlier.
  if (flags & D3DFONT_FILTERED) {
    rs->set_tss(0, gfx::TSS_MINFILTER, gfx::TEXF_LINEAR);
    rs->set_tss(0, gfx::TSS_MAGFILTER, gfx::TEXF_LINEAR);
  }
  if (flags & D3DFONT_TWOSIDED) rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_NONE);
}

// Text without a visible character leaves the count at 0 and draws nothing. The caller must set
// its count back to 0 before filling the buffer again.
void CD3dFont::flush(std::uint32_t vertices, std::uint32_t stride) {
  if (vertices >= 3) m_dev->draw_primitive_up(gfx::PT_TRIANGLELIST, vertices / 3, m_buffer.data(), stride);
}

namespace {

// Everything text drawing changes, captured before and put back after.
class StateScope {
 public:
  StateScope(gfx::Device* dev, CRsMan* rs) : dev_(dev), rs_(rs) {
    rs_level_ = rs_->capture_rs();
    tss_level_ = rs_->capture_tss();
    texture_ = dev_->get_texture(0);
    fvf_ = dev_->get_fvf();
  }
  // Runs on every way out of a drawing method, early returns included. The two captured levels are
  // restored in the reverse order of their capture.
  ~StateScope() {
    dev_->set_texture(0, texture_);
    if (fvf_) dev_->set_fvf(fvf_);
    rs_->restore_tss(tss_level_);
    rs_->restore_rs(rs_level_);
  }
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

 private:
  gfx::Device* dev_;
  CRsMan* rs_;
  int rs_level_ = 0, tss_level_ = 0;
  gfx::BaseTexture* texture_ = nullptr;
  std::uint32_t fvf_ = 0;
};

}  // namespace

// The guard comes before the scope because StateScope uses both pointers at once.
void CD3dFont::RenderText(float x, float y, std::uint32_t color, const char* text, std::uint32_t flags) {
  CRsMan* rs = core && core->device ? core->device->get_rs_man() : nullptr;
  if (!m_dev || !m_texture || m_buffer.empty() || !rs || !text) return;
  StateScope scope(m_dev, rs);
  apply_rs(flags);
  m_dev->set_fvf(kFvfScreen);

  // Centres the text block as a whole; its lines still share one left edge. The halves are
  // integers, so a width of 25 moves the text by 12.
  if (flags & D3DFONT_CENTERED) {
    const ISize e = GetTextExtent(text);
    x -= float(e.cx / 2);
    y -= float(e.cy / 2);
  }
  // Whole pixels; positions projected from a scene may lie far beyond any
  // int, where truncating the float itself keeps them defined.
  const float start_x = std::trunc(x + 0.5f);
  float sx = start_x, sy = std::trunc(y + 0.5f);
  const float line = line_height();
  auto* v = reinterpret_cast<ScreenVertex*>(m_buffer.data());
  std::uint32_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      sx = start_x;
      sy += line;
      continue;
    }
    if (!printable(*p)) continue;
    const float* tc = m_tex_coords[*p - 32];
    const float w = (tc[2] - tc[0]) * float(m_tex_width) / m_text_scale;
    const float h = (tc[3] - tc[1]) * float(m_tex_height) / m_text_scale;
    if (*p != ' ') {
      // The half-pixel shift lines texel centres up with pixel centres under Direct3D 9 rules,
      // which keeps unscaled text sharp.
      const float l = sx - 0.5f, t = sy - 0.5f, r = sx + w - 0.5f, b = sy + h - 0.5f;
      // Two triangles, both clockwise on screen, so culling of counter-clockwise faces keeps them.
      // A changed vertex order would make the text vanish unless it is drawn two-sided.
      v[n++] = ScreenVertex{l, b, 0.0f, 1.0f, color, tc[0], tc[3]};
      v[n++] = ScreenVertex{l, t, 0.0f, 1.0f, color, tc[0], tc[1]};
      v[n++] = ScreenVertex{r, b, 0.0f, 1.0f, color, tc[2], tc[3]};
      v[n++] = ScreenVertex{r, t, 0.0f, 1.0f, color, tc[2], tc[1]};
      v[n++] = ScreenVertex{r, b, 0.0f, 1.0f, color, tc[2], tc[3]};
      v[n++] = ScreenVertex{l, t, 0.0f, 1.0f, color, tc[0], tc[1]};
    }
    sx += w;
    // At 294 vertices nothing is sent; the next visible character makes 300, and 100 triangles go
    // out.
    if (n > kScreenBatchVertices) {
      flush(n, kScreenStride);
      n = 0;
    }
  }
  flush(n, kScreenStride);
}

// Positions run from -1 to 1 across the viewport, with y = -1 at the top: x = 0 in an 800-wide
// viewport starting at 0 is pixel 400. The centring flag has no effect here.
void CD3dFont::RenderTextScaled(float x, float y, float z, float x_scale, float y_scale, std::uint32_t color,
                                const char* text, std::uint32_t flags) {
  CRsMan* rs = core && core->device ? core->device->get_rs_man() : nullptr;
  if (!m_dev || !m_texture || m_buffer.empty() || !rs || !text) return;
  StateScope scope(m_dev, rs);
  apply_rs(flags);
  m_dev->set_fvf(kFvfScreen);

  gfx::Viewport vp;
  m_dev->get_viewport(vp);
  const float vw = float(vp.width), vh = float(vp.height);
  const float start_x = float(vp.x) + (x + 1.0f) * vw / 2.0f;
  float sx = start_x, sy = float(vp.y) + (y + 1.0f) * vh / 2.0f;
  // The cell height in texels. Dividing by it makes y_scale the line height as a share of the
  // viewport, so 0.05 of 600 gives 30 pixels whatever size the font was made at. The test below
  // also rejects a NaN.
  const float L = (m_tex_coords[0][3] - m_tex_coords[0][1]) * float(m_tex_height);
  if (!(L > 0.0f)) return;
  auto* v = reinterpret_cast<ScreenVertex*>(m_buffer.data());
  std::uint32_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      sx = start_x;
      sy += y_scale * vh;
      continue;
    }
    if (!printable(*p)) continue;
    const float* tc = m_tex_coords[*p - 32];
    const float w = (tc[2] - tc[0]) * float(m_tex_width) * x_scale * vw / L;
    const float h = (tc[3] - tc[1]) * float(m_tex_height) * y_scale * vh / L;
    if (*p != ' ') {
      const float l = sx - 0.5f, t = sy - 0.5f, r = sx + w - 0.5f, b = sy + h - 0.5f;
      v[n++] = ScreenVertex{l, b, z, 1.0f, color, tc[0], tc[3]};
      v[n++] = ScreenVertex{l, t, z, 1.0f, color, tc[0], tc[1]};
      v[n++] = ScreenVertex{r, b, z, 1.0f, color, tc[2], tc[3]};
      v[n++] = ScreenVertex{r, t, z, 1.0f, color, tc[2], tc[1]};
      v[n++] = ScreenVertex{r, b, z, 1.0f, color, tc[2], tc[3]};
      v[n++] = ScreenVertex{l, t, z, 1.0f, color, tc[0], tc[1]};
    }
    sx += w;
    if (n > kScreenBatchVertices) {
      flush(n, kScreenStride);
      n = 0;
    }
  }
  flush(n, kScreenStride);
}

// Builds the text in the z = 0 plane at a tenth of a unit per pixel, with y upwards, and relies on
// the transforms already set on the device. The vertices carry a normal instead of a colour, so
// there is no colour argument.
void CD3dFont::Render3DText(const char* text, std::uint32_t flags) {
  CRsMan* rs = core && core->device ? core->device->get_rs_man() : nullptr;
  if (!m_dev || !m_texture || m_buffer.empty() || !rs || !text) return;
  StateScope scope(m_dev, rs);
  apply_rs(flags);
  m_dev->set_fvf(kFvf3D);

  float start_x = 0.0f, y = 0.0f;
  if (flags & D3DFONT_CENTERED) {
    // Centred on the origin: the lines run downwards from half the height above it.
    const ISize e = GetTextExtent(text);
    // An extent of 200 by 40 starts at x = -10, y = 2.
    start_x = -float(e.cx) * 0.1f / 2.0f;
    y = float(e.cy) * 0.1f / 2.0f;
  }
  float x = start_x;
  const float line = line_height() * 0.1f;
  // Rounded down to a multiple of six so that no character is split between batches: room for 31
  // vertices counts as 30.
  const std::uint32_t capacity = kBufferBytes / k3DStride / 6 * 6;  // whole characters
  auto* v = reinterpret_cast<Vertex3D*>(m_buffer.data());
  std::uint32_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      x = start_x;
      y -= line;
      continue;
    }
    if (!printable(*p)) continue;
    const float* tc = m_tex_coords[*p - 32];
    const float w = (tc[2] - tc[0]) * float(m_tex_width) / (m_text_scale * 10.0f);
    const float h = (tc[3] - tc[1]) * float(m_tex_height) / (m_text_scale * 10.0f);
    if (*p != ' ') {
      v[n++] = Vertex3D{x, y - h, 0.0f, 0.0f, 0.0f, -1.0f, tc[0], tc[3]};
      v[n++] = Vertex3D{x, y, 0.0f, 0.0f, 0.0f, -1.0f, tc[0], tc[1]};
      v[n++] = Vertex3D{x + w, y - h, 0.0f, 0.0f, 0.0f, -1.0f, tc[2], tc[3]};
      v[n++] = Vertex3D{x + w, y, 0.0f, 0.0f, 0.0f, -1.0f, tc[2], tc[1]};
      v[n++] = Vertex3D{x + w, y - h, 0.0f, 0.0f, 0.0f, -1.0f, tc[2], tc[3]};
      v[n++] = Vertex3D{x, y, 0.0f, 0.0f, 0.0f, -1.0f, tc[0], tc[1]};
    }
    x += w;
    // Checked after each character, so there is room for six more vertices whenever the next one
    // is written.
    if (n + 6 > capacity) {
      flush(n, k3DStride);
      n = 0;
    }
  }
  flush(n, k3DStride);
}

void CD3dFont::render_text_in_3d(CBaseVport* view, const VEC& pos, const MAT& world, const char* text,
                                 std::uint32_t color, std::uint32_t flags) {
  if (!view) return;
  VEC s;
  if (!view->proj_3dpos_to_screen(pos, s, world)) return;
  // Projected points are window pixels; the view draws at aa scale times them.
  const float aa = float(view->get_aa_scale() < 1 ? 1 : view->get_aa_scale());
  // Only the position is scaled: at an aa scale of 2, window point (100, 50) becomes (200, 100),
  // while the glyphs keep their pixel size.
  RenderText(s.x * aa, s.y * aa, color, text, flags);
}
