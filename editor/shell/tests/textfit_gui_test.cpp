// Every dialog and page the editor shows, at the desktop's font: no label,
// button, check box, radio button, field, combo box, group title, column
// header or list cell shows its text cut, no control is lower than its
// text's line, stands partly outside the room its window gives it or
// covers a neighbour. Each entry is opened as the user opens it and its
// texts are measured twice over:
// - what each control draws: it paints on a device that keeps its runs of
//   text, and a run shortened with "..." or reaching out of its clip or of
//   the part of the control on the screen is a cut. Buttons are drawn in
//   each look they take (pressed, checked, disabled, under the pointer) and
//   combo boxes with each of their choices;
// - the text's width by the font, plus what the style puts around it,
//   against the room the control has on the screen (its own rectangle, as
//   far as the windows around it leave it visible), and a number field
//   with every value of its range.
// The parts of the main window stand within the screen too, and the main
// window and every dialog, frame and all, within the part of the screen a
// window may use. A list's cells and rows grow with the font; a name too
// long for them is shortened by the list itself (its text says so, the
// whole name is at hand), never cut; a tree shows the name of the item
// chosen in it.
// The table also runs on a screen of 120 DPI (a second entry of ctest), on
// a desktop whose font alone is larger, frames and sizes in pixels not (a
// third), and on a smaller screen with a font half as large again (a
// fourth), where the command panel's pages have less height than they
// need and the main window's bars less width than they ask for, and with
// a font of 168 DPI on that screen (a fifth), where windows laid out for
// the usual font would be wider than the screen.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QEnterEvent>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colorpick/colorpick.h"
#include "colorpick/helpers.h"
#include "editor/panels/camera/campanel.h"
#include "editor/panels/camera/camprop.h"
#include "editor/panels/environment/collision.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/group/groupeditor.h"
#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/object/objprop.h"
#include "outside/lfcom/modellist.h"
#include "editor/panels/pages/creator.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/panelprop/panelprop.h"
#include "editor/panels/texture/devtexstrategy.h"
#include "editor/panels/texture/texfileman.h"
#include "editor/panels/uidesign/mtui.h"
#include "editor/panels/uidesign/uilib.h"
#include "editor/panels/uidesign/uipage.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/colordlg.h"
#include "editor/shell/dialogs/copydlg.h"
#include "editor/shell/dialogs/debugdlg.h"
#include "editor/shell/dialogs/diagnosis.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/dialogs/hardaadlg.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/dialogs/makepakdlg.h"
#include "editor/shell/dialogs/rename.h"
#include "editor/shell/dialogs/saveas.h"
#include "editor/shell/dialogs/sizedlg.h"
#include "editor/shell/dialogs/tapelib.h"
#include "editor/shell/dialogs/unitsetup.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/logbar/logbar.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/tools/coordmirror.h"
#include "editor/shell/tools/coordpan.h"
#include "editor/shell/tools/selectdlg.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/cmdtest.h"
#include "outside/lfcom/eventbtn.h"
#include "outside/lfcom/selobjs.h"
#include "outside/lf3d/strinput.h"
#include "render/tests/texsupport.h"
#include "testsupport/drawntext.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lfcom/coloradj.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/reportlist.h"
#include "outside/lfui/rollup.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "render/device/device.h"

namespace {

// ---------------------------------------------------------------- measuring

// The text as drawn: '&' marks a shortcut and is not drawn ("&&" is one '&').
QString shown_caption(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

int text_width(const QFontMetrics& fm, const QString& text) {
  int w = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
  return w;
}

bool scrolls_its_content(const QWidget* w) {
  if (w->inherits("CRollupCtrl")) return true;
  const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
  return area && area->viewport() == w;
}

// The part of the screen a window may use (`screen`, without the panels of
// the desktop), in the coordinates of a widget in that window; without a
// screen to judge by, no edge.
QRect screen_room(const QWidget* w, const QRect& screen) {
  constexpr int kFar = 1 << 20;
  if (screen.isNull()) return QRect(-kFar, -kFar, 2 * kFar, 2 * kFar);
  return screen.translated(-w->mapToGlobal(QPoint(0, 0)));
}

// The part of the widget's rectangle (in its own coordinates) that the
// widgets around it leave on the screen, and the screen's edges where it
// is given. Content that scrolls up and down is cut only at the sides:
// what lies below the fold is reached by scrolling.
QRect visible_part(const QWidget* w, const QRect& screen) {
  QRect r = w->rect();
  QPoint offset(0, 0);
  bool scrolled = false;
  auto clip = [&](const QRect& room) {
    if (scrolled) {
      r.setLeft(std::max(r.left(), room.left()));
      r.setRight(std::min(r.right(), room.right()));
    } else {
      r &= room;
    }
  };
  const QWidget* child = w;
  for (const QWidget* p = w->parentWidget(); p && !child->isWindow(); child = p, p = p->parentWidget()) {
    offset += child->pos();
    scrolled = scrolled || scrolls_its_content(p);
    clip(p->rect().translated(-offset));
  }
  clip(screen_room(w, screen));
  return r;
}

// The text a control shows, to name it by.
QString control_text(const QWidget* w) {
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->displayText();
  if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  return QString();
}

// What the user reads or works: every control but the containers and
// decorations that hold or frame them, and the scroll bars of areas (a
// part of what scrolls).
bool is_control(const QWidget* w) {
  if (w->objectName().startsWith(QLatin1String("qt_"))) return false;
  if (qobject_cast<const QScrollBar*>(w) || qobject_cast<const QHeaderView*>(w)) return false;
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QProgressBar*>(w);
}

// A control whose children are parts of it, placed by it (a combo box's
// field, a list's header, a tab bar's scroll buttons).
bool owns_its_children(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w) ||
         qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w);
}

// A frame that dialogs draw around the controls beside it: a group box, a
// plain frame (a line too), a plain widget holding no controls of its own
// (a drawn decoration).
bool is_frame_behind(const QWidget* w) {
  const QMetaObject* m = w->metaObject();
  if (qobject_cast<const QGroupBox*>(w) || m == &QFrame::staticMetaObject) return true;
  return m == &QWidget::staticMetaObject && w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// What of the control must stay uncovered, in its parent: the text of a
// label, all of any other control.
QRect content_of(QWidget* w) {
  auto* l = qobject_cast<QLabel*>(w);
  if (!l || l->text().isEmpty() || !l->pixmap().isNull()) return w->geometry();
  QRectF text;
  for (const lftest::DrawnRun& r : lftest::drawn_runs(l)) text |= r.box;
  return text.toAlignedRect().translated(l->pos());
}

// The title of a group box (and its check box), in the box's parent; none
// for other frames.
QRect title_of(const QWidget* frame) {
  const auto* g = qobject_cast<const QGroupBox*>(frame);
  if (!g || (g->title().isEmpty() && !g->isCheckable())) return QRect();
  QStyleOptionGroupBox opt;
  opt.initFrom(g);
  opt.text = g->title();
  opt.lineWidth = 1;
  opt.midLineWidth = 0;
  opt.textAlignment = g->alignment();
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
  if (g->isFlat()) opt.features |= QStyleOptionFrame::Flat;
  QRect title = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
  if (g->isCheckable())
    title |= g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, g);
  return title.translated(g->pos());
}

std::string describe(const QWidget* w, const QString& text) {
  QString name = w->objectName().isEmpty() ? QString() : QStringLiteral(" ") + w->objectName();
  return std::string(w->metaObject()->className()) + name.toStdString() + " \"" + text.toStdString() + "\"";
}

class Checker {
 public:
  std::vector<std::string> cuts;
  int measured = 0;  // texts looked at
  // The part of the screen the window may use, where what stands past its
  // edges counts as cut; null: only the window's own edges count.
  QRect screen;

  // The text needs `need` pixels across and `need_h` down, inside the
  // control's content rectangle `content`.
  void fits(const QWidget* w, const QString& text, QRect content, int need, int need_h = 0) {
    ++measured;
    const QRect seen = content & visible_part(w, screen);
    const int room = seen.isEmpty() ? 0 : seen.width();
    int room_h = seen.isEmpty() ? 0 : seen.height();
    // A control lower on the screen than its text's line cuts its text
    // through (how its style draws it within is judged from its drawing);
    // a line a pixel lower than the font's loses nothing of its glyphs.
    if (need_h <= 0) {
      need_h = QFontMetrics(w->font()).height();
      const QRect whole = visible_part(w, screen);
      room_h = whole.isEmpty() || seen.isEmpty() ? 0 : whole.height() + 1;
    }
    if (need > room || need_h > room_h)
      cuts.push_back(describe(w, text) + " needs " + std::to_string(need) + "x" + std::to_string(need_h) +
                     ", has " + std::to_string(room) + "x" + std::to_string(room_h));
  }

  // A text that the control shortens with "..." where it lacks room (a
  // button of the family, a column header, a list cell): cut as soon as
  // it would be shortened, by its exact width. `other` is what the control
  // draws beside the text in the same room (an icon, margins).
  void fits_elided(const QWidget* w, const QString& text, QRect content, int other) {
    ++measured;
    const QRect seen = content & visible_part(w, screen);
    const int room = seen.isEmpty() ? 0 : seen.width();
    const int room_h = seen.isEmpty() ? 0 : seen.height();
    const QFontMetrics fm(w->font());
    const int need_h = fm.height();
    const bool shortened = room - other <= 0 || fm.elidedText(text, Qt::ElideRight, room - other) != text;
    if (shortened || need_h > (room_h == 0 ? 0 : visible_part(w, screen).height() + 1)) {
      const int need = other + static_cast<int>(std::ceil(QFontMetricsF(w->font()).horizontalAdvance(text)));
      cuts.push_back(describe(w, text) + " needs " + std::to_string(need) + "x" + std::to_string(need_h) +
                     ", has " + std::to_string(room) + "x" + std::to_string(room_h));
    }
  }

  void check_label(QLabel* l) {
    if (l->text().isEmpty() || !l->pixmap().isNull()) return;
    QRect c = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int indent = l->indent();
    if (indent < 0) indent = l->frameWidth() > 0 ? QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    if (indent > 0) c.adjust(indent, 0, 0, 0);
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    QString text = l->text();
    if (rich) {
      QTextDocument doc;
      doc.setDefaultFont(l->font());
      doc.setHtml(text);
      text = doc.toPlainText();
    }
    if (l->buddy()) text = shown_caption(text);
    const QFontMetrics fm(l->font());
    if (l->wordWrap()) {
      const QRect box = fm.boundingRect(QRect(0, 0, std::max(1, c.width()), 100000),
                                        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
      fits(l, text, c, box.width(), box.height());
    } else {
      const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
      fits(l, text, c, text_width(fm, text), lines > 1 ? lines * fm.lineSpacing() - fm.leading() : 0);
    }
  }

  void check_button(QAbstractButton* b) {
    const QString text = shown_caption(b->text());
    const QFontMetrics fm(b->font());
    QStyle* s = b->style();
    if (text.isEmpty()) return;
    // The family's button lays out its own content: what it draws is
    // measured from its drawing (check_drawn); here only that it is as
    // tall as its text.
    if (auto* st = qobject_cast<CButtonST*>(b)) {
      // A button of icons only keeps its text for the tip.
      if (st->caption_shown()) fits(b, text, b->rect(), 0);
      return;
    }
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
      const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
      const QRect c = s->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
      fits(b, text, c, icon + fm.horizontalAdvance(text));
    } else if (auto* p = qobject_cast<QPushButton*>(b)) {
      if (p->isFlat()) opt.features |= QStyleOptionButton::Flat;
      if (p->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
      if (p->menu()) opt.features |= QStyleOptionButton::HasMenu;
      const QRect c = s->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
      const int menu = p->menu() ? s->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b) : 0;
      const int margin = s->pixelMetric(QStyle::PM_ButtonMargin, &opt, b);
      fits(b, text, c, margin + icon + menu + fm.horizontalAdvance(text));
    } else if (auto* t = qobject_cast<QToolButton*>(b)) {
      if (t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull()) return;
      const int margin = 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b) + 6;
      fits(b, text, b->rect(), margin + icon + fm.horizontalAdvance(text));
    }
  }

  void check_line_edit(QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    QRect c = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    const QFontMetrics fm(e->font());
    // The field keeps 2 pixels free on either side of its text and room
    // for glyphs that reach out of their cells; it scrolls a text that
    // does not leave a pixel for the cursor behind it.
    c.adjust(m.left() + 2 + std::max(0, -fm.minLeftBearing()), m.top(),
             -m.right() - 2 - std::max(0, -fm.minRightBearing()), -m.bottom());
    std::vector<QString> texts{e->displayText()};
    if (auto* n = qobject_cast<CSuperEdit*>(e)) {
      // A number field shows every value of its range whole.
      for (float v : {n->get_min(), n->get_max()})
        if (std::fabs(v) < 1e30f) texts.push_back(n->format_value(v));
    }
    for (const QString& t : texts)
      if (!t.isEmpty()) fits(e, t, c, qRound(QFontMetricsF(e->font()).horizontalAdvance(t)) + 1);
  }

  void check_combo(QComboBox* c) {
    if (c->isEditable() || c->currentText().isEmpty()) return;  // its field is checked as a field
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    opt.currentIcon = c->itemIcon(c->currentIndex());
    opt.iconSize = c->iconSize();
    // The style draws the text a pixel in from either side of the field.
    const QRect r =
        c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).adjusted(1, 0, -1, 0);
    const int icon = opt.currentIcon.isNull() ? 0 : c->iconSize().width() + 4;
    fits(c, c->currentText(), r, icon + QFontMetrics(c->font()).horizontalAdvance(c->currentText()));
  }

  void check_group(QGroupBox* g) {
    const QString text = shown_caption(g->title());
    if (text.isEmpty()) return;
    // The title stands 8 pixels in from either side of a framed box.
    const int margin = g->isFlat() ? 0 : 8;
    int need = QFontMetrics(g->font()).horizontalAdvance(text);
    if (g->isCheckable()) need += g->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
    fits(g, text, g->rect().adjusted(margin, 0, -margin, 0), need);
  }

  void check_header(QHeaderView* h) {
    QAbstractItemModel* model = h->model();
    if (!model || h->orientation() != Qt::Horizontal) return;
    QStyleOptionHeader opt;
    opt.initFrom(h);
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, h);
    const QFontMetrics fm(h->font());
    for (int i = 0; i < h->count(); ++i) {
      if (h->isSectionHidden(i)) continue;
      const QString text = model->headerData(i, Qt::Horizontal).toString();
      if (text.isEmpty()) continue;
      int other = 2 * margin;
      if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i)
        other += h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, &opt, h) + margin;
      const int x = h->sectionViewportPosition(i);
      QRect section(x, 0, h->sectionSize(i), h->height());
      // A column scrolled away is reached by scrolling: only its own width counts.
      if (section.right() >= h->width() || section.left() < 0) section.moveLeft(0);
      fits_elided(h, text, section, other);
    }
  }

  void check_tabs(QTabBar* bar) {
    for (int i = 0; i < bar->count(); ++i) {
      const QString text = shown_caption(bar->tabText(i));
      if (text.isEmpty()) continue;
      QStyleOptionTab opt;
      opt.initFrom(bar);
      opt.shape = bar->shape();
      opt.rect = bar->tabRect(i);
      opt.text = bar->tabText(i);
      opt.icon = bar->tabIcon(i);
      opt.iconSize = bar->iconSize();
      opt.documentMode = bar->documentMode();
      const QRect r = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
      if (bar->elideMode() == Qt::ElideNone)
        fits(bar, text, r, QFontMetrics(bar->font()).horizontalAdvance(text));
      else
        fits_elided(bar, text, r, 0);
    }
  }

  // The rows of a report list: every cell's text (after its icon) inside
  // its column.
  void check_cells(CReportList* list) {
    QAbstractItemModel* model = list->model();
    const QFontMetrics fm(list->font());
    QStyleOption opt;
    opt.initFrom(list);
    const int pad = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, list) + 1);
    for (int row = 0; row < model->rowCount() && row < 100; ++row) {
      for (int col = 0; col < model->columnCount(); ++col) {
        if (list->isColumnHidden(col)) continue;
        const QModelIndex index = model->index(row, col);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        const bool icon = !index.data(Qt::DecorationRole).isNull();
        const int other = pad + (icon ? list->iconSize().width() + 4 : 0) +
                          (col == 0 && list->rootIsDecorated() ? list->indentation() : 0);
        const int room = list->columnWidth(col) - other;
        ++measured;
        if (room > 0 && fm.elidedText(text, Qt::ElideRight, room) == text) continue;
        const int need = other + static_cast<int>(std::ceil(QFontMetricsF(list->font()).horizontalAdvance(text)));
        cuts.push_back(describe(list, text) + " in column " + std::to_string(col) + " needs " + std::to_string(need) +
                       ", has " + std::to_string(list->columnWidth(col)));
      }
    }
  }

  // ------------------------------------------------ where controls stand

  // A control stands wholly in the room its parents leave it on the
  // screen: one reaching past a parent's edge is partly hidden (an icon
  // button half under the tabs beside it, a field cut off at the side), as
  // is one past the edge of the screen (a window larger than the screen).
  // Content may reach past the edges of what scrolls it, that way. A
  // label is judged by its text, above.
  void check_whole(QWidget* w) {
    if (!is_control(w) || qobject_cast<QLabel*>(w)) return;
    constexpr int kFar = 1 << 20;
    QRect r = w->rect();
    QPoint offset(0, 0);
    bool across = false, down = false;
    auto clip = [&](QRect room) {
      if (across) room.setLeft(-kFar), room.setRight(kFar);
      if (down) room.setTop(-kFar), room.setBottom(kFar);
      r &= room;
    };
    const QWidget* child = w;
    for (const QWidget* p = w->parentWidget(); p && !child->isWindow(); child = p, p = p->parentWidget()) {
      offset += child->pos();
      if (p->inherits("CRollupCtrl")) down = true;
      const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
      if (area && area->viewport() == p) {
        across = across || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        down = down || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
      }
      clip(p->rect().translated(-offset));
    }
    clip(screen_room(w, screen));
    if (r == w->rect()) return;
    auto rect_text = [](const QRect& g) {
      return std::to_string(g.left()) + ".." + std::to_string(g.right()) + " x " + std::to_string(g.top()) + ".." +
             std::to_string(g.bottom());
    };
    cuts.push_back(describe(w, control_text(w)) + " stands at " + rect_text(w->rect()) + ", shown " +
                   (r.isEmpty() ? std::string("nothing") : rect_text(r)));
  }

  // Controls side by side under one parent do not cover each other (a
  // list running under the buttons below it, a row of buttons pressed
  // into the captions above it); of a label, what counts is its text. A
  // frame drawn around its neighbours (a group box, a plain frame, a
  // decoration of no controls of its own) lies behind them, its title
  // left free. Neighbours placed in dialog units may share an edge of a
  // unit (and a pixel the rounding adds); the grip in a window's corner
  // stands over what is there.
  void check_overlaps(QWidget* parent) {
    if (owns_its_children(parent)) return;
    std::vector<QWidget*> kids;  // from the lowest to the topmost
    for (QObject* o : parent->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->isVisible() && !w->isWindow() && !w->objectName().startsWith(QLatin1String("qt_")) &&
          !qobject_cast<QSizeGrip*>(w) && !w->geometry().isEmpty())
        kids.push_back(w);
    }
    const QFont& font = parent->font();
    const int shared_x = platform::ui::dlu_x(1, &font) + 1, shared_y = platform::ui::dlu_y(1, &font) + 1;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      for (std::size_t j = i + 1; j < kids.size(); ++j) {
        QWidget* lower = kids[i];
        QWidget* upper = kids[j];
        if (!lower->geometry().intersects(upper->geometry())) continue;
        const QRect covered = (is_frame_behind(lower) ? title_of(lower) : content_of(lower)) & content_of(upper);
        if (covered.width() <= shared_x || covered.height() <= shared_y) continue;
        auto place = [](const QWidget* w) {
          const QRect g = w->geometry();
          return " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) +
                 "x" + std::to_string(g.height());
        };
        cuts.push_back(describe(upper, control_text(upper)) + place(upper) + " covers " +
                       describe(lower, control_text(lower)) + place(lower));
      }
    }
  }

  // ------------------------------------------------ what is drawn

  // Every text the window holds: a run drawn with "..." that is part of
  // one of them was written so; any other was shortened by the control.
  void collect_texts(QWidget* root) {
    std::vector<QWidget*> all{root};
    for (QWidget* w : root->findChildren<QWidget*>()) all.push_back(w);
    auto add_model = [this](const QAbstractItemModel* m, const QModelIndex& parent, int depth, auto& self) -> void {
      if (!m || depth > 3) return;
      for (int row = 0; row < m->rowCount(parent) && row < 500; ++row)
        for (int col = 0; col < m->columnCount(parent); ++col) {
          const QModelIndex i = m->index(row, col, parent);
          texts_.push_back(i.data(Qt::DisplayRole).toString());
          if (col == 0 && m->hasChildren(i)) self(m, i, depth + 1, self);
        }
      for (int col = 0; col < m->columnCount(parent); ++col)
        texts_.push_back(m->headerData(col, Qt::Horizontal).toString());
    };
    for (QWidget* w : all) {
      texts_.push_back(w->windowTitle());
      if (auto* b = qobject_cast<QAbstractButton*>(w)) texts_.push_back(b->text());
      if (auto* l = qobject_cast<QLabel*>(w)) texts_.push_back(l->text());
      if (auto* g = qobject_cast<QGroupBox*>(w)) texts_.push_back(g->title());
      if (auto* e = qobject_cast<QLineEdit*>(w)) texts_.push_back(e->displayText());
      if (auto* c = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < c->count(); ++i) texts_.push_back(c->itemText(i));
      if (auto* t = qobject_cast<QTabBar*>(w))
        for (int i = 0; i < t->count(); ++i) texts_.push_back(t->tabText(i));
      if (auto* v = qobject_cast<QAbstractItemView*>(w)) add_model(v->model(), v->rootIndex(), 0, add_model);
    }
  }

  bool shortened(const QString& run) const {
    if (!lftest::has_elision_mark(run)) return false;
    for (const QString& t : texts_)
      if (t.contains(run)) return false;
    return true;
  }

  // The runs of text the widget draws, each judged as the user sees it:
  // shortened by the control ("Octr…"), or reaching out of the room left
  // to it (the clip it was drawn under, the part of the widget that is on
  // the screen). Rows of a list are drawn beyond its edges as it scrolls:
  // there only the clip of their cell counts.
  void judge_runs(QWidget* w, const char* state) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    const bool scrolled_rows = area && area->viewport() == w;
    const QRectF seen(visible_part(w, screen));
    for (const lftest::DrawnRun& r : lftest::drawn_runs(w)) {
      ++measured;
      QRectF room = scrolled_rows ? QRectF(-1e6, -1e6, 2e6, 2e6) : seen;
      if (!r.clip.isNull()) room &= r.clip;
      // Across, what shows is the glyphs' ink (the last glyph's advance
      // may reach past it); half a pixel is anti-aliasing's. A text's line
      // reaching a pixel past its room loses nothing of its glyphs.
      const bool cut_across = r.ink.left() < room.left() - 0.5 || r.ink.right() > room.right() + 0.5;
      const bool cut_down = r.box.top() < room.top() - 1.0 || r.box.bottom() > room.bottom() + 1.0;
      if (!shortened(r.text) && !cut_across && !cut_down) continue;
      auto num = [](double v) { return QString::number(v, 'f', 1).toStdString(); };
      cuts.push_back(describe(w, r.text) + (*state ? std::string(" ") + state : std::string()) + " drawn at " +
                     num(r.ink.left()) + ".." + num(r.ink.right()) + " x " + num(r.box.top()) + ".." +
                     num(r.box.bottom()) + ", room " + num(room.left()) + ".." + num(room.right()) + " x " +
                     num(room.top()) + ".." + num(room.bottom()) + (shortened(r.text) ? ", shortened" : ""));
    }
  }

  // A tree of folders (or of anything nested) shows the name of the item
  // chosen in it: however deep it stands, the tree is wide enough, or
  // scrolled far enough, for the user to read which one it is.
  void check_current_item(QTreeView* tree) {
    if (!tree->rootIsDecorated() || !tree->currentIndex().isValid()) return;
    const QModelIndex current = tree->currentIndex();
    const QString name = current.data(Qt::DisplayRole).toString();
    if (name.isEmpty()) return;
    ++measured;
    const QRect row = tree->visualRect(current);
    const QRect shown = visible_part(tree->viewport(), screen);
    QString drawn;
    for (const lftest::DrawnRun& r : lftest::drawn_runs(tree->viewport())) {
      if (r.box.center().y() < row.top() || r.box.center().y() > row.bottom()) continue;
      // What of the run's ink stands where the user sees it.
      if (r.ink.left() >= shown.left() - 0.5 && r.ink.right() <= shown.right() + 0.5 &&
          r.box.top() >= shown.top() - 1.0 && r.box.bottom() <= shown.bottom() + 1.0)
        drawn += r.text;
    }
    if (drawn.contains(name)) return;
    cuts.push_back(describe(tree, name) + " shows its chosen item as \"" + drawn.toStdString() + "\" in " +
                   std::to_string(shown.width()) + "x" + std::to_string(shown.height()));
  }

  // What the widget draws as it is; a combo box also with each of its
  // choices, and a button in the other looks it takes in use: pressed,
  // checked or not, enabled or not, under the pointer. Each choice and look
  // is taken for the drawing only and put back, the widget's signals held.
  void check_drawn(QWidget* w) {
    judge_runs(w, "");
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      // Each of its choices, as the box shows it once chosen.
      const QSignalBlocker quiet(c);
      const int was = c->currentIndex();
      for (int i = 0; i < c->count() && i < 100; ++i) {
        if (i == was) continue;
        c->setCurrentIndex(i);
        const std::string state = "(showing choice " + std::to_string(i) + ")";
        if (c->lineEdit()) {
          const QSignalBlocker field_quiet(c->lineEdit());
          judge_runs(c->lineEdit(), state.c_str());
        } else {
          judge_runs(c, state.c_str());
        }
      }
      c->setCurrentIndex(was);
      return;
    }
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) return;
    const QSignalBlocker quiet(b);
    if (!b->isDown()) {
      b->setDown(true);
      judge_runs(w, "(pressed)");
      b->setDown(false);
    }
    if (b->isCheckable()) {
      // Taken out of its group for the moment, so no other button changes.
      QButtonGroup* group = b->group();
      const bool group_exclusive = group && group->exclusive();
      const bool auto_exclusive = b->autoExclusive();
      if (group) group->setExclusive(false);
      b->setAutoExclusive(false);
      const bool was = b->isChecked();
      b->setChecked(!was);
      judge_runs(w, was ? "(not checked)" : "(checked)");
      b->setChecked(was);
      b->setAutoExclusive(auto_exclusive);
      if (group) group->setExclusive(group_exclusive);
    }
    // A button with the keyboard focus keeps it: disabled, it would hand it on.
    const bool enabled = b->isEnabled();
    if (!b->hasFocus() && (enabled || (b->parentWidget() && b->parentWidget()->isEnabled()))) {
      b->setEnabled(!enabled);
      judge_runs(w, enabled ? "(disabled)" : "(enabled)");
      b->setEnabled(enabled);
    }
    if (enabled) {
      QEnterEvent enter(QPointF(1, 1), b->mapTo(b->window(), QPointF(1, 1)), b->mapToGlobal(QPointF(1, 1)));
      QApplication::sendEvent(b, &enter);
      judge_runs(w, "(under the pointer)");
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(b, &leave);
    }
  }

  void check(QWidget* root) {
    std::vector<QWidget*> all{root};
    for (QWidget* w : root->findChildren<QWidget*>()) all.push_back(w);
    collect_texts(root);
    for (QWidget* w : all) {
      if (!w->isVisible() || w->isWindow() != (w == root)) continue;
      check_overlaps(w);
      if (w != root) check_whole(w);
      if (!w->inherits("QOpenGLWidget")) check_drawn(w);
      if (auto* l = qobject_cast<QLabel*>(w))
        check_label(l);
      else if (auto* b = qobject_cast<QAbstractButton*>(w))
        check_button(b);
      else if (auto* e = qobject_cast<QLineEdit*>(w))
        check_line_edit(e);
      else if (auto* c = qobject_cast<QComboBox*>(w))
        check_combo(c);
      else if (auto* g = qobject_cast<QGroupBox*>(w))
        check_group(g);
      else if (auto* h = qobject_cast<QHeaderView*>(w))
        check_header(h);
      else if (auto* t = qobject_cast<QTabBar*>(w))
        check_tabs(t);
      if (auto* list = qobject_cast<CReportList*>(w)) check_cells(list);
      if (auto* tree = qobject_cast<QTreeView*>(w)) check_current_item(tree);
    }
  }

 private:
  std::vector<QString> texts_;
};

// ---------------------------------------------------------------- the scene

// A scene as a user's: models named as people name them, one of many faces;
// a camera of every placed type; a UI panel; a sky box.
std::string write_scene(const std::string& path) {
  CBaseWorld w;
  int i = 0;
  // Pictures named as people name them, of the kinds they use, beside the
  // scene: the texture manager lists them by name.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path() / "textures";
  std::filesystem::create_directories(folder);
  const char* pictures[] = {"grass.png", "Marble_Floor_02.jpg", "rusty metal plate.bmp"};
  for (const char* name : {"Crate_Wood_01", "Crate_Wood_02", "Barrel_Metal_Large"}) {
    auto m = IModel::create_empty(&w, name);
    auto shape = i == 0 ? meshgen::make_sphere(10.0f, 64, 32) : meshgen::make_box(5.0f, 5.0f, 5.0f);
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, shape, nullptr));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(120 * i, 160, 200));
    const std::string file = (folder / pictures[i]).string();
    if (!picture.save(QString::fromStdString(file))) return std::string();
    ITexture* t = m->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    m->set_wts(MAT::get_pan_matrix(30.0f * float(i++), 5.0f, 0.0f));
    w.model_scene.models.push_back(m);
  }
  const struct {
    const char* name;
    int type;
  } cams[] = {{"Camera_Walk01", CAM_WALK}, {"Camera_Height01", CAM_HEIGHT}, {"Camera_Orbit01", CAM_ORBIT}};
  for (const auto& c : cams) {
    CCamera cam;
    cam.set_view_params(VEC(0.0f, 50.0f, -150.0f), VEC(0.0f, 0.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
    cam.set_proj_params(60.0f, 1.0f, 5000.0f);
    auto obj = ICamObj::create_simple(&w, c.name, cam);
    obj->set_cam_type(nullptr, c.type);
    w.cam_scene.cams.push_back(obj);
  }
  auto panel = IPanel::create_panel(&w, FRect(0.1f, 0.1f, 0.3f, 0.3f), 0xFFFFFFFFu, nullptr);
  panel->set_name("Button_Start");
  w.ui_scene.get_active_stage()->panels.push_back(panel);
  w.skybox_scene.set_sky_box(ISkybox::create_empty(&w));
  return w.save_project(path, nullptr) == 1 ? path : std::string();
}

// ---------------------------------------------------------------- the table

class TextFitTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const std::string scene = write_scene((dir.path() / "fit.lfd").string());
    ASSERT_FALSE(scene.empty());
    picture = dir.write("pics/wood.bmp", texsupport::bmp_bytes(8, 8, 0x996633)).string();
    ASSERT_TRUE(start({scene}));
    hide_splash();
    frame = g_mainframe;
    bar = frame->GetMainBar();
  }

  // Shows the mode page of the key as its button on the function strip does.
  CChildDlg* show_mode(int key) {
    bar->GetFuncStrip()->GetButton(key)->click();
    QApplication::processEvents();
    for (const PanelPage& p : g_panel_pages)
      if (p.upper_id == key) return p.upper;
    return nullptr;
  }
  // Clicks the row of the object in a report list, then the property tab;
  // the property page.
  QWidget* show_properties(CReportList* list, const std::string& name) {
    for (int i = 0; i < list->get_item_count(); ++i) {
      const ReportListItemData* d = list->get_binded_data(i);
      if (d && !d->captions.empty() && d->captions[0] == name) click_row(list, i);
    }
    click_tab(bar->GetTabCtrl()->GetTabBar(), 1);
    return bar->GetProp();
  }
  static void click_tab(QTabBar* tabs, int index) {
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
    QApplication::processEvents();
  }
  // Every page of the rollup opened, as a click on each header does.
  static void expand_all(CRollupCtrl* rollup) {
    for (int i = 0; i < rollup->get_pages_count(); ++i)
      if (!rollup->get_page_info(i)->expanded) rollup->get_page_info(i)->button->click();
    QApplication::processEvents();
  }
  static CRollupCtrl* shown_rollup(QWidget* w) {
    for (auto* r : w->findChildren<CRollupCtrl*>())
      if (r->isVisible()) return r;
    return nullptr;
  }

  // The cuts the widget shows, on each tab of every tab bar in it. A
  // widget that should show texts and shows none was not opened as it
  // should have been.
  static std::vector<std::string> measure(QWidget* w, bool has_texts = true) {
    if (!w) return {"did not open"};
    w->show();
    QApplication::processEvents();
    std::set<std::string> cuts;
    int measured = 0;
    // Measured as the screen shows the window: at the size the X server
    // gives it, not at one the toolkit still reports from a moment before.
    auto take = [&]() {
      if (!lftest::wait_for_server_size(w)) cuts.insert("its window never stood at its size");
      Checker c;
      // The main window is maximised onto the screen: its bars and panels
      // stand within the screen's edges as well as within its own.
      if (w->window() == g_mainframe) c.screen = w->screen()->availableGeometry();
      c.check(w);
      cuts.insert(c.cuts.begin(), c.cuts.end());
      measured += c.measured;
    };
    take();
    for (QTabBar* tabs : w->findChildren<QTabBar*>()) {
      if (!tabs->isVisible()) continue;
      const int was = tabs->currentIndex();
      for (int i = 0; i < tabs->count(); ++i) {
        if (i == was) continue;
        click_tab(tabs, i);
        take();
      }
      click_tab(tabs, was);
    }
    if (has_texts && measured == 0) cuts.insert("shows no text");
    // A dialog the user cannot see whole cannot be used whole: it stands
    // within the screen wherever it is placed (beside its owner, over it).
    if (w->isWindow() && w != g_mainframe)
      for (std::string& cut : on_screen(w, "the window")) cuts.insert(std::move(cut));
    return {cuts.begin(), cuts.end()};
  }

  // The main window, frame and all, within the part of the screen a window
  // may use: a window manager cannot make a window smaller than the least
  // size its bars ask for, and what stands past the screen's edge is out of
  // the user's reach.
  std::vector<std::string> frame_on_screen() const { return on_screen(frame, "the main window"); }
  // The window, frame and all, within the part of the screen a window may
  // use, as it stands once the X server has placed it.
  static std::vector<std::string> on_screen(QWidget* window, const std::string& what) {
    if (!lftest::wait_for_server_size(window)) return {what + " never stood at its size"};
    const QRect room = window->screen()->availableGeometry();
    const QRect outer = window->frameGeometry();
    if (room.contains(outer)) return {};
    auto rect_text = [](const QRect& g) {
      return std::to_string(g.width()) + "x" + std::to_string(g.height()) + " at " + std::to_string(g.x()) + "," +
             std::to_string(g.y());
    };
    return {what + " stands at " + rect_text(outer) + ", beyond the screen's " + rect_text(room)};
  }

  // Runs open, which shows a modal dialog and waits for it; measures the
  // dialog and closes it.
  static std::vector<std::string> modal(const std::function<void()>& open, bool has_texts = true) {
    std::vector<std::string> cuts;
    bool seen = false;
    studiotest::when_modal<QDialog>([&](QDialog* d) {
      seen = true;
      cuts = measure(d, has_texts);
      d->reject();
    });
    open();
    if (!seen) cuts.push_back("did not show");
    return cuts;
  }

  CMainFrame* frame = nullptr;
  CMainBar* bar = nullptr;
  std::string picture;
  std::string pak_path;
};

// Edit > Select none.
constexpr int kSelectNone = 32828;

struct Entry {
  const char* name;
  std::function<std::vector<std::string>()> run;  // the cuts it shows
};

TEST_F(TextFitTest, EveryDialogAndPageShowsItsTextsWhole) {
  CWorld* world = g_world;
  ASSERT_NE(world, nullptr);
  IModel* crate = world->model_scene.models[0].get();
  // A dialog made as the editor makes it, shown, measured and closed.
  auto dialog = [](std::function<QWidget*()> make) {
    return [make]() {
      std::unique_ptr<QWidget> d(make());
      return measure(d.get());
    };
  };
  auto page = [](std::function<QWidget*()> open) { return [open]() { return measure(open()); }; };
  // A part of the main window: measured, and the window with it (a bar
  // shown may ask the window for more room than the screen has).
  auto frame_part = [this](std::function<QWidget*()> open, bool has_texts = true) {
    return [this, open, has_texts]() {
      std::vector<std::string> cuts = measure(open(), has_texts);
      for (std::string& cut : frame_on_screen()) cuts.push_back(std::move(cut));
      return cuts;
    };
  };
  auto command = [this](int id) { return [this, id]() { frame->OnCommand(id); }; };
  auto camera_props = [this, page](const char* name) {
    return page([this, name]() {
      auto* cams = static_cast<CDlgCamera*>(show_mode(PAGE_CAMERA));
      QWidget* prop = show_properties(reinterpret_cast<CReportList*>(cams->GetList()), name);
      expand_all(shown_rollup(prop));
      return prop;
    });
  };

  const std::vector<Entry> table = {
      // The log bar, left open: the command panel and its pages are
      // measured at the height it leaves them, as a user who keeps it
      // open has them.
      {"log bar", page([this]() {
         frame->OnCommand(ID_VIEW_LOGBAR);
         return frame->GetLogBar();
       })},
      // The command panel, its mode pages and the property pages.
      {"command panel", frame_part([this]() { return bar; })},
      {"model page", page([this]() { return show_mode(PAGE_MODEL); })},
      {"camera page", page([this]() { return show_mode(PAGE_CAMERA); })},
      {"sky box page", page([this]() { return show_mode(PAGE_SKYBOX); })},
      {"fog page", page([this]() { return show_mode(PAGE_FOG); })},
      {"sun page", page([this]() { return show_mode(PAGE_SUN); })},
      {"collision page", page([this]() { return show_mode(PAGE_COLLISION); })},
      {"UI designer page", page([this]() { return show_mode(PAGE_UI_DESIGNER); })},
      {"property tab, nothing selected", page([this]() {
         show_mode(PAGE_MODEL);
         frame->OnCommand(kSelectNone);
         click_tab(bar->GetTabCtrl()->GetTabBar(), 1);
         return bar->GetProp();
       })},
      {"model properties", page([this]() {
         auto* brower = static_cast<CDlgBrower*>(show_mode(PAGE_MODEL));
         QWidget* prop = show_properties(brower->GetList(), "Crate_Wood_01");
         expand_all(shown_rollup(prop));
         return prop;
       })},
      {"walking camera properties", camera_props("Camera_Walk01")},
      {"height camera properties", camera_props("Camera_Height01")},
      {"orbiting camera properties", camera_props("Camera_Orbit01")},
      {"view camera properties", page([this]() {
         show_mode(PAGE_CAMERA);
         frame->OnCommand(32905);
         QApplication::processEvents();
         expand_all(shown_rollup(bar->GetProp()));
         return bar->GetProp();
       })},
      {"panel properties", page([this]() {
         auto* ui = static_cast<CDlgUi*>(show_mode(PAGE_UI_DESIGNER));
         QWidget* prop = show_properties(ui->findChild<CReportList*>(QStringLiteral("ctl_3460")), "Button_Start");
         expand_all(shown_rollup(prop));
         return prop;
       })},
      // A system panel: the type list offers its own type only.
      {"3D area panel properties", page([this, world]() {
         auto* ui = static_cast<CDlgUi*>(show_mode(PAGE_UI_DESIGNER));
         CUiStage* stage = world->ui_scene.get_active_stage();
         const std::string area = stage ? stage->get_3d_aera_panel()->get_name() : std::string();
         QWidget* prop = show_properties(ui->findChild<CReportList*>(QStringLiteral("ctl_3460")), area);
         expand_all(shown_rollup(prop));
         return prop;
       })},
      // Bars of the main frame.
      {"tool option bar: select", frame_part([this]() { return frame->GetMtBar(); })},
      {"tool option bar: move", frame_part([this]() {
         frame->OnCommand(ID_TRANSFORM_MOVE);
         return frame->GetMtBar();
       })},
      {"tool option bar: rotate", frame_part([this]() {
         frame->OnCommand(ID_TRANSFORM_ROTATE);
         return frame->GetMtBar();
       })},
      {"tool option bar: scale", frame_part([this]() {
         frame->OnCommand(ID_TRANSFORM_SCALE);
         return frame->GetMtBar();
       })},
      {"tool option bar: mirror", frame_part([this]() {
         frame->OnCommand(ID_TRANSFORM_MIRROR);
         return frame->GetMtBar();
       })},
      {"tool option bar: panel alignment", frame_part([this]() {
         show_mode(PAGE_UI_DESIGNER);
         return frame->GetMtBar();
       })},
      // Buttons of icons only.
      {"tool bar", frame_part([this]() {
         show_mode(PAGE_MODEL);
         return frame->GetToolbarHost();
       }, false)},
      // The shell's dialogs.
      {"save as", dialog([this]() { return new CDlgSaveAs("", frame); })},
      {"scene diagnosis", dialog([this, world]() { return new CDlgSuggest(world, frame); })},
      {"length unit", dialog([this, world]() { return new CDlgUnitSetup(world, frame); })},
      {"copy", dialog([this, world]() { return new CDlgCopy(world, frame); })},
      {"sound list", dialog([this, world]() { return new CDlgTapeLib(world, nullptr, 1, frame); })},
      {"batch rename", dialog([this]() {
         auto* d = new CDlgRename(frame);
         d->SetOldNames({"Crate_Wood_01", "Crate_Wood_02", "Barrel_Metal_Large"});
         return d;
       })},
      {"screenshot export", dialog([this]() { return new CDlgExportImg(frame); })},
      {"size: resize", dialog([world, crate]() { return new CDlgMeasure(world, crate, 0, 1); })},
      {"size: calibrate", dialog([world, crate]() { return new CDlgMeasure(world, crate, 0, 0); })},
      {"colour", dialog([this]() { return new CDlgColorPick(frame); })},
      {"debug switches", dialog([this]() { return new CDlgDebugInfo(frame); })},
      {"anti-aliasing", dialog([world]() { return new CDlgHardAA(world->device); })},
      {"project settings", dialog([this, world]() { return new CDlgMainSetup(world, frame); })},
      {"stand-alone build", dialog([this]() { return new CDlgMakePak(&pak_path, frame); })},
      // A picture without texts.
      {"about", [command]() { return modal(command(ID_APP_ABOUT), false); }},
      // The colour picker.
      {"colour picker", []() {
         COLORREF color = 0;
         return modal([&]() { gColorPicker.run_choose_dialog(nullptr, color); });
       }},
      {"colour picker: add colour", []() {
         std::vector<std::string> cuts;
         COLORREF color = 0;
         studiotest::when_modal<QDialog>([&](QDialog* choose) {
           qobject_cast<QAbstractButton*>(dlg_item(choose, IDC_ADD_CUSTOM))->click();
           QApplication::processEvents();
           if (gColorPicker.add_dlg) cuts = measure(gColorPicker.add_dlg);
           else cuts.push_back("did not show");
           choose->reject();
         });
         gColorPicker.run_choose_dialog(nullptr, color);
         return cuts;
       }},
      {"colour picker: setup", []() {
         std::vector<std::string> cuts;
         COLORREF color = 0;
         studiotest::when_modal<QDialog>([&](QDialog* choose) {
           QDialog* outer = choose;
           cuts = modal([&]() { qobject_cast<QAbstractButton*>(dlg_item(outer, IDC_SETUP))->click(); });
           outer->reject();
         });
         gColorPicker.run_choose_dialog(nullptr, color);
         return cuts;
       }},
      // The panels' dialogs.
      {"sky box editor", dialog([world]() { return new CDlgEditSkybox(world); })},
      {"sun editor", dialog([world]() { return new CDlgSunEdit(world, 0, nullptr); })},
      {"lens flare editor", dialog([world]() { return new CDlgSunEdit(world, 1, nullptr); })},
      // Buttons of icons only and the tree of the user's groups.
      {"group editor", [this]() {
         frame->ShowGroupEditor(1);
         return measure(frame->GetGroupEditor(), false);
       }},
      {"material library", page([this]() {
         frame->OnCommand(ID_MATLIB);
         return g_matlib_panel;
       })},
      {"texture manager", dialog([this]() { return new CDlgTexFileMan(frame); })},
      {"texture strategy", dialog([this]() { return new CDlgDevTexStrategy(frame); })},
      {"image browser", dialog([this]() { return new CDlgImgBrower(0, picture, frame); })},
      {"image viewer", dialog([this]() { return new CDlgImgViewer(picture, frame); })},
      {"image editors", dialog([this]() { return new CDlgAssignImgEditor(frame); })},
      {"UI style library", dialog([world]() { return new CDlgUiLib(world); })},
      {"colour adjustment", [world]() {
         std::list<CTexFile*> files;
         return modal([&]() { CDlgColorAdj::pop_me(world, files); });
       }},
      {"name input", [this]() {
         std::string out;
         return modal([&]() { PopDlgStrInput(frame, "请输入一个名称", "Material_01", out); });
       }},
      {"object choice", [world]() {
         std::vector<CGuid> out;
         return modal([&]() { CDlgSelObjs::sel_objs(1, 0, world, {}, out); });
       }},
      {"event choice", [this, world]() {
         QPushButton owner(frame);
         CMyComPtr<IBaseEvent> out;
         return modal([&]() { CEventBtn::on_sel_event_btn_clicked(world, &owner, nullptr, out); });
       }},
      {"script editor", [this, world]() { return modal([&]() { CDlgCmdTest::do_modal("", world, frame); }); }},
  };
  for (const Entry& e : table) {
    for (const std::string& cut : e.run()) ADD_FAILURE() << e.name << ": " << cut;
  }
}

}  // namespace

namespace {

// The colour a field is drawn in, away from its frame and its text: the
// middle of its right end.
QColor field_colour(QLineEdit* field) {
  const QImage img = field->grab().toImage();
  return img.pixelColor(img.width() - 6, img.height() / 2);
}

TEST_F(TextFitTest, FieldsThatTakeNoTypingLookSo) {
  // The save-as path is chosen with the button beside it, never typed.
  CDlgSaveAs save_as("", frame);
  save_as.show();
  auto* path = save_as.findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgSaveAs::IDC_PATH));
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(path->isReadOnly());
  // The batch rename's template is typed.
  CDlgRename rename(frame);
  rename.show();
  auto* typed = rename.findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_TEMPLATE));
  ASSERT_NE(typed, nullptr);
  ASSERT_FALSE(typed->isReadOnly());
  ASSERT_TRUE(studiotest::spin_until([&]() { return path->isVisible() && typed->isVisible(); }));

  const std::string window = save_as.palette().color(QPalette::Window).name().toStdString();
  const std::string base = rename.palette().color(QPalette::Base).name().toStdString();
  ASSERT_NE(window, base);
  EXPECT_EQ(field_colour(path).name().toStdString(), window);
  EXPECT_EQ(field_colour(typed).name().toStdString(), base);
}

}  // namespace

