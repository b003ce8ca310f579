/*
 * Turns the Qt events of a picker dialog into CPM_ messages and passes them to the one
 * gColorPicker member function chosen at construction. The builders create controls as children of
 * the dialog, or of a given container, and connect them so that clicks, draw requests and focus
 * losses end in send. The object name is the link between a control and its id: dlg_item searches
 * by it and eventFilter reads the id back out of it.
 */
#include "colorpick/dlgbase.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "platform/ui/fittexts.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

c_pickdialog::c_pickdialog(QWidget* parent, Proc proc, const char* family, int points, int w, int h,
                           const char* caption)
    : QDialog(parent), proc_(proc), font_(QString::fromUtf8(family), points) {
  setFont(font_);
  setWindowTitle(QString::fromUtf8(caption));
  setFixedSize(platform::ui::dlu(w, h, &font_));
  // The controls are placed by the dialogs built on this one: they are
  // fitted to their texts when the dialog shows.
  platform::ui::fit_texts(this);
}

int c_pickdialog::send(int msg, const cp_msgdata& d) { return (gColorPicker.*proc_)(this, msg, d); }

QRect c_pickdialog::dlu_rect(int x, int y, int w, int h) const { return platform::ui::dlu_rect(x, y, w, h, &font_); }

namespace {
void name_control(QWidget* w, unsigned id) {
  // A control with id 0 stays unnamed, so dlg_item cannot find it.
  if (id) w->setObjectName(QStringLiteral("ctl_%1").arg(id));
}
}  // namespace

c_canvas* c_pickdialog::add_canvas(unsigned id, int x, int y, int w, int h) {
  auto* c = new c_canvas(this);
  name_control(c, id);
  c->setGeometry(dlu_rect(x, y, w, h));
  c->on_press = [this](QPoint global) {
    cp_msgdata d;
    d.pos = global;
    send(CPM_LBUTTONDOWN, d);
  };
  return c;
}

c_ownerbutton* c_pickdialog::add_button(unsigned id, const char* text, int x, int y, int w, int h) {
  auto* b = new c_ownerbutton(this);
  name_control(b, id);
  b->setText(QString::fromUtf8(text));
  b->setGeometry(dlu_rect(x, y, w, h));
  // Qt makes push buttons in a dialog auto-default; left on, Enter in an edit could click one of
  // them.
  b->setAutoDefault(false);
  // Once this is set, c_ownerbutton stops painting itself as a QPushButton and the procedure has
  // to draw the whole button.
  b->on_drawitem = [this](c_drawitem* item) {
    cp_msgdata d;
    d.id = static_cast<int>(item->id);
    d.item = item;
    send(CPM_DRAWITEM, d);
  };
  connect(b, &QPushButton::clicked, this, [this, id]() {
    cp_msgdata d;
    d.id = static_cast<int>(id);
    send(CPM_COMMAND, d);
  });
  return b;
}

QRadioButton* c_pickdialog::add_radio(unsigned id, const char* text, int x, int y, int w, int h, QWidget* in) {
  auto* r = new QRadioButton(QString::fromUtf8(text), in ? in : this);
  name_control(r, id);
  QRect g = dlu_rect(x, y, w, h);
  // Child geometry is relative to the parent, while dlu_rect counts from the dialog. The container
  // must therefore be a direct child of the dialog and already be in its final place.
  if (in) g.translate(-in->pos());
  r->setGeometry(g);
  // clicked comes from the user only; a setChecked in code, as in c_radiobtn::check, sends no
  // command back to the procedure.
  connect(r, &QRadioButton::clicked, this, [this, id]() {
    cp_msgdata d;
    d.id = static_cast<int>(id);
    send(CPM_COMMAND, d);
  });
  return r;
}

QLabel* c_pickdialog::add_label(unsigned id, const char* text, int x, int y, int w, int h) {
  auto* l = platform::ui::plain_label(QString::fromUtf8(text), this);
  name_control(l, id);
  l->setGeometry(dlu_rect(x, y, w, h));
  return l;
}

QLineEdit* c_pickdialog::add_edit(unsigned id, int x, int y, int w, int h) {
  auto* e = new QLineEdit(this);
  name_control(e, id);
  e->setGeometry(dlu_rect(x, y, w, h));
  // Digits only, as typed; text set otherwise is still read leniently.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  e->setMaxLength(256);
  // Lets eventFilter below see the edit lose focus.
  e->installEventFilter(this);
  // Every value it shows (0 to 255) whole; the dialog is fitted to it.
  e->setMinimumWidth(platform::ui::field_width_for(e, QStringLiteral("255")));
  return e;
}

QGroupBox* c_pickdialog::add_group(const char* text, int x, int y, int w, int h) {
  auto* g = new QGroupBox(QString::fromUtf8(text), this);
  g->setGeometry(dlu_rect(x, y, w, h));
  return g;
}

// QDialog routes both Esc and the close box here. The base version is not called, so the dialog
// stays open unless the procedure closes it.
void c_pickdialog::reject() { send(CPM_CLOSE); }

void c_pickdialog::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  QPainter p(this);
  cp_msgdata d;
  d.painter = &p;
  send(CPM_PAINT, d);
}

void c_pickdialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    cp_msgdata d;
    d.pos = e->globalPosition().toPoint();
    send(CPM_LBUTTONDOWN, d);
  }
  QDialog::mousePressEvent(e);
}

void c_pickdialog::mouseMoveEvent(QMouseEvent* e) {
  cp_msgdata d;
  d.pos = e->globalPosition().toPoint();
  send(CPM_MOUSEMOVE, d);
  QDialog::mouseMoveEvent(e);
}

void c_pickdialog::mouseReleaseEvent(QMouseEvent* e) {
  // Sent with default data: pos is (0, 0) here, not the cursor.
  if (e->button() == Qt::LeftButton) send(CPM_LBUTTONUP);
  QDialog::mouseReleaseEvent(e);
}

bool c_pickdialog::eventFilter(QObject* obj, QEvent* e) {
  if (e->type() == QEvent::FocusOut) {
    const QString name = obj->objectName();
    if (name.startsWith(QStringLiteral("ctl_"))) {
      cp_msgdata d;
      d.id = name.mid(4).toInt();
      send(CPM_KILLFOCUS, d);
    }
  }
  // The event is passed on after the message, so the edit still handles its own loss of focus.
  return QDialog::eventFilter(obj, e);
}
