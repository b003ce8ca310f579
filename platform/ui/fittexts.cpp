#include "platform/ui/fittexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace platform::ui {

namespace {

// Edges closer than this count as touching: templates let neighbours
// overlap by a unit or so.
constexpr int kSlack = 2;

// A widget that holds placed controls of its own (a group box, a plain
// frame); other widgets with children (fields, lists, combo boxes) are
// controls whose children are their own business.
bool holds_controls(const QWidget* w) {
  if (w->layout()) return false;
  const QMetaObject* m = w->metaObject();
  return qobject_cast<const QGroupBox*>(w) || m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject;
}

std::vector<QWidget*> controls_of(QWidget* container) {
  std::vector<QWidget*> out;
  for (QWidget* w : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isWindow() && !w->objectName().startsWith(QLatin1String("qt_"))) out.push_back(w);
  return out;
}

int button_width(const QAbstractButton* b) {
  if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) return b->sizeHint().width();
  const auto* p = qobject_cast<const QPushButton*>(b);
  const QString text = b->text();
  if (!p || text.isEmpty()) return b->width();
  QStyleOptionButton opt;
  opt.initFrom(p);
  opt.text = text;
  opt.icon = p->icon();
  opt.iconSize = p->iconSize();
  if (p->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
  if (p->isFlat()) opt.features |= QStyleOptionButton::Flat;
  if (p->menu()) opt.features |= QStyleOptionButton::HasMenu;
  const QStyle* s = p->style();
  const QFontMetrics fm(p->font());
  const QSize text_size = fm.size(Qt::TextShowMnemonic, text);
  const int icon = opt.icon.isNull() ? 0 : opt.iconSize.width() + 4;
  const QSize content(text_size.width() + icon, std::max(text_size.height(), opt.iconSize.height()));
  // A button that draws itself (an icon beside its caption, or no caption
  // at all) tells what it needs through its own hint.
  const QSize stock = s->sizeFromContents(QStyle::CT_PushButton, &opt, content, p);
  if (p->sizeHint().width() != stock.width()) return p->sizeHint().width();
  // The style's hint may hold a least width that a template's button need
  // not have: the caption and the style's margins are what it needs.
  int need = content.width() + s->pixelMetric(QStyle::PM_ButtonMargin, &opt, p) +
             2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, p);
  if (p->autoDefault()) need += 2 * s->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &opt, p);
  if (p->menu()) need += s->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, p);
  return need;
}

// What the control needs across for its text; its present width when it
// shows none that could be cut.
int needed_width(const QWidget* w) {
  if (const auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->wordWrap() || l->text().isEmpty()) return w->width();
    return l->sizeHint().width();
  }
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return button_width(b);
  if (const auto* c = qobject_cast<const QComboBox*>(w))
    return c->isEditable() ? w->width() : std::max(c->sizeHint().width(), combo_width_for(c));
  // Number fields know the width of their widest value, or tell it by their
  // least width; a field of free text scrolls and keeps its place.
  if (qobject_cast<const QLineEdit*>(w)) return std::max(w->minimumSizeHint().width(), w->minimumWidth());
  return w->width();
}

// What a text that wraps needs down at the control's width.
int needed_height(const QWidget* w) {
  const auto* l = qobject_cast<const QLabel*>(w);
  if (!l || !l->wordWrap() || l->text().isEmpty()) return w->height();
  return l->heightForWidth(w->width());
}

bool encloses(const QRect& box, const QRect& r) { return box.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(r); }

class Fitter {
 public:
  // The dialog itself keeps the least size it is given; a box inside it is
  // only resized.
  Fitter(QWidget* container, bool dialog) : container_(container), controls_(controls_of(container)), dialog_(dialog) {}

  void fit() {
    if (controls_.empty() || container_->layout()) return;
    QRect bounds;
    for (QWidget* w : controls_) bounds |= w->geometry();
    const int gap_right = std::max(0, container_->width() - (bounds.right() + 1));
    const int gap_bottom = std::max(0, container_->height() - (bounds.bottom() + 1));

    // Boxes with controls of their own are fitted first; how much each
    // grew is then handled like a control's growth.
    std::map<QWidget*, QSize> own_growth;
    for (QWidget* w : controls_) {
      if (!holds_controls(w)) continue;
      const QSize was = w->size();
      Fitter(w, false).fit();
      own_growth[w] = w->size() - was;
      w->resize(was);
    }

    // Left to right, then top to bottom: a control's growth is known
    // before the ones it pushes are looked at.
    std::vector<QWidget*> order = controls_;
    std::stable_sort(order.begin(), order.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    for (QWidget* w : order) {
      const QRect was = w->geometry();
      const int grow = own_growth.count(w) ? own_growth[w].width() : needed_width(w) - was.width();
      if (grow <= 0) continue;
      w->resize(was.width() + grow, was.height());
      push(w, was, grow, Qt::Horizontal);
    }
    std::stable_sort(order.begin(), order.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (QWidget* w : order) {
      const QRect was = w->geometry();
      const int grow = own_growth.count(w) ? own_growth[w].height() : needed_height(w) - was.height();
      if (grow <= 0) continue;
      w->resize(was.width(), was.height() + grow);
      push(w, was, grow, Qt::Vertical);
    }

    bounds = QRect();
    for (QWidget* w : controls_) bounds |= w->geometry();
    const QSize need(bounds.right() + 1 + gap_right, bounds.bottom() + 1 + gap_bottom);
    const QSize size = container_->size().expandedTo(need);
    if (size == container_->size()) return;
    if (!dialog_) {
      container_->resize(size);
    } else if (container_->minimumSize() == container_->maximumSize()) {
      container_->setFixedSize(size);
    } else {
      container_->setMinimumSize(container_->minimumSize().expandedTo(need));
      container_->resize(size);
    }
  }

 private:
  // The control that stood at `was` grew by `by` along the axis: what
  // stands beyond it in its row (its column) moves on, and the boxes around
  // it grow.
  void push(QWidget* grown, const QRect& was, int by, Qt::Orientation axis) {
    const bool across = axis == Qt::Horizontal;
    std::set<QWidget*> moved;
    for (QWidget* w : controls_) {
      if (w == grown || moved.count(w)) continue;
      const QRect r = w->geometry();
      if (holds_box(w) && encloses(r, was)) {
        if (across && r.right() >= was.right() - kSlack) w->resize(r.width() + by, r.height());
        if (!across && r.bottom() >= was.bottom() - kSlack) w->resize(r.width(), r.height() + by);
        continue;
      }
      const bool beyond = across ? r.left() >= was.right() - kSlack : r.top() >= was.bottom() - kSlack;
      const bool in_line = across ? r.top() <= was.bottom() && r.bottom() >= was.top()
                                  : r.left() <= was.right() && r.right() >= was.left();
      if (!beyond || !in_line) continue;
      move(w, across ? QPoint(by, 0) : QPoint(0, by), moved);
    }
  }

  // Moves the control and, for a box drawn behind other controls, the
  // controls it frames.
  void move(QWidget* w, const QPoint& by, std::set<QWidget*>& moved) {
    const QRect r = w->geometry();
    moved.insert(w);
    w->move(w->pos() + by);
    if (!holds_box(w)) return;
    for (QWidget* inner : controls_) {
      if (inner == w || moved.count(inner) || !encloses(r, inner->geometry())) continue;
      moved.insert(inner);
      inner->move(inner->pos() + by);
    }
  }

  // A frame drawn around sibling controls (the template's group boxes).
  static bool holds_box(const QWidget* w) {
    return qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QFrame::staticMetaObject;
  }

  QWidget* container_;
  std::vector<QWidget*> controls_;
  bool dialog_;
};

// Fits the dialog again whenever it is shown.
class RefitOnShow : public QObject {
 public:
  static constexpr const char* kName = "fit_texts_on_show";
  explicit RefitOnShow(QWidget* dialog) : QObject(dialog) {
    setObjectName(QLatin1String(kName));
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched == parent()) Fitter(static_cast<QWidget*>(watched), true).fit();
    return false;
  }
};

}  // namespace

int field_width_for(const QLineEdit* field, const QString& text) {
  QStyleOptionFrame opt;
  opt.initFrom(field);
  opt.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field) : 0;
  const QFontMetrics fm(field->font());
  const QMargins m = field->textMargins();
  const int bearings = std::max(0, -fm.minLeftBearing()) + std::max(0, -fm.minRightBearing());
  const int text_w = static_cast<int>(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(text)));
  // The text, the cursor's pixel, the bearings, the margins and the 2
  // pixels the field keeps free on either side.
  const int content = text_w + 1 + bearings + m.left() + m.right() + 4;
  return field->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(content, fm.height()), field).width();
}

int combo_width_for(const QComboBox* combo) {
  QStyleOptionComboBox opt;
  opt.initFrom(combo);
  opt.editable = false;
  opt.frame = combo->hasFrame();
  opt.iconSize = combo->iconSize();
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
  const QFontMetricsF fm(combo->font());
  int need = 0;
  for (int i = 0; i < combo->count(); ++i) {
    const int icon = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
    need = std::max(need, icon + static_cast<int>(std::ceil(fm.horizontalAdvance(combo->itemText(i)))));
  }
  // The field grows with the box; the style keeps a pixel free on either
  // side of what it draws there.
  return combo->width() - field.width() + need + 2;
}

int height_for_text(const QWidget* control) {
  const QFontMetrics fm(control->font());
  const QStyle* s = control->style();
  if (const auto* c = qobject_cast<const QComboBox*>(control)) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.iconSize = c->iconSize();
    const QRect field = s->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    return c->height() - field.height() + std::max(fm.height(), c->iconSize().height());
  }
  if (const auto* b = qobject_cast<const QPushButton*>(control)) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b->isFlat()) opt.features |= QStyleOptionButton::Flat;
    const QRect content = s->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    const int icon = b->icon().isNull() ? 0 : b->iconSize().height();
    return b->height() - content.height() + std::max(fm.height(), icon);
  }
  if (const auto* e = qobject_cast<const QLineEdit*>(control)) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? s->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect content = s->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    return e->height() - content.height() + m.top() + m.bottom() + fm.height();
  }
  if (const auto* l = qobject_cast<const QLabel*>(control))
    return l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
  return control->height();
}

void fit_texts(QWidget* dialog) {
  if (!dialog) return;
  Fitter(dialog, true).fit();
  if (!dialog->findChild<QObject*>(QLatin1String(RefitOnShow::kName), Qt::FindDirectChildrenOnly))
    new RefitOnShow(dialog);
}

}  // namespace platform::ui
