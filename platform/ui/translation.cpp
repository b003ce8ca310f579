/*
 * Loads the translation of Qt's base library and ties the translator to the application object,
 * which owns it.
 */
#include "platform/ui/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace platform::ui {

namespace {
const char kName[] = "lf_qt_translation";
}  // namespace

bool install_qt_translation() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // The named child marks an earlier success; a failed load deletes its translator, so a later
  // call tries again.
  if (app->findChild<QTranslator*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) return true;
  auto* translator = new QTranslator(app);
  translator->setObjectName(QLatin1String(kName));
  if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace platform::ui
