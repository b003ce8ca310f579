/*
 * Keeps a GL buffer object in step with bytes in system memory. Writers record changes as one
 * range or a flag; prepare uploads what that record calls for, then clears it. The object's name
 * belongs to the context behind owner_, so a different owner means a new object and a full send.
 */
#include "platform/gfx/glbuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/glfuncs.h"

namespace gfx {

GlMirror::~GlMirror() { release(); }

void GlMirror::release() {
  if (owner_ && name_) {
    // Deleting needs the context current, which a destructor cannot count on, so the name is
    // queued under the mutex, or dropped if the context is gone.
    std::lock_guard<std::mutex> lock(owner_->mutex);
    if (owner_->alive) owner_->dead.push_back(name_);
  }
  owner_.reset();
  name_ = 0;
  size_ = 0;
}

void GlMirror::changed(std::size_t offset, std::size_t size) {
  max_known_ = false;
  if (size == 0) return;
  if (hi_ <= lo_) {
    lo_ = offset;
    hi_ = offset + size;
  } else {
    // One range covers all writes: [0, 16) and [64, 80) merge into [0, 80), gap included.
    lo_ = std::min(lo_, offset);
    hi_ = std::max(hi_, offset + size);
  }
}

void GlMirror::replaced() {
  max_known_ = false;
  all_ = true;
}

void GlMirror::discarded() {
  max_known_ = false;
  orphan_ = true;
  lo_ = hi_ = 0;
}

unsigned GlMirror::prepare(const GLFuncs& gl, const std::shared_ptr<BufferObjects>& owner, unsigned target,
                           const std::uint8_t* bytes, std::size_t size, bool dynamic, std::size_t& sent) {
  sent = 0;
  if (!gl.GenBuffers || size == 0) return 0;
  const GLenum usage = dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  if (owner_ != owner) {
    // Never drawn, or drawn last by another device: a buffer object of this
    // device's context, with everything in it.
    release();
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    if (!name) return 0;
    owner_ = owner;
    name_ = name;
    all_ = true;
  }
  gl.BindBuffer(target, name_);
  if (all_ || size != size_) {
    gl.BufferData(target, GLsizeiptr(size), bytes, usage);
    size_ = size;
    sent = size;
  } else if (orphan_ || hi_ > lo_) {
    // Null data leaves the new storage undefined, so afterwards only the range written since the
    // discard holds real bytes.
    if (orphan_) gl.BufferData(target, GLsizeiptr(size), nullptr, usage);
    const std::size_t hi = std::min(hi_, size), lo = std::min(lo_, hi);
    if (hi > lo) gl.BufferSubData(target, GLintptr(lo), GLsizeiptr(hi - lo), bytes + lo);
    sent = hi - lo;
  }
  all_ = orphan_ = false;
  lo_ = hi_ = 0;
  return name_;
}

std::uint32_t GlMirror::max_index(const std::uint8_t* bytes, std::size_t count, bool is32) {
  // The cached value ignores the arguments, so a change of bytes or count must be reported first.
  if (max_known_) return max_index_;
  std::uint32_t top = 0;
  if (is32) {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t v;
      std::memcpy(&v, bytes + 4 * i, 4);
      top = std::max(top, v);
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint16_t v;
      std::memcpy(&v, bytes + 2 * i, 2);
      top = std::max<std::uint32_t>(top, v);
    }
  }
  max_index_ = top;
  max_known_ = true;
  return top;
}

}  // namespace gfx
