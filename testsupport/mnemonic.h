// Texts of menus, buttons and labels as the user reads them on screen.
#pragma once

#include <QRegularExpression>
#include <QString>

#include <string>

namespace lftest {

// A text without its mnemonic: "是(&Y)" is "是", "&Open" is "Open".
inline std::string read_as_shown(const QString& text) {
  QString t = text;
  t.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
  t.remove(QLatin1Char('&'));
  return t.trimmed().toStdString();
}

}  // namespace lftest
