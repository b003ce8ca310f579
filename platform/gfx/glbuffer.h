// The GL side of a vertex or index array kept in system memory.
//
// Buffers and meshes keep their bytes on the CPU (locks hand those out); the
// device draws them from a GL buffer object that mirrors the bytes, so a
// static model crosses to GL once instead of at every draw. A lock for
// writing records the range it covered when it is unlocked; the next draw
// sends just that range (the whole array when its size changed or it was
// never sent). Nothing here needs a GL context: unlocking may happen before
// any device exists or on a loader thread, and the buffer object is made in
// the drawing device's context the first time it is drawn.
//
// A device's buffer objects die with its context. A mirror that outlives
// its device makes a new object in whichever device draws it next; one that
// dies before its device leaves its name to be deleted at that device's next
// draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace gfx {

struct GLFuncs;

// The buffer objects of one device's context.
struct BufferObjects {
  std::mutex mutex;
  std::vector<unsigned> dead;  // names to delete with the context current
  bool alive = true;           // false once the context is gone
};

class GlMirror {
 public:
  GlMirror() = default;
  ~GlMirror();
  GlMirror(const GlMirror&) = delete;
  GlMirror& operator=(const GlMirror&) = delete;

  // Bytes [offset, offset + size) of the CPU copy were written.
  void changed(std::size_t offset, std::size_t size);
  // All bytes are new (and their number may have changed).
  void replaced();
  // The old bytes are of no more use (a discarding lock): the next upload
  // gives GL fresh storage instead of waiting for draws that still read the
  // old one, then sends what was written since.
  void discarded();
  bool has_changes() const { return hi_ > lo_ || all_; }

  // For the device, with its context current: the buffer object bound to
  // `target` (GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER) holding `bytes`,
  // made or brought up to date as needed. Answers the number of bytes sent
  // (0 when it was up to date) through `sent`. 0 when GL cannot make one.
  unsigned prepare(const GLFuncs& gl, const std::shared_ptr<BufferObjects>& owner, unsigned target,
                   const std::uint8_t* bytes, std::size_t size, bool dynamic, std::size_t& sent);

  // The largest index of `count` 16- or 32-bit indices at `bytes`, worked
  // out again only after a change.
  std::uint32_t max_index(const std::uint8_t* bytes, std::size_t count, bool is32);

 private:
  void release();

  std::shared_ptr<BufferObjects> owner_;
  unsigned name_ = 0;
  std::size_t size_ = 0;          // bytes the buffer object holds
  std::size_t lo_ = 0, hi_ = 0;   // bytes changed since the last upload
  bool all_ = true;               // everything must be sent
  bool orphan_ = false;           // fresh storage before the next upload
  bool max_known_ = false;
  std::uint32_t max_index_ = 0;
};

}  // namespace gfx
