// A test exporter library for the plug-in: its entry prints
//   <name> call <clicked control id> <PATH>
// and its unloading prints "<name> unloaded" (tab-separated lines on
// stdout). Built in three kinds:
// - plain: just the above;
// - LFEXP_NESTED: the entry runs an event loop of its own, as a real
//   exporter's dialog would, in which the clicked button is clicked again and
//   the utility is closed; it prints "<name> return" when it is done;
// - LFEXP_NO_ENTRY: no entry at all;
// - LFEXP_WITH_DEPS: linked against liblfexpdep_a.so (which needs
//   liblfexpdep_b.so), without a run path; after the call line it prints
//   "<name> word <the library's word>".
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "outside/maxsdk/maxsdk.h"

#ifdef LFEXP_WITH_DEPS
extern "C" const char* lfexpdep_a_word();
#endif

#ifndef LFEXP_NAME
#error LFEXP_NAME must name the library
#endif

namespace {
void say(const char* what, const char* rest = nullptr) {
  if (rest)
    std::printf("%s\t%s\t%s\n", LFEXP_NAME, what, rest);
  else
    std::printf("%s\t%s\n", LFEXP_NAME, what);
  std::fflush(stdout);
}
}  // namespace

__attribute__((destructor)) static void on_unload() { say("unloaded"); }

#ifndef LFEXP_NO_ENTRY
extern "C" __attribute__((visibility("default"))) void on_load_library(Interface* ip, IUtil* iu, HWND control) {
  (void)ip;
  QString id = control ? control->objectName() : QStringLiteral("none");
  if (id.startsWith(QLatin1String("ctl_"))) id = id.mid(4);
  const char* path = std::getenv("PATH");
  std::printf("%s\tcall\t%s\t%s\n", LFEXP_NAME, id.toUtf8().constData(), path ? path : "");
  std::fflush(stdout);
#ifdef LFEXP_WITH_DEPS
  say("word", lfexpdep_a_word());
#endif
#ifdef LFEXP_NESTED
  QEventLoop loop;
  QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(control);
  QMetaObject::invokeMethod(&loop, [button]() {
    if (button) button->click();
  }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&loop, [iu]() {
    if (iu) iu->CloseUtility();
  }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  loop.exec();
  say("return");
#else
  (void)iu;
#endif
}
#endif
