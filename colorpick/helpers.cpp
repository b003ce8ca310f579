/*
 * Carries out Win32-style control and drawing calls with Qt widgets and painters. Controls are
 * looked up by id through dlg_item; the radio and enable helpers do nothing when one is missing,
 * while set_color shows a message. A c_canvas keeps its picture in an image: callers change
 * surface() and then call update(), and the paint event copies the image to the screen. An
 * owner-drawn button works the other way round: its paint event fills a c_drawitem and hands it to
 * on_drawitem, from where c_button::wmdrawitem can draw it.
 */
#include "colorpick/helpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStyleOptionButton>

#include <algorithm>

#include "platform/ui/ui.h"

QColor to_qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

namespace {

COLORREF from_qcolor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

QPalette app_palette() {
  // The cast gives null when there is no application object or only a non-GUI one; the default
  // palette then stands in.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QGuiApplication::palette();
  return QPalette();
}

// Searches the dialog's own controls, not those of the windows it owns
// (the add-colour and setup dialogs reuse ids of the choose dialog).
QWidget* find_in(QWidget* w, const QString& name) {
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c || c->isWindow()) continue;
    if (c->objectName() == name) return c;
    // Depth first, so controls inside group boxes are found too; if two share a name, the first
    // one met wins.
    if (QWidget* deeper = find_in(c, name)) return deeper;
  }
  return nullptr;
}

QAbstractButton* button(QWidget* dlg, unsigned id) { return qobject_cast<QAbstractButton*>(dlg_item(dlg, id)); }

}  // namespace

COLORREF sys_color(int index) {
  // Read anew on each call, so a changed application palette shows at the next drawing. An index
  // not listed gives 0, black.
  const QPalette p = app_palette();
  switch (index) {
    case COLOR_WINDOW: return from_qcolor(p.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return from_qcolor(p.color(QPalette::WindowText));
    case COLOR_BTNFACE: return from_qcolor(p.color(QPalette::Button));
    case COLOR_BTNSHADOW: return from_qcolor(p.color(QPalette::Dark));
    case COLOR_GRAYTEXT: return from_qcolor(p.color(QPalette::Disabled, QPalette::ButtonText));
    case COLOR_BTNTEXT: return from_qcolor(p.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT: return from_qcolor(p.color(QPalette::Light));
    case COLOR_3DDKSHADOW: return from_qcolor(p.color(QPalette::Shadow));
    case COLOR_3DLIGHT: return from_qcolor(p.color(QPalette::Midlight));
    default: return 0;
  }
}

QWidget* dlg_item(QWidget* dlg, unsigned id) {
  if (!dlg) return nullptr;
  return find_in(dlg, QStringLiteral("ctl_%1").arg(id));
}

// ---------------------------------------------------------------- widgets

void c_ownerbutton::paintEvent(QPaintEvent* e) {
  if (!on_drawitem) {
    QPushButton::paintEvent(e);
    return;
  }
  QPainter p(this);
  c_drawitem item;
  // A button without a "ctl_" name reports id 0.
  item.id = objectName().startsWith(QStringLiteral("ctl_")) ? objectName().mid(4).toUInt() : 0;
  item.rect = rect();
  item.painter = &p;
  if (isDown() || isChecked()) item.state |= ODS_SELECTED;
  if (!isEnabled()) item.state |= ODS_DISABLED;
  if (hasFocus()) item.state |= ODS_FOCUS;
  on_drawitem(&item);
}

// Tells Qt not to erase the background first. That holds because paintEvent covers the whole
// widget with an image of exactly its size.
c_canvas::c_canvas(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QImage& c_canvas::surface() {
  // After a resize the old picture is kept at the top left and any new area is white. The image is
  // replaced on the first call after the size changes, so callers should fetch the surface again
  // rather than rely on earlier dimensions.
  if (image_.size() != size()) {
    QImage fresh(size(), QImage::Format_RGB32);
    fresh.fill(Qt::white);
    if (!image_.isNull()) {
      QPainter p(&fresh);
      p.drawImage(0, 0, image_);
    }
    image_ = fresh;
  }
  return image_;
}

void c_canvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, surface());
}

void c_canvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && on_press) {
    on_press(e->globalPosition().toPoint());
    // Returning without the base call leaves the event accepted, so the parent dialog does not
    // receive the same press a second time.
    return;
  }
  QWidget::mousePressEvent(e);
}

// ---------------------------------------------------------------- c_button

void c_button::attach(QWidget* dlg, unsigned id) {
  id_ = id;
  // The control must already exist and be named, as it is looked up only once here. Its class
  // decides the route: a c_ownerbutton is drawn by wmdrawitem from the stored caption and bitmap,
  // while other buttons get their text and icon set directly.
  wnd_ = dlg_item(dlg, id);
  style_ = qobject_cast<c_ownerbutton*>(wnd_) ? kOwnerDraw : 0;
  background_ = 0xBFBFBF;
}

void c_button::settext(const char* text) {
  caption_ = text ? text : "";
  // For an owner-drawn button the caption is only stored; it appears at the next repaint, which is
  // not requested here.
  if ((style_ & kOwnerDraw) == 0)
    if (auto* b = qobject_cast<QAbstractButton*>(wnd_)) b->setText(QString::fromStdString(caption_));
}

void c_button::setmap(const QPixmap& bitmap, int size) {
  bitmap_size_ = size;
  bitmap_ = bitmap;
  if ((style_ & kOwnerDraw) == 0)
    if (auto* b = qobject_cast<QAbstractButton*>(wnd_)) {
      b->setIcon(QIcon(bitmap_));
      b->setIconSize(QSize(size, size));
    }
}

void c_button::wmdrawitem(const c_drawitem* item) const {
  // Draw requests for other ids are ignored, so one request can be offered to several c_button
  // objects in turn.
  if (!item || !item->is_button || item->id != id_ || !item->painter) return;
  QPainter& p = *item->painter;
  const QRect r = item->rect;
  const bool pressed = (item->state & ODS_SELECTED) != 0;
  p.fillRect(r, pressed ? to_qcolor(background_) : QColor(0xC0, 0xC0, 0xC0));
  if (!bitmap_.isNull() && bitmap_size_ > 0) {
    // The same offset is used from the left and the top, so the picture sits in a square at the
    // left end. A height of 24 and a size of 16 give 4, or 5 while pressed, which makes it move
    // with the button.
    const int off = (r.height() - bitmap_size_) / 2 + (pressed ? 1 : 0);
    p.drawPixmap(QRect(r.left() + off, r.top() + off, bitmap_size_, bitmap_size_), bitmap_);
  }
  const COLORREF shadow = sys_color(COLOR_BTNSHADOW), light = sys_color(COLOR_BTNHIGHLIGHT);
  // The first colour goes to the top and left edges, so swapping the two turns the raised look
  // into a sunken one.
  if (pressed)
    c_windraw::draw_rect(p, r, shadow, light);
  else
    c_windraw::draw_rect(p, r, light, shadow);

  const QString text = QString::fromStdString(caption_);
  const QFontMetrics fm = p.fontMetrics();
  const int x = r.left() + (r.width() - fm.horizontalAdvance(text)) / 2;
  // drawText takes the baseline, not the top of the text, hence the added ascent.
  const int y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
  // The light copy, one pixel down and right, must be drawn first so that the grey text lies over
  // it and looks engraved.
  if (item->state & ODS_DISABLED) {
    p.setPen(to_qcolor(sys_color(COLOR_BTNHIGHLIGHT)));
    p.drawText(x + 1, y + 1, text);
    p.setPen(to_qcolor(sys_color(COLOR_GRAYTEXT)));
  } else {
    p.setPen(to_qcolor(sys_color(COLOR_BTNTEXT)));
  }
  p.drawText(x, y, text);
  if ((item->state & ODS_FOCUS) && focus_) c_windraw::draw_rect(p, r.adjusted(3, 3, -3, -3), 0, 0);
}

// ---------------------------------------------------------------- statics

bool c_radiobtn::ischecked(QWidget* dlg, unsigned id) {
  QAbstractButton* b = button(dlg, id);
  return b && b->isChecked();
}

void c_radiobtn::check(QWidget* dlg, unsigned id) {
  if (QAbstractButton* b = button(dlg, id)) b->setChecked(true);
}

void c_radiobtn::uncheck(QWidget* dlg, unsigned id) {
  QAbstractButton* b = button(dlg, id);
  if (!b) return;
  // An exclusive radio cannot be cleared by itself.
  const bool exclusive = b->autoExclusive();
  // Must come before setChecked(false), which Qt ignores for the checked button of an exclusive
  // set. The earlier setting is then restored, so a button that was not exclusive stays that way.
  b->setAutoExclusive(false);
  b->setChecked(false);
  b->setAutoExclusive(exclusive);
}

void c_radiobtn::enable(QWidget* dlg, unsigned id) {
  if (QWidget* w = dlg_item(dlg, id)) w->setEnabled(true);
}

void c_radiobtn::disable(QWidget* dlg, unsigned id) {
  if (QWidget* w = dlg_item(dlg, id)) w->setEnabled(false);
}

void c_radiobtn::settext(QWidget* dlg, unsigned id, const char* text) {
  if (QAbstractButton* b = button(dlg, id)) b->setText(QString::fromUtf8(text ? text : ""));
}

void c_control::set_color(QWidget* dlg, unsigned id, COLORREF c) {
  auto* canvas = qobject_cast<c_canvas*>(dlg_item(dlg, id));
  // Reached both when the id is missing and when the control is not a c_canvas.
  if (!canvas) {
    platform::ui::message_box("Error in: set_color()", "Info", platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, dlg);
    return;
  }
  // This changes only the cached image; without the update() the screen would keep the old colour.
  canvas->surface().fill(to_qcolor(c));
  canvas->update();
}

void c_control::set_enable(QWidget* wnd, unsigned id, bool enable, bool menu) {
  if (!wnd) return;
  if (!menu) {
    if (QWidget* w = dlg_item(wnd, id)) w->setEnabled(enable);
    return;
  }
  // Menu entries are matched by the number in their data, and entries that open a submenu are
  // skipped. Data that is absent reads as 0, so id must not be 0 here.
  for (QAction* a : wnd->findChildren<QAction*>())
    if (a->data().toUInt() == id && !a->menu()) a->setEnabled(enable);
}

namespace {
int screen_size(bool width) {
  QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                             : nullptr;
  if (!s) {
    platform::ui::message_box("Error in: EnumDisplaySettings()", "Warning", platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning);
    // Callers get 0 when no screen is available and must not divide by it.
    return 0;
  }
  return width ? s->geometry().width() : s->geometry().height();
}
}  // namespace

int c_screen::get_width() { return screen_size(true); }
int c_screen::get_height() { return screen_size(false); }

void c_screen::place_beside(QWidget* dlg, const QWidget* owner) {
  const QRect pr = owner->frameGeometry();
  // The dialog's frame is not made before it shows: it takes the owner's.
  const QSize margins(pr.width() - owner->width(), pr.height() - owner->height());
  const QSize outer = dlg->size() + margins;
  // QRect::right() is the last column inside the frame, so the dialog starts one further on.
  QPoint at(pr.right() + 1, pr.top());
  if (const QScreen* s = owner->screen()) {
    const QRect room = s->availableGeometry();
    // Moves to the left side only if the right side overflows and the left has room. With a room
    // of 0..1919, an owner at 1200..1699 and an outer width of 400, x = 1700 would end at 2099, so
    // x becomes 800.
    if (at.x() + outer.width() - 1 > room.right() && pr.left() - outer.width() >= room.left())
      at.setX(pr.left() - outer.width());
    // The max is applied last: a dialog wider than the room keeps its left edge visible and
    // overflows on the right. The next line does the same for the top edge.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
  }
  dlg->move(at);
}

void c_screen::place_above(QWidget* dlg, const QWidget* owner) {
  const QRect pr = owner->frameGeometry();
  const QSize margins(pr.width() - owner->width(), pr.height() - owner->height());
  const QSize outer = dlg->size() + margins;
  QPoint at(pr.left(), pr.top() - outer.height());
  if (const QScreen* s = owner->screen()) {
    const QRect room = s->availableGeometry();
    // Goes below the owner only if it fits there whole. An owner at rows 100..499 and an outer
    // height of 150 give y = -50; with a room of 0..1079, y becomes 500. If neither side fits, the
    // clamp below lets the dialog overlap the owner.
    if (at.y() < room.top() && pr.bottom() + outer.height() <= room.bottom()) at.setY(pr.bottom() + 1);
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
  }
  dlg->move(at);
}

// ---------------------------------------------------------------- c_windraw

void c_windraw::fill_rect(QPainter& p, const QRect& r, COLORREF c) { p.fillRect(r, to_qcolor(c)); }

void c_windraw::fill_rect(QPainter& p, int x, int y, int w, int h, COLORREF c) { fill_rect(p, QRect(x, y, w, h), c); }

void c_windraw::draw_rect(QPainter& p, const QRect& r, COLORREF c1, COLORREF c2) {
  draw_rect(p, r.x(), r.y(), r.width(), r.height(), c1, c2);
}

void c_windraw::draw_rect(QPainter& p, int x, int y, int w, int h, COLORREF c1, COLORREF c2) {
  // Callers shrink rectangles without checking them, so one that has become empty is dropped here.
  if (w <= 0 || h <= 0) return;
  p.fillRect(x, y, w, 1, to_qcolor(c1));
  p.fillRect(x, y, 1, h, to_qcolor(c1));
  // Drawn after the c1 edges, so the top right and bottom left corners take c2.
  p.fillRect(x + w - 1, y, 1, h, to_qcolor(c2));
  p.fillRect(x, y + h - 1, w, 1, to_qcolor(c2));
}

void c_windraw::draw_border(QPainter& p, const QRect& r, int c1, int c2, int c3, int c4) {
  // Here c1 to c4 are sys_color indices, not colours as in draw_rect; the second pair draws a ring
  // one pixel further in.
  draw_rect(p, r, sys_color(c1), sys_color(c2));
  draw_rect(p, r.adjusted(1, 1, -1, -1), sys_color(c3), sys_color(c4));
}

void c_windraw::draw_border(QPainter& p, const QRect& r, int c1, int c2, int c3, int c4, int c5, int c6) {
  draw_border(p, r, c1, c2, c3, c4);
  draw_rect(p, r.adjusted(2, 2, -2, -2), sys_color(c5), sys_color(c6));
}

void c_windraw::inflate_rect(QRect& r, int dx, int dy) { r.adjust(-dx, -dy, dx, dy); }

void c_windraw::deflate_rect(QRect& r, int dx, int dy) { r.adjust(dx, dy, -dx, -dy); }

void c_windraw::clear_window(QWidget* wnd, COLORREF c) {
  auto* canvas = qobject_cast<c_canvas*>(wnd);
  // Anything but a canvas is passed over without a message, unlike in set_color.
  if (!canvas) return;
  canvas->surface().fill(to_qcolor(c));
  canvas->update();
}

bool c_windraw::blit_image(QWidget* wnd, const std::string& path) {
  auto* canvas = qobject_cast<c_canvas*>(wnd);
  if (!canvas) return false;
  // The reader refuses pictures above its allocation limit instead of
  // trying to hold them.
  QImageReader reader(QString::fromStdString(path));
  QImage img;
  // Decoding comes before any drawing, so a failed read leaves the canvas as it was.
  if (!reader.read(&img) || img.isNull()) return false;
  QImage& dst = canvas->surface();
  // Fills the margins that a picture smaller or differently shaped than the canvas leaves free.
  dst.fill(canvas->palette().color(QPalette::Window));
  const int cw = dst.width(), ch = dst.height();
  int w = img.width(), h = img.height();
  // Pictures that fit are centred at their own size and not enlarged. Otherwise the ratios are
  // compared by cross-multiplying, in long long so that large sizes do not overflow. An 800 x 400
  // picture in a 200 x 150 canvas gives 120000 > 80000, so the width limits it: 200 x 100, drawn
  // 25 rows down.
  if (w > cw || h > ch) {
    // Scaled to fit inside, keeping the aspect ratio.
    if (static_cast<long long>(w) * ch > static_cast<long long>(h) * cw) {
      h = static_cast<int>(static_cast<long long>(h) * cw / w);
      w = cw;
    } else {
      w = static_cast<int>(static_cast<long long>(w) * ch / h);
      h = ch;
    }
  }
  QPainter p(&dst);
  p.drawImage(QRect((cw - w) / 2, (ch - h) / 2, w, h), img);
  p.end();
  canvas->update();
  return true;
}
