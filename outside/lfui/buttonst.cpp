/*
 * Draws a push button from an icon, a caption and per-state colours, and works out size hints that
 * match the drawing. The hints, caption_room and paintEvent repeat the same margins and the same
 * 4-pixel gap beside the icon, so a change to one must be made in the others. Enter and leave
 * events set a hover flag, which paintEvent combines with the pressed, checked, focus and enabled
 * states. Once show_names is on, resizing, painting and setting a tip go through fitted_name,
 * which shortens the caption and picks the tool tip.
 */
#include "outside/lfui/buttonst.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

#include "outside/lfui/iconfun.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/plaintext.h"

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent) { setAttribute(Qt::WA_Hover); }

CButtonST::CButtonST(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setAttribute(Qt::WA_Hover);
}

void CButtonST::init_with_icon(int icon_id, int icon_only) {
  icon_only_ = icon_only != 0;
  // An existing tip wins, so calling this again after the caption has changed keeps the earlier
  // tip.
  if (icon_only_ && toolTip().isEmpty()) setToolTip(platform::ui::plain_tip(text()));
  SetIcon(icon_id, 0);
}

void CButtonST::init_with_icon_and_tooltip(int icon_id, const std::string& tooltip, int icon_only) {
  init_with_icon(icon_id, icon_only);
  // Runs after init_with_icon so that this tip replaces the caption tip which that call may have
  // set.
  SetTooltipText(tooltip, 1);
}

void CButtonST::SetIcon(int icon_in, int icon_out) {
  SetIcon(iconfun::load_icon(icon_in), iconfun::load_icon(icon_out));
}

void CButtonST::SetIcon(const QIcon& in, const QIcon& out) {
  icon_in_ = in;
  icon_out_ = out;
  // sizeHint counts the icon, so the layout has to be asked again as well as the button repainted.
  updateGeometry();
  update();
}

void CButtonST::SetCheck(int check, int repaint) {
  setChecked(check != 0);
  if (repaint) update();
}

int CButtonST::GetCheck() const { return isChecked() ? 1 : 0; }

void CButtonST::SetColor(int which, lfui::colorref color, int repaint) {
  if (which < 0 || which >= COLOR_COUNT) return;
  // A slot never set holds an invalid QColor, which paintEvent takes as "use the next choice".
  colors_[which] = lfui::to_qcolor(color);
  if (repaint) update();
}

void CButtonST::SetTooltipText(const std::string& text, int activate) {
  // Kept apart from toolTip(), which may hold the whole name while the caption is shortened;
  // fitted_name puts this one back when the name fits again.
  own_tip_ = activate ? platform::ui::plain_tip(QString::fromStdString(text)) : QString();
  setToolTip(own_tip_);
  // A shortened name keeps the whole name as its tip.
  if (shows_names_ && caption_shown()) fitted_name(caption_room(false));
}

int CButtonST::set_bitmap_from_file(const std::string& file, CDevice*, int width, int height, int, int,
                                    lfui::colorref background) {
  bitmap_ = QImage();
  platform::imageio::Image img;
  platform::imageio::DecodeOptions opt;
  opt.fit_width = width;
  opt.fit_height = height;
  if (width <= 0 || height <= 0 || file.empty() || !platform::imageio::decode_file(file, img, opt) ||
      img.pixels.empty()) {
    // On failure the caption comes back, since neither the flag nor an old picture may go on
    // hiding it.
    icon_only_ = false;
    SetIcon(QIcon(), QIcon());
    return 0;
  }
  // src borrows the pixels of img instead of copying them, so img must stay alive and unchanged
  // until the picture has been drawn into out.
  const QImage src(reinterpret_cast<const uchar*>(img.pixels.data()), img.width(), img.height(),
                   img.width() * 4, QImage::Format_ARGB32);
  QImage out(width, height, QImage::Format_ARGB32);
  out.fill(lfui::to_qcolor(background));
  const QImage scaled = src.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter p(&out);
  // Centres the picture and leaves background on the spare sides: a 200x100 image in a 64x64 box
  // scales to 64x32 and is drawn at (0, 16).
  p.drawImage((width - scaled.width()) / 2, (height - scaled.height()) / 2, scaled);
  p.end();
  bitmap_ = out;
  icon_only_ = true;
  setIconSize(QSize(width, height));
  const QIcon icon(QPixmap::fromImage(out));
  SetIcon(icon, icon);
  return 1;
}

void CButtonST::set_align_left(bool left) {
  align_left_ = left;
  update();
}

// Falls back from the wanted icon to whichever is set, so whether there is an icon at all does not
// depend on hover; has_icon and the size hints rely on that when they ask with false.
QIcon CButtonST::current_icon(bool hover) const {
  if (hover && !icon_in_.isNull()) return icon_in_;
  if (!icon_out_.isNull()) return icon_out_;
  if (!icon_in_.isNull()) return icon_in_;
  return icon();  // one set through QAbstractButton::setIcon
}

void CButtonST::show_names(platform::ui::Elide where) {
  shows_names_ = true;
  name_elide_ = where;
  // A push button's default horizontal policy treats the size hint as the least width; Preferred
  // lets layouts shrink it down to minimumSizeHint.
  setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
  updateGeometry();
  update();
}

QString CButtonST::shown_caption() const {
  const QString t = text();
  QString out;
  for (int i = 0; i < t.size(); ++i) {
    // Skips the marker and takes the character after it: "&Open" gives "Open", "A && B" gives "A &
    // B", and a lone '&' at the end stays.
    if (t[i] == QLatin1Char('&') && i + 1 < t.size()) ++i;
    out += t[i];
  }
  return out;
}

// Repeats paintEvent's arithmetic. A button 100 wide with a 16-pixel icon has 100 - 8 - 20 = 72
// pixels for the caption, or 76 when narrow; a button too small gives 0, not a negative width.
int CButtonST::caption_room(bool hover) const {
  const QIcon icon = current_icon(hover);
  const int margin = narrow ? 2 : 4;
  const QSize area = rect().adjusted(margin, 1, -margin, -1).size();
  const int icon_w = icon.isNull() ? 0 : iconSize().boundedTo(area).width() + 4;
  return std::max(0, area.width() - icon_w);
}

QString CButtonST::fitted_name(int room) {
  const QString whole = shown_caption();
  const QString shown = platform::ui::elided_name(whole, fontMetrics(), room, name_elide_);
  const QString tip = shown != whole ? platform::ui::name_tip(whole) : own_tip_;
  // Runs on every paint of a name, so the tip is set only when it differs, which avoids a needless
  // change event each time.
  if (toolTip() != tip) setToolTip(tip);
  return shown;
}

void CButtonST::resizeEvent(QResizeEvent* e) {
  QPushButton::resizeEvent(e);
  // Called for the tool tip alone, so that it suits the new width before the next paint; the
  // returned text is dropped.
  if (shows_names_ && caption_shown()) fitted_name(caption_room(false));
}

QSize CButtonST::minimumSizeHint() const {
  if (!shows_names_) return QPushButton::minimumSizeHint();
  const QSize hint = sizeHint();
  if (!caption_shown()) return hint;
  // A few characters and the "…" of a shortened name, or the whole name
  // when it is shorter.
  const QFontMetricsF fm(font());
  const int whole = static_cast<int>(std::ceil(fm.horizontalAdvance(shown_caption())));
  const int least = static_cast<int>(std::ceil(fm.horizontalAdvance(QStringLiteral("…")) + 3 * fm.averageCharWidth()));
  // Must use the same cap of 24 average characters as sizeHint, because this share is taken out of
  // the hint and the least width put in. With 6-pixel characters, a 10-pixel "…", a 200-pixel name
  // and no icon, the hint is 144 + 8 = 152 and the minimum 152 - 144 + 28 = 36.
  const int shown_hint = std::min(whole, static_cast<int>(24 * fm.averageCharWidth()));
  return QSize(hint.width() - shown_hint + std::min(whole, least), hint.height());
}

QSize CButtonST::sizeHint() const {
  const QIcon icon = current_icon(false);
  const QString caption = icon_only_ && !icon.isNull() ? QString() : shows_names_ ? shown_caption() : text();
  // The caption's exact width, rounded up: the painter shortens a caption
  // that lacks even a fraction of a pixel. A name asks for a few words'
  // width at most.
  int text_w = caption.isEmpty() ? 0 : static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(caption)));
  if (shows_names_) text_w = std::min(text_w, static_cast<int>(24 * QFontMetricsF(font()).averageCharWidth()));
  const int icon_w = icon.isNull() ? 0 : iconSize().width();
  const int gap = icon_w && text_w ? 4 : 0;
  const int h = std::max(icon.isNull() ? 0 : iconSize().height(), caption.isEmpty() ? 0 : fontMetrics().height());
  // The 8 (4 when narrow) is the margin on both sides in paintEvent, so a button at this width
  // holds its content exactly.
  return QSize(icon_w + gap + text_w + (narrow ? 4 : 8), h + 6);
}

void CButtonST::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QPushButton::enterEvent(e);
}

void CButtonST::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QPushButton::leaveEvent(e);
}

void CButtonST::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const bool hover = hover_ && isEnabled();
  const bool sunk = isDown() || isChecked();
  const bool framed = !isFlat() || hover || sunk;

  // Each colour is looked for in the order hover, focus, normal, passing over unset slots. Without
  // a background the style or palette draws the button; the text falls back to the palette, and a
  // disabled button takes its text colour from there in any case.
  QColor bk = hover ? colors_[COLOR_BK_HOVER] : QColor();
  if (!bk.isValid() && hasFocus()) bk = colors_[COLOR_BK_FOCUS];
  if (!bk.isValid()) bk = colors_[COLOR_BK_NORMAL];
  QColor fg = hover ? colors_[COLOR_FG_HOVER] : QColor();
  if (!fg.isValid() && hasFocus()) fg = colors_[COLOR_FG_FOCUS];
  if (!fg.isValid()) fg = colors_[COLOR_FG_NORMAL];
  if (!fg.isValid() || !isEnabled()) fg = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                          QPalette::ButtonText);

  if (bk.isValid()) {
    p.fillRect(rect(), sunk ? bk.darker(115) : bk);
    if (framed) qDrawShadePanel(&p, rect(), palette(), sunk, 1);
  } else if (sunk) {
    // Pressed or checked: plainly sunken, so a checked push-like button
    // reads as "on" in every style.
    p.fillRect(rect(), palette().color(QPalette::Button).darker(118));
    qDrawShadePanel(&p, rect(), palette(), true, 1);
  } else if (framed) {
    // A flat button gets here only while hovered, and with the flag left on the style would draw
    // no bevel for it.
    opt.features &= ~QStyleOptionButton::Flat;
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
  }

  // Content: icon, then caption, centred or from the left.
  const QIcon icon = current_icon(hover);
  const int margin = narrow ? 2 : 4;
  QRect area = rect().adjusted(margin, 1, -margin, -1);
  // Moves the content with the pressed look; the width stays the same, so caption_room still
  // holds.
  if (sunk) area.translate(1, 1);
  QString caption = icon_only_ && !icon.isNull() ? QString() : text();
  if (shows_names_ && !caption.isEmpty()) caption = fitted_name(caption_room(hover));
  // No icon takes no room (an invalid QSize is -1 across). The caption is
  // placed by its exact width rounded up, as sizeHint counts it: a width
  // rounded down would centre it a pixel too far and leave it a fraction
  // short of room, which shortens it.
  const QSize isz = icon.isNull() ? QSize(0, 0) : iconSize().boundedTo(area.size());
  const int gap = !icon.isNull() && !caption.isEmpty() ? 4 : 0;
  const int text_w =
      caption.isEmpty() ? 0 : static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(caption)));
  const int total = isz.width() + gap + text_w;
  // Content too wide for the area starts at the left, so the icon and the start of the caption
  // stay visible. Otherwise an area from 4, 92 wide, with a total of 66 gives x = 4 + 13 = 17.
  int x = align_left_ || narrow || total > area.width() ? area.left() : area.left() + (area.width() - total) / 2;
  if (!icon.isNull()) {
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : hover ? QIcon::Active : QIcon::Normal;
    const QPixmap pm = icon.pixmap(isz, devicePixelRatio(), mode, sunk ? QIcon::On : QIcon::Off);
    p.drawPixmap(QRect(QPoint(x, area.top() + (area.height() - isz.height()) / 2), isz), pm);
    x += isz.width() + gap;
  }
  if (!caption.isEmpty()) {
    // QRect::right() is the last pixel inside, hence the + 1: with the area ending at pixel 95 and
    // x at 37, the caption gets 59 pixels.
    const QRect tr(x, area.top(), area.right() - x + 1, area.height());
    p.setPen(fg);
    // A name was already shortened and had its '&' marks resolved by fitted_name; the mnemonic
    // flag would swallow a real '&' in it.
    if (shows_names_)
      p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, caption);
    else
      p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                 fontMetrics().elidedText(caption, Qt::ElideRight, tr.width()));
  }
  if (hasFocus() && focusPolicy() != Qt::NoFocus && !isFlat()) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    fr.rect = rect().adjusted(3, 3, -3, -3);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, fr);
  }
}
