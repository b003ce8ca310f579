/*
 * Fits names into the pixels a widget, cell or menu entry has for them, and wraps tool tips to the
 * screen. The widgets, the list delegate and the column helper each work out their own room and
 * pass it to elided_name(); comparing the result with the name on one line tells most of them
 * whether the whole name must go into a tool tip. Fitting runs again on resize, and the changes it
 * makes can raise further events, so the tip filter and the column layout each hold a flag against
 * re-entry, and texts and tips are set only when they differ.
 */
#include "platform/ui/longnames.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextOption>
#include <QTreeView>

#include <algorithm>

#include "platform/ui/plaintext.h"

namespace platform::ui {

namespace {

// A name of several lines as the one line a caption or a cell has.
QString one_line(QString name) {
  // The pair goes first so that it becomes one space; taken singly, its two characters would leave
  // two.
  name.replace(QLatin1String("\r\n"), QLatin1String(" "));
  for (QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    name.replace(c, QLatin1Char(' '));
  return name;
}

const QScreen* screen_of(const QWidget* widget) {
  const QScreen* screen = widget ? widget->screen() : nullptr;
  return screen ? screen : QGuiApplication::primaryScreen();
}

// Every tool tip is a label of the toolkit's own kind, shown and placed
// anew for each tip: it is wrapped and placed once the toolkit has done so.
class TipWrapper : public QObject {
 public:
  using QObject::QObject;

  // The resize and move done in fit() send their own events back through this filter, and busy_
  // lets those pass. The result is false on every path, so the tip still handles its event itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (busy_ || (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move)) return false;
    // The toolkit's tip class is private, so it is known by its name only; the cast to QLabel
    // below rests on this check.
    if (!watched->isWidgetType() || !watched->inherits("QTipLabel")) return false;
    busy_ = true;
    fit(static_cast<QLabel*>(watched));
    busy_ = false;
    return false;
  }

 private:
  static void fit(QLabel* tip) {
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = screen_of(tip);
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QString text = tip->text();
    const bool rich = tip->textFormat() == Qt::RichText ||
                      (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    // For markup, toRawText keeps line separators as they are, where toPlainText would make
    // newlines of them and unwrapped_text could no longer tell wrapping breaks from the text's
    // own.
    QString plain = text;
    if (rich) {
      // Only names escaped by plain_tip reach a tip as markup: their text
      // is all there is to it.
      plain = QTextDocumentFragment::fromHtml(text).toRawText();
      while (plain.endsWith(QChar::ParagraphSeparator)) plain.chop(1);
      plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    // The same tip can come here several times, on show, move and resize, so earlier breaks are
    // taken out before new ones are put in.
    plain = unwrapped_text(plain);
    // What the label puts around its text: its frame, margins and indent.
    const QMargins m = tip->contentsMargins();
    // A negative indent means the label chooses its own, so it counts as 0 here. With contents
    // margins of 1 on each side and no margin or indent, a room of 1920 gives 1920 - (1 + 1 + 2) =
    // 1916.
    int limit = room.width() - (m.left() + m.right() + 2 * tip->margin() + 2 * std::max(0, tip->indent()) + 2);
    // The label may still ask for more than the estimate allowed: a need of 1926 in a room of 1920
    // takes 6 off the limit and wraps again, for four passes at most.
    for (int tries = 0; tries < 4 && limit > 0; ++tries) {
      const QString wrapped = wrap_text(plain, tip->font(), limit);
      const QString shown = plain_tip(wrapped);
      // The breaks are already in the text, so the label's own wrapping is switched off; a tip
      // that is already right is not set again.
      if (shown != tip->text() || tip->wordWrap()) {
        tip->setWordWrap(false);
        tip->setText(shown);
      }
      const QSize need = tip->sizeHint() + QSize(1, 0);
      if (tip->size() != need) tip->resize(need);
      if (need.width() <= room.width()) break;
      limit -= need.width() - room.width();
    }
    place(tip, room);
  }

  // Within the room, and not over the pointer: a tip under the pointer
  // would take it from the control the tip is about.
  static void place(QLabel* tip, const QRect& room) {
    QRect r(tip->pos(), tip->size());
    if (r.right() > room.right()) r.moveRight(room.right());
    // Left is checked after right, and top after bottom, so a tip larger than the room keeps its
    // start in sight.
    if (r.left() < room.left()) r.moveLeft(room.left());
    if (r.bottom() > room.bottom()) r.moveBottom(room.bottom());
    if (r.top() < room.top()) r.moveTop(room.top());
    const QPoint pointer = QCursor::pos();
    if (r.contains(pointer)) {
      // Below the pointer if it fits, else above. With the pointer at y 1000, a tip 40 high and
      // the room ending at 1039, the tip would reach 1055, so its bottom goes to 996. The max
      // keeps its top from leaving the room.
      const int below = pointer.y() + 16;
      if (below + r.height() - 1 <= room.bottom())
        r.moveTop(below);
      else
        r.moveBottom(std::max(room.top() + r.height() - 1, pointer.y() - 4));
    }
    if (r.topLeft() != tip->pos()) tip->move(r.topLeft());
  }

  bool busy_ = false;
};

// The open list of a NameCombo: each entry's name shortened to its row.
class NameItemDelegate : public QStyledItemDelegate {
 public:
  NameItemDelegate(const NameCombo* combo, QObject* parent) : QStyledItemDelegate(parent), combo_(combo) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QWidget* view = option->widget ? option->widget : combo_;
    // Measured as tip_entries() measures it, so that an entry cut here is one that has a tip
    // there.
    const int room =
        item_text_room(view, option->rect.width(), option->icon.isNull() ? QSize() : option->decorationSize);
    option->text = elided_name(option->text, option->fontMetrics, room, combo_->elide());
  }

 private:
  // Asked for its elide mode each time an entry is prepared, so a later setElide() holds for the
  // list too.
  const NameCombo* combo_;
};

}  // namespace

int item_text_margin(const QWidget* view) {
  return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

int item_text_room(const QWidget* view, int width, QSize icon) {
  const int margin = item_text_margin(view);
  const int beside = icon.width() > 0 ? icon.width() + margin : 0;
  // With a text margin of 6, a cell 100 wide has 92 left for text, or 70 beside an icon 16 wide
  // (16 + 6 more). The result is negative for very narrow cells; text_padding() relies on that by
  // passing a width of 0.
  return width - margin - 2 - beside;
}

QString elided_name(const QString& name, const QFontMetrics& metrics, int width, Elide where) {
  const QString line = one_line(name);
  if (metrics.horizontalAdvance(line) <= width) return line;
  // A negative room counts as none.
  return metrics.elidedText(line, where == Elide::Middle ? Qt::ElideMiddle : Qt::ElideRight, std::max(0, width));
}

QString name_tip(const QString& name) { return plain_tip(name); }

int menu_name_room(const QWidget* widget) {
  const QScreen* screen = screen_of(widget);
  return screen ? screen->availableGeometry().width() / 3 : 400;
}

void set_name_entry(QAction* entry, const QString& name, Elide where, QMenu* menu, const QString& prefix) {
  if (!entry) return;
  QList<QMenu*> menus;
  if (menu) menus << menu;
  // The menu given comes first in the list, and the font and screen of the first menu decide the
  // room for all of them.
  for (QObject* o : entry->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(o); m && !menus.contains(m)) menus << m;
  const QFont font = menus.isEmpty() ? QApplication::font("QMenu") : menus.front()->font();
  const QFontMetrics fm(font);
  const QWidget* judge = menus.isEmpty() ? nullptr : menus.front();
  // The '&' of a key mark takes no width of its own, so it is left out of the measure.
  const int room = menu_name_room(judge) - fm.horizontalAdvance(QString(prefix).remove(QLatin1Char('&')));
  const QString shown = elided_name(name, fm, room, where);
  entry->setText(prefix + plain_caption(shown));
  // Compared with the name itself, not its one-line form, so a name of several lines gets a tip
  // even when its single line fits.
  entry->setToolTip(shown != name ? plain_tip(name) : QString());
  for (QMenu* m : menus) m->setToolTipsVisible(true);
}

QString unwrapped_text(QString text) { return text.remove(QChar::LineSeparator); }

QString wrap_text(const QString& text, const QFont& font, int width) {
  if (width <= 0) return text;
  // Each paragraph is laid out by itself, so the text's own newlines stay newlines and only the
  // added breaks are line separators.
  QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (QString& paragraph : paragraphs) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QString out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // No second break after a line that already ends in a separator. Spaces at a break stay in
      // the text, so no character is lost.
      if (!out.isEmpty() && !out.endsWith(QChar::LineSeparator)) out += QChar::LineSeparator;
      out += paragraph.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    paragraph = out;
  }
  return paragraphs.join(QLatin1Char('\n'));
}

void install_tip_wrapping() {
  // The filter belongs to the application and goes with it; the pointer then turns null, and a
  // later application can have its own.
  static QPointer<TipWrapper> installed;
  auto* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app) || installed) return;
  installed = new TipWrapper(app);
  app->installEventFilter(installed);
}

// ---------------------------------------------------------------- NameColumns

NameColumns::NameColumns(QTreeView* view) : QObject(view), view_(view), viewport_(view->viewport()) {
  // The columns are the list's: none stretches to the view's width.
  view->header()->setStretchLastSection(false);
  view->installEventFilter(this);
  // The viewport is watched for its width because a scroll bar takes room from it while the view
  // keeps its size.
  viewport_->installEventFilter(this);
}

void NameColumns::set_name_column(int column, Elide where) {
  if (column < 0) return;
  // Columns skipped over by the resize are marked plain with -1. Only a repaint is asked for
  // below; the widths follow at the next refit().
  if (names_.size() <= std::size_t(column)) names_.resize(std::size_t(column) + 1, -1);
  names_[std::size_t(column)] = static_cast<int>(where);
  view_->viewport()->update();
}

void NameColumns::set_plain_column(int column) {
  if (column >= 0 && std::size_t(column) < names_.size()) names_[std::size_t(column)] = -1;
  view_->viewport()->update();
}

bool NameColumns::is_name_column(int column) const {
  return column >= 0 && std::size_t(column) < names_.size() && names_[std::size_t(column)] >= 0;
}

Elide NameColumns::elide(int column) const {
  return is_name_column(column) ? static_cast<Elide>(names_[std::size_t(column)]) : Elide::End;
}

// The counterpart of the room shown() works out: with a text margin of 6, an icon 16 wide and an
// indentation of 20, the first column adds 30 + 20 = 50, so a column of text width plus 50 shows
// that text whole.
int NameColumns::text_padding(int column, bool icon) const {
  const int indent = column == 0 && view_->rootIsDecorated() ? view_->indentation() : 0;
  // The room a cell as wide as its text's padding leaves is nothing.
  return -item_text_room(view_, 0, icon ? view_->iconSize() : QSize()) + indent;
}

QString NameColumns::shown(int column, const QString& name, bool icon, bool* shortened) const {
  QString text = name;
  if (is_name_column(column)) {
    const int indent = column == 0 && view_->rootIsDecorated() ? view_->indentation() : 0;
    const int room = item_text_room(view_, view_->columnWidth(column) - indent, icon ? view_->iconSize() : QSize());
    text = elided_name(name, QFontMetrics(view_->font()), room, elide(column));
  }
  if (shortened) *shortened = text != one_line(name);
  return text;
}

void NameColumns::set_needs(std::vector<int> needs) {
  needs_ = std::move(needs);
  refit();
}

void NameColumns::refit() {
  // Setting a width can bring or remove a scroll bar, and the viewport's resize then calls back in
  // here through eventFilter().
  if (fitting_) return;
  fitting_ = true;
  // A scroll bar that comes or goes as the widths change changes the room:
  // laid out again for the room it leaves, a few times at most.
  for (int tries = 0; tries < 3; ++tries) {
    // Needs and header may differ in length; columns without both are left as they are.
    const int columns = std::min(static_cast<int>(needs_.size()), view_->header()->count());
    std::vector<int> widths(needs_.begin(), needs_.begin() + columns);
    // A list not on the screen has no room to keep to yet.
    const int room = view_->viewport()->width();
    if (view_->isVisible()) {
      int fixed = 0, wanted = 0;
      std::vector<int> names;
      for (int c = 0; c < columns; ++c) {
        if (view_->isColumnHidden(c)) {
          widths[std::size_t(c)] = 0;
          continue;
        }
        if (is_name_column(c)) {
          names.push_back(c);
          wanted += widths[std::size_t(c)];
        } else {
          fixed += widths[std::size_t(c)];
        }
      }
      int left = room - fixed;
      if (wanted > left) {
        // The narrowest names keep their needs while they are within an
        // equal share of what is left; the others share the rest.
        std::stable_sort(names.begin(), names.end(),
                         [&](int a, int b) { return widths[std::size_t(a)] < widths[std::size_t(b)]; });
        const QFontMetrics fm(view_->font());
        const int least_text = fm.horizontalAdvance(QStringLiteral("…")) + 3 * fm.averageCharWidth();
        for (std::size_t i = 0; i < names.size(); ++i) {
          // With 200 left and needs of 50, 120 and 200, the first share is 66, so 50 is kept; the
          // next is 150 / 2 = 75, too little for 120, so the two remaining columns get 75 each.
          const int share = std::max(0, left) / static_cast<int>(names.size() - i);
          const std::size_t c = std::size_t(names[i]);
          if (widths[c] <= share) {
            left -= widths[c];
            continue;
          }
          for (std::size_t j = i; j < names.size(); ++j) {
            const std::size_t cj = std::size_t(names[j]);
            int w = std::max(0, left) / static_cast<int>(names.size() - i);
            // The pixels the division leaves over go one each to the first columns: 151 between
            // two gives 76 and 75.
            if (static_cast<int>(j - i) < std::max(0, left) % static_cast<int>(names.size() - i)) ++w;
            // Never less than a few characters (with its header whole).
            const int least = std::max(view_->header()->sectionSizeHint(names[j]),
                                       least_text + text_padding(names[j], true));
            // Never more than the need, even where the least width is greater. Where the least
            // widths outgrow the shares, the columns together are wider than the view.
            widths[cj] = std::min(widths[cj], std::max(w, least));
          }
          break;
        }
      }
    }
    for (int c = 0; c < columns; ++c)
      if (!view_->isColumnHidden(c) && view_->columnWidth(c) != widths[std::size_t(c)])
        view_->setColumnWidth(c, widths[std::size_t(c)]);
    if (view_->viewport()->width() == room) break;
  }
  fitting_ = false;
}

bool NameColumns::eventFilter(QObject* watched, QEvent* event) {
  // The list itself is not asked here: the events of its own destruction
  // come here too, when it is a list no more.
  const QEvent::Type type = event->type();
  // Show matters because a hidden list was given its whole needs, whatever its width.
  if (watched == viewport_ ? type == QEvent::Resize
                           : (type == QEvent::Show || type == QEvent::FontChange || type == QEvent::StyleChange))
    refit();
  return false;
}

// ---------------------------------------------------------------- NameLabel

NameLabel::NameLabel(Elide where, QWidget* parent) : QLabel(parent), where_(where) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void NameLabel::setName(const QString& name) {
  // The same name is passed over only while some text is shown; an empty label is fitted again.
  if (name == name_ && !text().isEmpty()) return;
  name_ = name;
  // The layout is told of the new size hint, and the text is fitted to the present width without
  // waiting for a resize.
  updateGeometry();
  refit();
}

void NameLabel::setHintChars(int chars) {
  hint_chars_ = std::max(1, chars);
  updateGeometry();
}

int NameLabel::chrome() const {
  const QMargins m = contentsMargins();
  int indent_room = indent();
  // A negative indent stands for the label's own choice: half the width of an x when it has a
  // frame, else nothing.
  if (indent_room < 0) indent_room = frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
  return m.left() + m.right() + 2 * margin() + indent_room;
}

QSize NameLabel::sizeHint() const {
  const QFontMetrics fm(font());
  const int whole = fm.horizontalAdvance(one_line(name_)) + 1;
  // With an average character of 7 pixels, 24 characters cap the text at 168: a name 500 wide asks
  // for 168, one 90 wide for 91.
  const int text = std::min(whole, hint_chars_ * fm.averageCharWidth());
  return QSize(text + chrome(), minimumSizeHint().height());
}

QSize NameLabel::minimumSizeHint() const {
  const QFontMetrics fm(font());
  const int whole = fm.horizontalAdvance(one_line(name_)) + 1;
  const int least = fm.horizontalAdvance(QStringLiteral("…")) + 3 * fm.averageCharWidth();
  const QMargins m = contentsMargins();
  return QSize(std::min(whole, least) + chrome(), fm.height() + m.top() + m.bottom() + 2 * margin());
}

void NameLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refit();
}

void NameLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateGeometry();
    refit();
  }
}

void NameLabel::refit() {
  const QString line = one_line(name_);
  const QMargins m = contentsMargins();
  // contentsRect() has the contents margins off already, so they are taken back out of chrome(): a
  // width of 200 with margins of 1 and a label margin of 2 gives 198 - (6 - 2) = 194.
  const int room = contentsRect().width() - (chrome() - m.left() - m.right());
  const QString shown = elided_name(line, fontMetrics(), room, where_);
  shortened_ = shown != line;
  // Setting the text asks for a new layout, which may resize the label and come back here; an
  // unchanged text ends that round.
  if (shown != text()) QLabel::setText(shown);
  if (toolTip() != (shortened_ ? plain_tip(name_) : QString()))
    setToolTip(shortened_ ? plain_tip(name_) : QString());
}

// ---------------------------------------------------------------- NameCombo

NameCombo::NameCombo(Elide where, QWidget* parent) : QComboBox(parent), where_(where) {
  // A few words across, whatever the names.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(16);
  setItemDelegate(new NameItemDelegate(this, this));
  // Keeps the tip and shortened() in step with the choice without waiting for a paint.
  connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { fitted_current(); });
}

void NameCombo::setElide(Elide where) {
  where_ = where;
  fitted_current();
  update();
}

QString NameCombo::fitted_current() {
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // Where the style draws the chosen entry: its field, a pixel in on either
  // side, after the entry's icon.
  QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  // A field 150 wide leaves 147, or 127 beside an icon 16 wide with its gap of 4.
  int room = field.width() - 3;
  if (!opt.currentIcon.isNull()) room -= opt.iconSize.width() + 4;
  const QString whole = currentText();
  const QString shown = elided_name(whole, fontMetrics(), room, where_);
  shortened_ = shown != one_line(whole);
  const QString tip = shortened_ ? name_tip(whole) : QString();
  // This also runs from paintEvent(), so an unchanged tip is not set again at each paint.
  if (toolTip() != tip) setToolTip(tip);
  return shown;
}

void NameCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  // Only the painted option gets the shortened text; currentText() stays whole.
  opt.currentText = fitted_current();
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void NameCombo::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  fitted_current();
}

void NameCombo::showPopup() {
  QComboBox::showPopup();
  // The toolkit makes the list as wide as its longest entry, up to the
  // screen's width: it keeps to the box's width or a menu's room for names.
  QWidget* popup = view()->window();
  const int most = std::max(width(), menu_name_room(this));
  if (popup && popup != window() && popup->width() > most) {
    QRect r = popup->geometry();
    r.setWidth(most);
    const QRect box(mapToGlobal(QPoint(0, 0)), size());
    // The list lines up with the box's leading edge. Right to left, a box ending at x 499 and a
    // width of 300 put the left edge at 200, since a QRect's right is left + width - 1.
    r.moveLeft(layoutDirection() == Qt::RightToLeft ? box.right() - most + 1 : box.left());
    if (const QScreen* screen = screen_of(this)) {
      const QRect room = screen->availableGeometry();
      if (r.right() > room.right()) r.moveRight(room.right());
      if (r.left() < room.left()) r.moveLeft(room.left());
    }
    popup->setGeometry(r);
  }
  // Last, because what is cut depends on the width the list has just been given.
  tip_entries();
}

void NameCombo::tip_entries() {
  QAbstractItemView* list = view();
  const QFontMetrics fm(list->font());
  for (int i = 0; i < count(); ++i) {
    const QModelIndex index = model()->index(i, modelColumn(), rootModelIndex());
    // An entry without a laid-out rectangle has width 0 and is judged by the viewport's width
    // instead.
    const int cell = list->visualRect(index).width();
    const int room =
        item_text_room(list, cell > 0 ? cell : list->viewport()->width(), itemIcon(i).isNull() ? QSize() : list->iconSize());
    const QString whole = itemText(i);
    const bool cut = elided_name(whole, fm, room, where_) != one_line(whole);
    // The empty value clears a tip left from an opening when the entry was cut.
    setItemData(i, cut ? name_tip(whole) : QVariant(), Qt::ToolTipRole);
  }
}

}  // namespace platform::ui
