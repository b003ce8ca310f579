// Drawing: vertex arrays in the layout the vertex format gives, straight
// from the caller's memory, or from the GL buffer objects that mirror
// vertex and index buffers and meshes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/d3dxmesh.h"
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

// Where a draw's vertices or indices come from: bytes in system memory, and
// when they belong to a buffer or mesh, its GL mirror of them.
struct Source {
  const std::uint8_t* bytes = nullptr;  // the whole array
  std::size_t size = 0;                 // its bytes (0: not known, caller's memory)
  std::size_t offset = 0;               // where the draw starts reading
  GlMirror* mirror = nullptr;           // null: draw from the bytes
  bool dynamic = false;
};

struct DrawCall {
  PrimitiveType type;
  std::uint32_t primitive_count;
  Source vertices;
  std::uint32_t stride;
  Source indices;  // no bytes: not indexed
  Format index_format;
  std::uint32_t min_index;
  std::uint32_t num_vertices;
};

void Device::Impl::bind_buffer(GLenum target, GLuint name) {
  GLuint& bound = target == GL_ARRAY_BUFFER ? bound_array : bound_element;
  if (bound == name || !gl.BindBuffer) return;
  gl.BindBuffer(target, name);
  bound = name;
}

void Device::Impl::delete_dead_buffers() {
  std::vector<unsigned> dead;
  {
    std::lock_guard<std::mutex> lock(buffer_objects->mutex);
    dead.swap(buffer_objects->dead);
  }
  if (dead.empty() || !gl.DeleteBuffers) return;
  for (unsigned name : dead) {
    if (bound_array == name) bound_array = 0xFFFFFFFFu;
    if (bound_element == name) bound_element = 0xFFFFFFFFu;
  }
  gl.DeleteBuffers(GLsizei(dead.size()), dead.data());
}

// The buffer object of a source, made or brought up to date; 0 when the
// source is drawn from system memory.
static GLuint prepare_source(Device::Impl& d, const Source& s, GLenum target) {
  if (!s.mirror || !d.gl.GenBuffers) return 0;
  std::size_t sent = 0;
  const GLuint name = s.mirror->prepare(d.gl, d.buffer_objects, target, s.bytes, s.size, s.dynamic, sent);
  // prepare() leaves its object bound.
  (target == GL_ARRAY_BUFFER ? d.bound_array : d.bound_element) = name;
  if (sent) {
    ++d.stats.buffer_uploads;
    d.stats.buffer_upload_bytes += sent;
  }
  return name;
}

static long draw(Device::Impl& d, const DrawCall& c) {
  if (c.type < PT_POINTLIST || c.type > PT_TRIANGLEFAN) return ERR_INVALIDCALL;
  const FvfLayout l = decode_fvf(d.fvf);
  if (!l.valid || !l.has_position) return ERR_INVALIDCALL;
  if (!c.vertices.bytes || c.stride < l.stride) return ERR_INVALIDCALL;
  const bool indexed = c.indices.bytes != nullptr;
  if (indexed && c.index_format != FMT_INDEX16 && c.index_format != FMT_INDEX32) return ERR_INVALIDCALL;
  if (c.primitive_count == 0) return OK;
  const std::uint32_t count = vertex_count(c.type, c.primitive_count);
  const std::size_t index_size = c.index_format == FMT_INDEX16 ? 2 : 4;

  // Vertices the source holds from where the draw starts (caller's memory:
  // as many as the draw says).
  const std::uint64_t available =
      c.vertices.size ? (c.vertices.size - std::min(c.vertices.size, c.vertices.offset) + c.stride - l.stride) /
                            c.stride
                      : ~std::uint64_t(0);
  if (indexed && c.indices.size &&
      (c.indices.offset > c.indices.size || std::uint64_t(count) * index_size > c.indices.size - c.indices.offset))
    return ERR_INVALIDCALL;

  // The vertices GL may read: all of them, or the range the indices claim.
  // Every index is checked against that range, so a bad index cannot make
  // GL read outside the vertices. A buffer's largest index is known from its
  // last change: when even that one lies in range, no index needs a look.
  std::uint32_t first = 0, end = count;
  if (indexed) {
    first = c.min_index;
    end = c.min_index + c.num_vertices;
    if (c.num_vertices == 0 || end < first || end > available) return ERR_INVALIDCALL;
    const std::uint8_t* at = c.indices.bytes + c.indices.offset;
    const bool whole_fits =
        c.indices.mirror && first == 0 &&
        c.indices.mirror->max_index(c.indices.bytes, c.indices.size / index_size, index_size == 4) < end;
    if (!whole_fits)
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t idx;
        if (index_size == 2) {
          std::uint16_t v;
          std::memcpy(&v, at + i * 2, 2);
          idx = v;
        } else {
          std::memcpy(&idx, at + i * 4, 4);
        }
        if (idx < first || idx >= end) return ERR_INVALIDCALL;
      }
  } else if (count > available) {
    return ERR_INVALIDCALL;
  }

  ++d.stats.draw_calls;
  if (d.lost || !d.target) return OK;  // nothing to draw on until a reset succeeds
  if (!d.make_current()) return ERR_DEVICELOST;
  d.delete_dead_buffers();
  d.bind_target();
  d.flush(l);

  // Pre-transformed vertices are rewritten on the CPU at every draw, so they
  // come from system memory; everything else from the buffer objects.
  const GLuint vbo = l.rhw ? 0 : prepare_source(d, c.vertices, GL_ARRAY_BUFFER);
  const GLuint ibo = indexed ? prepare_source(d, c.indices, GL_ELEMENT_ARRAY_BUFFER) : 0;
  d.bind_buffer(GL_ARRAY_BUFFER, vbo);
  if (indexed) d.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, ibo);

  const char* base = vbo ? reinterpret_cast<const char*>(std::uintptr_t(c.vertices.offset))
                         : reinterpret_cast<const char*>(c.vertices.bytes + c.vertices.offset);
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

  if (indexed) {
    const void* at = ibo ? reinterpret_cast<const void*>(std::uintptr_t(c.indices.offset))
                         : static_cast<const void*>(c.indices.bytes + c.indices.offset);
    glDrawElements(gl_mode(c.type), GLsizei(count), index_size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, at);
  } else {
    glDrawArrays(gl_mode(c.type), 0, GLsizei(count));
  }
  return OK;
}

long Device::draw_primitive_up(PrimitiveType type, std::uint32_t primitive_count, const void* vertices,
                               std::uint32_t stride) {
  Source v;
  v.bytes = static_cast<const std::uint8_t*>(vertices);
  return draw(*d_, DrawCall{type, primitive_count, v, stride, Source{}, FMT_UNKNOWN, 0, 0});
}

long Device::draw_indexed_primitive_up(PrimitiveType type, std::uint32_t min_index, std::uint32_t num_vertices,
                                       std::uint32_t primitive_count, const void* indices, Format index_format,
                                       const void* vertices, std::uint32_t stride) {
  if (!indices) return ERR_INVALIDCALL;
  Source v, i;
  v.bytes = static_cast<const std::uint8_t*>(vertices);
  i.bytes = static_cast<const std::uint8_t*>(indices);
  return draw(*d_, DrawCall{type, primitive_count, v, stride, i, index_format, min_index, num_vertices});
}

// ---------------------------------------------------------------- from buffers

namespace {

Source buffer_source(const Buffer& b, std::size_t offset) {
  Source s;
  s.bytes = b.bytes();
  s.size = b.desc().size;
  s.offset = offset;
  s.mirror = &b.gl_mirror();
  s.dynamic = (b.desc().usage & USAGE_DYNAMIC) != 0;
  return s;
}

}  // namespace

long Device::set_stream_source(std::uint32_t stream, VertexBuffer* vb, std::uint32_t stride) {
  if (stream != 0 || (vb && stride == 0)) return ERR_INVALIDCALL;
  if (vb) vb->AddRef();
  if (d_->stream) d_->stream->Release();
  d_->stream = vb;
  d_->stream_stride = vb ? stride : 0;
  return OK;
}

long Device::get_stream_source(std::uint32_t stream, VertexBuffer** vb, std::uint32_t& stride) const {
  if (stream != 0 || !vb) return ERR_INVALIDCALL;
  *vb = d_->stream;
  stride = d_->stream_stride;
  return OK;
}

long Device::set_indices(IndexBuffer* ib, std::uint32_t base_vertex_index) {
  if (ib) ib->AddRef();
  if (d_->index_source) d_->index_source->Release();
  d_->index_source = ib;
  d_->base_vertex = ib ? base_vertex_index : 0;
  return OK;
}

IndexBuffer* Device::get_indices() const { return d_->index_source; }

long Device::draw_primitive(PrimitiveType type, std::uint32_t start_vertex, std::uint32_t primitive_count) {
  if (!d_->stream || d_->stream->is_locked()) return ERR_INVALIDCALL;
  const std::uint64_t offset = std::uint64_t(start_vertex) * d_->stream_stride;
  if (offset > d_->stream->desc().size) return ERR_INVALIDCALL;
  return draw(*d_, DrawCall{type, primitive_count, buffer_source(*d_->stream, std::size_t(offset)),
                            d_->stream_stride, Source{}, FMT_UNKNOWN, 0, 0});
}

long Device::draw_indexed_primitive(PrimitiveType type, std::uint32_t min_index, std::uint32_t num_vertices,
                                    std::uint32_t start_index, std::uint32_t primitive_count) {
  Impl& d = *d_;
  if (!d.stream || !d.index_source || d.stream->is_locked() || d.index_source->is_locked()) return ERR_INVALIDCALL;
  const std::uint64_t voffset = std::uint64_t(d.base_vertex) * d.stream_stride;
  const Format format = d.index_source->desc().format;
  const std::uint64_t ioffset = std::uint64_t(start_index) * (format == FMT_INDEX16 ? 2 : 4);
  if (voffset > d.stream->desc().size || ioffset > d.index_source->desc().size) return ERR_INVALIDCALL;
  return draw(d, DrawCall{type, primitive_count, buffer_source(*d.stream, std::size_t(voffset)), d.stream_stride,
                          buffer_source(*d.index_source, std::size_t(ioffset)), format, min_index, num_vertices});
}

long Device::draw_mesh(const Mesh& mesh, std::uint32_t first_face, std::uint32_t face_count) {
  if (mesh.is_vb_locked() || mesh.is_ib_locked()) return ERR_INVALIDCALL;
  if (std::uint64_t(first_face) + face_count > mesh.get_num_faces()) return ERR_INVALIDCALL;
  const std::size_t index_size = mesh.is_32bit() ? 4 : 2;
  Source v;
  v.bytes = mesh.vertex_bytes();
  v.size = std::size_t(mesh.get_num_vertices()) * mesh.get_num_bytes_per_vertex();
  v.mirror = &mesh.gl_vertices();
  Source i;
  i.bytes = mesh.index_bytes();
  i.size = std::size_t(mesh.get_num_faces()) * 3 * index_size;
  i.offset = std::size_t(first_face) * 3 * index_size;
  i.mirror = &mesh.gl_indices();
  return draw(*d_, DrawCall{PT_TRIANGLELIST, face_count, v, mesh.get_num_bytes_per_vertex(), i,
                            mesh.is_32bit() ? FMT_INDEX32 : FMT_INDEX16, 0, mesh.get_num_vertices()});
}

}  // namespace gfx
