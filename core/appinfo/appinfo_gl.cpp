// The GL renderer's name for GetVideoCardType.
#include "core/appinfo/appinfo.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "platform/ui/ui.h"

namespace {

std::string renderer_of_current() {
  QOpenGLContext* ctx = QOpenGLContext::currentContext();
  if (!ctx) return {};
  const GLubyte* r = ctx->functions()->glGetString(GL_RENDERER);
  // glGetString can return null, which std::string must not be built from.
  return r ? std::string(reinterpret_cast<const char*>(r)) : std::string();
}

}  // namespace

std::string GetVideoCardType() {
  // A context the caller already made current is queried as it stands, so its binding is not
  // disturbed.
  if (QOpenGLContext::currentContext()) return renderer_of_current();
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !platform::ui::on_ui_thread()) return {};
  QOpenGLContext ctx;
  if (!ctx.create()) return {};
  QOffscreenSurface surface;
  // Uses the format the created context really got, because makeCurrent needs a compatible
  // surface.
  surface.setFormat(ctx.format());
  surface.create();
  if (!surface.isValid() || !ctx.makeCurrent(&surface)) return {};
  // Copied into a std::string while the context is still current.
  std::string name = renderer_of_current();
  ctx.doneCurrent();
  return name;
}
