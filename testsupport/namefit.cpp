#include "testsupport/namefit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/longnames.h"
#include "testsupport/drawntext.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace lftest {

namespace {

std::string str(const QString& s) { return s.toStdString(); }

std::string rect_text(const QRect& r) {
  std::ostringstream out;
  out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
  return out.str();
}

QString one_line(QString s) {
  s.replace(QLatin1String("\r\n"), QLatin1String(" "));
  for (QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    s.replace(c, QLatin1Char(' '));
  return s;
}

// The caption as a menu draws it: '&' marks a key and is not drawn ("&&"
// is one '&'), a tab stands before the shortcut's text.
QString drawn_caption(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\t')) break;
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

QRect room_of(const QWidget* w) {
  const QScreen* screen = w ? w->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The part of the widget's rectangle that its parents leave visible, in
// its own coordinates.
QRectF visible_part(const QWidget* w) {
  QRect r = w->rect();
  QPoint offset(0, 0);
  const QWidget* child = w;
  for (const QWidget* p = w->parentWidget(); p && !child->isWindow(); child = p, p = p->parentWidget()) {
    offset += child->pos();
    r &= p->rect().translated(-offset);
  }
  return QRectF(r);
}

// The runs' text (those within `area`, when given) joined, and the first
// run whose ink lies outside what can be seen of them.
struct Drawn {
  QString text;
  QString cut;
};

Drawn drawn_in(QWidget* w, const QRectF& seen, const QRectF& area = QRectF()) {
  Drawn out;
  for (const DrawnRun& run : drawn_runs(w)) {
    if (!area.isNull() && !area.contains(run.box.center())) continue;
    out.text += run.text;
    QRectF room = seen;
    if (!run.clip.isNull()) room &= run.clip;
    if (!area.isNull()) room &= area;
    if (run.ink.left() < room.left() - 0.5 || run.ink.right() > room.right() + 1.5) out.cut = run.text;
  }
  out.text = out.text.trimmed();
  return out;
}

::testing::AssertionResult judged(const QString& shown, const QString& cut, const QString& tip,
                                  const QString& name, const char* what) {
  if (!cut.isEmpty())
    return ::testing::AssertionFailure() << what << " draws \"" << str(cut) << "\" cut by its edge";
  if (!is_name_or_shortened(shown, name))
    return ::testing::AssertionFailure() << what << " shows \"" << str(shown) << "\", not the name \"" << str(name)
                                         << "\" whole or shortened with \"…\"";
  if (shown != one_line(name) && tip_text(tip) != name)
    return ::testing::AssertionFailure() << what << " shows \"" << str(shown) << "\" and its tool tip is \""
                                         << str(tip_text(tip)) << "\", not the whole name";
  return ::testing::AssertionSuccess();
}

QLabel* shown_tip_label() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) return static_cast<QLabel*>(w);
  return nullptr;
}

}  // namespace

WindowWidths window_widths(QWidget* window) {
  WindowWidths out;
  window = window->window();
  QApplication::processEvents();
  out.width = window->width();
  out.min_width = window->minimumWidth();
  if (window->layout()) out.min_width = std::max(out.min_width, window->layout()->totalMinimumSize().width());
  out.room = room_of(window);
  out.maximized = window->isMaximized();
  if (window->testAttribute(Qt::WA_WState_Created))
    server_width(window->winId(), &out.server_width, &out.server_min_width);
  return out;
}

::testing::AssertionResult fits_screen_width(QWidget* window, bool maximized) {
  window = window->window();
  if (!wait_for_server_size(window))
    return ::testing::AssertionFailure() << "the window never stood on the X server at its size";
  const WindowWidths w = window_widths(window);
  const int frame = window->frameGeometry().width() - window->width();
  const int room = w.room.width() - frame;
  std::ostringstream out;
  if (w.width > room) out << " its width " << w.width << " is more than the screen's " << room << ";";
  if (w.min_width > room) out << " its least width " << w.min_width << " is more than the screen's " << room << ";";
  if (w.server_width > room)
    out << " the X server shows it " << w.server_width << " wide, more than the screen's " << room << ";";
  if (w.server_min_width > room)
    out << " its size hints ask for at least " << w.server_min_width << ", more than the screen's " << room << ";";
  const QRect frame_rect = window->frameGeometry();
  if (frame_rect.left() < w.room.left() || frame_rect.right() > w.room.right())
    out << " it stands at " << rect_text(frame_rect) << ", past the screen's " << rect_text(w.room) << ";";
  if (maximized && !w.maximized) out << " it is no longer maximised;";
  if (!out.str().empty()) return ::testing::AssertionFailure() << "the window:" << out.str();
  return ::testing::AssertionSuccess();
}

bool is_name_or_shortened(const QString& shown, const QString& name) {
  const QString whole = one_line(name);
  if (shown == whole) return true;
  for (const QString& mark : {QStringLiteral("…"), QStringLiteral("...")}) {
    const qsizetype at = shown.indexOf(mark);
    if (at < 0 || shown.indexOf(mark, at + mark.size()) >= 0) continue;
    const QString before = shown.left(at), after = shown.mid(at + mark.size());
    if (whole.startsWith(before) && whole.endsWith(after) && before.size() + after.size() < whole.size())
      return true;
  }
  return false;
}

QString tip_text(const QString& tip) {
  QString text = tip;
  if (Qt::mightBeRichText(tip)) {
    text = QTextDocumentFragment::fromHtml(tip).toRawText();
    while (text.endsWith(QChar::ParagraphSeparator)) text.chop(1);
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  }
  return platform::ui::unwrapped_text(text);
}

::testing::AssertionResult shows_name(QWidget* widget, const QString& name) {
  if (!widget) return ::testing::AssertionFailure() << "no widget";
  if (!widget->isVisible()) return ::testing::AssertionFailure() << "the widget is not shown";
  const Drawn d = drawn_in(widget, visible_part(widget));
  return judged(d.text, d.cut, widget->toolTip(), name, "the widget");
}

::testing::AssertionResult shows_name(QAbstractItemView* view, const QModelIndex& index, const QString& name) {
  if (!view || !index.isValid()) return ::testing::AssertionFailure() << "no item";
  const QRect cell = view->visualRect(index) & view->viewport()->rect();
  if (cell.isEmpty()) return ::testing::AssertionFailure() << "the item is out of the view";
  const Drawn d = drawn_in(view->viewport(), visible_part(view->viewport()), QRectF(cell));
  return judged(d.text, d.cut, index.data(Qt::ToolTipRole).toString(), name, "the item");
}

::testing::AssertionResult shows_name(const QMenu* menu, const QAction* entry, const QString& name) {
  if (!menu || !entry) return ::testing::AssertionFailure() << "no menu entry";
  const QString caption = drawn_caption(entry->text());
  // A short prefix (the number key of a recent file) may go before the name.
  QString shown = caption;
  for (int skip = 0; skip <= std::min<int>(4, static_cast<int>(caption.size())); ++skip)
    if (is_name_or_shortened(caption.mid(skip), name)) {
      shown = caption.mid(skip);
      break;
    }
  const QString tip = menu->toolTipsVisible() ? entry->toolTip() : QString();
  ::testing::AssertionResult r = judged(shown, QString(), tip, name, "the menu entry");
  if (!r) return r;
  if (menu->isVisible()) {
    const QRect room = room_of(menu);
    if (!room.contains(menu->geometry()))
      return ::testing::AssertionFailure() << "the menu stands at " << rect_text(menu->geometry())
                                           << ", past the screen's " << rect_text(room);
  }
  return ::testing::AssertionSuccess();
}

ShownTip hover_tip(QWidget* widget, QPoint at) {
  ShownTip out;
  if (!widget) return out;
  QWidget* window = widget->window();
  const QPoint p = widget->mapTo(window, at);
  QToolTip::hideText();
  wait_until([]() { return !shown_tip_label(); });
  // The toolkit shows tips in the active window only, as a user's pointer
  // finds them in the window being worked in.
  if (!move_pointer(window->winId(), p.x() + 1, p.y())) return out;
  if (window->windowType() != Qt::Popup)
    wait_until([window]() {
      if (window->isActiveWindow()) return true;
      window->activateWindow();
      return false;
    });
  // Moved onto the point from a pixel beside it: a pointer that stands
  // still makes no tip come.
  if (!move_pointer(window->winId(), p.x(), p.y())) return out;
  QLabel* tip = nullptr;
  wait_until([&tip]() {
    tip = shown_tip_label();
    return tip && !tip->text().isEmpty();
  });
  if (!tip) return out;
  out.text = tip_text(tip->text());
  out.geometry = tip->frameGeometry();
  const QScreen* screen = QGuiApplication::screenAt(out.geometry.center());
  if (!screen) screen = QGuiApplication::screenAt(window->mapToGlobal(p));
  out.room = screen ? screen->availableGeometry() : QRect();
  return out;
}

::testing::AssertionResult tip_fits_screen(const ShownTip& tip) {
  if (tip.text.isEmpty()) return ::testing::AssertionFailure() << "no tool tip showed";
  if (!tip.room.contains(tip.geometry))
    return ::testing::AssertionFailure() << "the tool tip \"" << str(tip.text) << "\" stands at "
                                         << rect_text(tip.geometry) << ", past the screen's " << rect_text(tip.room);
  return ::testing::AssertionSuccess();
}

}  // namespace lftest
