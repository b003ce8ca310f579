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
#include <QWindow>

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

// The runs' text (those within `area`, when given) joined, and the first
// run that reaches out of what can be seen of them.
struct Drawn {
  QString text;
  QString cut;  // with where it stands and the room it has
};

std::string rectf_text(const QRectF& r) {
  std::ostringstream out;
  out << r.left() << "," << r.top() << " to " << r.right() << "," << r.bottom();
  return out.str();
}

Drawn drawn_in(QWidget* w, const QRectF& seen, const QRectF& area = QRectF()) {
  Drawn out;
  for (const DrawnRun& run : drawn_runs(w)) {
    if (!area.isNull() && !area.contains(run.box.center())) continue;
    out.text += run.text;
    QRectF room = seen;
    if (!run.clip.isNull()) room &= run.clip;
    if (!area.isNull()) room &= area;
    // Across by the glyphs' ink, up and down by the font's line (a bar too
    // low for its font cuts its text at the bottom).
    if (run.ink.left() < room.left() - 0.5 || run.ink.right() > room.right() + 1.5 ||
        run.box.top() < room.top() - 1.0 || run.box.bottom() > room.bottom() + 1.0)
      out.cut = run.text + QString::fromStdString(" (" + rectf_text(run.box) + " in " + rectf_text(room) + ")");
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

// The deepest shown part of the window that asks for more width than the
// room: where a failure's width comes from.
std::string wide_part(QWidget* window, int room) {
  QWidget* widest = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    const int least = std::max(w->minimumWidth(), w->minimumSizeHint().width());
    if (least > room && (!widest || widest->isAncestorOf(w))) widest = w;
  }
  if (!widest) return {};
  std::ostringstream out;
  out << " (" << widest->metaObject()->className() << " \"" << str(widest->objectName()) << "\" asks for "
      << std::max(widest->minimumWidth(), widest->minimumSizeHint().width()) << ")";
  return out.str();
}

// Counts the pointer's motions the toolkit takes, whichever widget they go
// to, and the asks for a tool tip that reach `target`: a tip shown before
// one reached it may be another widget's, left from the pointer's way.
class PointerSeen : public QObject {
 public:
  explicit PointerSeen(const QWidget* target) : target_(target) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~PointerSeen() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseMove) ++moves;
    if (e->type() == QEvent::ToolTip && watched == target_) tip_asked = true;
    return false;
  }
  int moves = 0;
  bool tip_asked = false;

 private:
  const QWidget* target_;
};

}  // namespace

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
  if (!out.str().empty()) return ::testing::AssertionFailure() << "the window:" << out.str() << wide_part(window, room);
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
  // A shown menu as it draws the entry (a menu wider than the screen is
  // cut to it, its entries with it); a hidden one by the entry's caption.
  QString caption = drawn_caption(entry->text());
  QString cut;
  if (menu->isVisible()) {
    auto* shown_menu = const_cast<QMenu*>(menu);
    const Drawn d = drawn_in(shown_menu, visible_part(shown_menu), QRectF(menu->actionGeometry(const_cast<QAction*>(entry))));
    caption = d.text;
    cut = d.cut;
  }
  // A short prefix (the number key of a recent file) may go before the name.
  QString shown = caption;
  for (int skip = 0; skip <= std::min<int>(4, static_cast<int>(caption.size())); ++skip)
    if (is_name_or_shortened(caption.mid(skip), name)) {
      shown = caption.mid(skip);
      break;
    }
  const QString tip = menu->toolTipsVisible() ? entry->toolTip() : QString();
  ::testing::AssertionResult r = judged(shown, cut, tip, name, "the menu entry");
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
  QWidget* under = window->childAt(p);
  PointerSeen seen(under ? under : window);
  int now_x = 0, now_y = 0;
  const bool there = pointer_position(window->winId(), &now_x, &now_y) && now_x == p.x() + 1 && now_y == p.y();
  const QPoint beside(there ? p.x() - 1 : p.x() + 1, p.y());
  const bool popup = window->windowType() == Qt::Popup;
  // Onto the point from a pixel beside it, each step once the toolkit has
  // seen the one before: motions it has not taken yet are taken as one,
  // and a pointer that stays where the toolkit last saw it brings no tip.
  const auto approach = [&]() {
    if (!move_pointer(window->winId(), beside.x(), beside.y())) return false;
    if (!popup)
      wait_until([window]() {
        if (window->isActiveWindow()) return true;
        window->activateWindow();
        return false;
      });
    wait_until([&seen]() { return seen.moves > 0; });
    seen.moves = 0;
    if (!move_pointer(window->winId(), p.x(), p.y())) return false;
    wait_until([&seen]() { return seen.moves > 0; });
    return true;
  };
  if (!approach()) return out;
  // The toolkit shows tips in the active window only. Without a window
  // manager, the X focus can still leave the window after it was active (a
  // dialog that closed a moment before gives its focus back late): the
  // window is made active again and the pointer comes anew, which starts
  // the tip's wait again.
  QLabel* tip = nullptr;
  bool lapsed = false;
  wait_until([&]() {
    if (!popup && !window->isActiveWindow()) {
      window->activateWindow();
      lapsed = true;
      return false;
    }
    if (lapsed) {
      lapsed = false;
      seen.moves = 0;
      if (!approach()) return true;
    }
    tip = seen.tip_asked ? shown_tip_label() : nullptr;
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
