// Presenting: a rectangle of the shared back buffer is copied into a
// window's own framebuffer with the device's one context, then the window's
// buffers are swapped. The back buffer holds rows top first and a window's
// framebuffer bottom first, so the copy turns the image over once.
#include <QOpenGLContext>
#include <QWindow>

#include <cmath>

#include "platform/gfx/devimpl.h"

namespace gfx {

long Device::present(const Rect* source, QWindow* window, const Rect* dest) {
  Impl& d = *d_;
  if (!window) return ERR_INVALIDCALL;
  if (d.lost || !d.back_buffer.fbo) return ERR_DEVICELOST;
  RenderTarget& bb = d.back_buffer;
  const Rect s = source ? *source : Rect{0, 0, long(bb.width), long(bb.height)};
  if (s.x1 < 0 || s.y1 < 0 || s.x2 <= s.x1 || s.y2 <= s.y1 || s.x2 > long(bb.width) || s.y2 > long(bb.height))
    return ERR_INVALIDCALL;
  if (window->surfaceType() != QSurface::OpenGLSurface) return ERR_INVALIDCALL;
  if (!window->isExposed()) return OK;

  const qreal dpr = window->devicePixelRatio();
  const long ww = std::lround(window->width() * dpr), wh = std::lround(window->height() * dpr);
  Rect t = dest ? Rect{std::lround(dest->x1 * dpr), std::lround(dest->y1 * dpr), std::lround(dest->x2 * dpr),
                       std::lround(dest->y2 * dpr)}
                : Rect{0, 0, ww, wh};
  if (t.x2 <= t.x1 || t.y2 <= t.y1) return OK;

  if (!d.ctx->makeCurrent(window)) {
    d.make_current();
    return ERR_DEVICELOST;
  }
  const GLFuncs& gl = d.gl;
  GLuint read = bb.fbo;
  if (bb.samples > 0) {
    // A multisampled buffer is resolved where it lies before it is scaled.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, bb.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, bb.resolve_fbo);
    glDisable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(GLint(s.x1), GLint(s.y1), GLint(s.x2), GLint(s.y2), GLint(s.x1), GLint(s.y1), GLint(s.x2),
                       GLint(s.y2), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    read = bb.resolve_fbo;
  }
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, read);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, d.ctx->defaultFramebufferObject());
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const bool same_size = (s.x2 - s.x1) == (t.x2 - t.x1) && (s.y2 - s.y1) == (t.y2 - t.y1);
  gl.BlitFramebuffer(GLint(s.x1), GLint(s.y1), GLint(s.x2), GLint(s.y2), GLint(t.x1), GLint(wh - t.y1),
                     GLint(t.x2), GLint(wh - t.y2), GL_COLOR_BUFFER_BIT, same_size ? GL_NEAREST : GL_LINEAR);
  d.ctx->swapBuffers(window);

  // Back to the device's own surface and target, with its write masks.
  d.ctx->makeCurrent(d.surface.get());
  d.bind_target();
  d.apply_render_state(RS_COLORWRITEENABLE);
  return OK;
}

}  // namespace gfx
