// The start-up benchmark's baseline: a bare Qt program that opens one window
// with a GL context and draws one frame into it. It links Qt's GUI module
// and GL only, so its start pays for no library the editor brings along.
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QWindow window;
  window.setSurfaceType(QSurface::OpenGLSurface);
  window.resize(800, 600);
  window.show();
  QOpenGLContext context;
  if (!context.create()) return 1;
  while (!window.isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!context.makeCurrent(&window)) return 1;
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  context.swapBuffers(&window);
  glFinish();
  // Ends at its first frame the way the editor's "--lf-first-frame" does:
  // without taking the window and the GL driver apart.
  std::fflush(nullptr);
  std::_Exit(0);
}
