// Drawing from user memory: vertex arrays straight from the caller's
// vertices, in the layout the vertex format gives.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/devimpl.h"

namespace gfx {

namespace {

GLenum gl_mode(PrimitiveType type) {
  switch (type) {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLELIST: return GL_TRIANGLES;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
  }
  return GL_POINTS;
}

void client_state(GLenum array, bool on) {
  if (on)
    glEnableClientState(array);
  else
    glDisableClientState(array);
}

}  // namespace

struct DrawCall {
  PrimitiveType type;
  std::uint32_t primitive_count;
  const void* vertices;
  std::uint32_t stride;
  const void* indices;  // null: not indexed
  Format index_format;
  std::uint32_t min_index;
  std::uint32_t num_vertices;
};

static long draw(Device::Impl& d, const DrawCall& c) {
  if (c.type < PT_POINTLIST || c.type > PT_TRIANGLEFAN) return ERR_INVALIDCALL;
  const FvfLayout l = decode_fvf(d.fvf);
  if (!l.valid || !l.has_position) return ERR_INVALIDCALL;
  if (!c.vertices || c.stride < l.stride) return ERR_INVALIDCALL;
  if (c.indices && c.index_format != FMT_INDEX16 && c.index_format != FMT_INDEX32) return ERR_INVALIDCALL;
  if (c.primitive_count == 0) return OK;
  const std::uint32_t count = vertex_count(c.type, c.primitive_count);

  // The vertices GL may read: all of them, or the range the indices claim.
  // Every index is checked against that range, so a bad index cannot make
  // GL read outside the caller's memory.
  std::uint32_t first = 0, end = count;
  if (c.indices) {
    first = c.min_index;
    end = c.min_index + c.num_vertices;
    if (c.num_vertices == 0 || end < first) return ERR_INVALIDCALL;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t idx;
      if (c.index_format == FMT_INDEX16) {
        std::uint16_t v;
        std::memcpy(&v, static_cast<const char*>(c.indices) + i * 2, 2);
        idx = v;
      } else {
        std::memcpy(&idx, static_cast<const char*>(c.indices) + i * 4, 4);
      }
      if (idx < first || idx >= end) return ERR_INVALIDCALL;
    }
  }

  ++d.stats.draw_calls;
  if (d.lost || !d.target) return OK;  // nothing to draw on until a reset succeeds
  if (!d.make_current()) return ERR_DEVICELOST;
  d.bind_target();
  d.flush(l);

  const char* base = static_cast<const char*>(c.vertices);
  const GLsizei stride = GLsizei(c.stride);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (l.rhw) {
    // x, y in pixels, z, and rhw = 1/w: send (x, y, z, 1) * w so that the
    // perspective division gives the pixel back and attributes are
    // interpolated with the right perspective.
    d.scratch.resize(std::size_t(end) * 4);
    for (std::uint32_t i = first; i < end; ++i) {
      float p[4];
      std::memcpy(p, base + std::size_t(i) * c.stride + std::size_t(l.position), sizeof p);
      const float w = (p[3] > 0.0f && std::isfinite(p[3])) ? 1.0f / p[3] : 1.0f;
      float* out = &d.scratch[std::size_t(i) * 4];
      out[0] = p[0] * w;
      out[1] = p[1] * w;
      out[2] = p[2] * w;
      out[3] = w;
    }
    glVertexPointer(4, GL_FLOAT, 0, d.scratch.data());
  } else {
    glVertexPointer(3, GL_FLOAT, stride, base + l.position);
  }

  const bool normals = l.normal >= 0 && !l.rhw;
  client_state(GL_NORMAL_ARRAY, normals);
  if (normals) glNormalPointer(GL_FLOAT, stride, base + l.normal);

  client_state(GL_COLOR_ARRAY, l.diffuse >= 0);
  if (l.diffuse >= 0)
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + l.diffuse);
  else
    glColor4f(1, 1, 1, 1);  // a vertex without colour is white

  const bool lit = !l.rhw && d.rs[RS_LIGHTING] != 0;
  const bool secondary = l.specular >= 0 && !lit && d.rs[RS_SPECULARENABLE] != 0;
  client_state(GL_SECONDARY_COLOR_ARRAY, secondary);
  if (secondary) d.gl.SecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + l.specular);

  const unsigned units_n = unsigned(std::min<GLint>(GLint(max_texture_stages), d.gl.max_texture_units));
  for (unsigned u = 0; u < units_n; ++u) {
    bool array = false;
    if (u < d.enabled_stages) {
      const std::uint32_t tci = d.tss[u][TSS_TEXCOORDINDEX];
      const std::uint32_t set = tci & 0xFFFF;
      const bool generated = !l.rhw && (tci >> 16) != 0;
      if (!generated && set < l.tex_count) {
        d.select_client_unit(u);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(GLint(l.tex_dim[set]), GL_FLOAT, stride, base + l.tex[set]);
        array = true;
      } else {
        d.gl.MultiTexCoord4f(GL_TEXTURE0 + u, 0, 0, 0, 1);
      }
    }
    if (!array) {
      d.select_client_unit(u);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }

  if (c.indices) {
    glDrawElements(gl_mode(c.type), GLsizei(count),
                   c.index_format == FMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, c.indices);
  } else {
    glDrawArrays(gl_mode(c.type), 0, GLsizei(count));
  }
  return OK;
}

long Device::draw_primitive_up(PrimitiveType type, std::uint32_t primitive_count, const void* vertices,
                               std::uint32_t stride) {
  return draw(*d_, DrawCall{type, primitive_count, vertices, stride, nullptr, FMT_UNKNOWN, 0, 0});
}

long Device::draw_indexed_primitive_up(PrimitiveType type, std::uint32_t min_index, std::uint32_t num_vertices,
                                       std::uint32_t primitive_count, const void* indices, Format index_format,
                                       const void* vertices, std::uint32_t stride) {
  if (!indices) return ERR_INVALIDCALL;
  return draw(*d_, DrawCall{type, primitive_count, vertices, stride, indices, index_format, min_index, num_vertices});
}

}  // namespace gfx
