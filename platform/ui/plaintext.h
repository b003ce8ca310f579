// Text shown as it is. Names of files, folders and the user's own names may
// hold anything: "<b>x.jpg" in a label, a message box or a tool tip would be
// taken for markup and show a bold "x.jpg"; "a&b" on a button or a menu entry
// would show "ab" with "b" underlined; "a[*]" in a window title would lose
// its "[*]" to the modified mark. Every label of the system is made by
// plain_label; a name goes into a tool tip, a caption or a title through the
// function for it below. (scripts/check-plain-text.sh keeps it so.)
//
// Header only: the plug-in and the test host, which link nothing of ours,
// use it as well.
#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace platform::ui {

// A label that never takes its text for markup.
inline QLabel* plain_label(const QString& text, QWidget* parent = nullptr) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}
inline QLabel* plain_label(QWidget* parent = nullptr) { return plain_label(QString(), parent); }

// A tool tip takes text for markup by the same test a label uses; such text
// is handed to it escaped, so the tip shows it as it is.
inline QString plain_tip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// A caption for a button, a menu entry or a tab: '&' doubled, so it marks no
// shortcut key.
inline QString plain_caption(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

// A window title: "[*]" doubled, so it is shown and not taken for the
// modified mark.
inline QString plain_title(QString text) {
  return text.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

}  // namespace platform::ui
