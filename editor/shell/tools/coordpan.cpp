/*
 * Runs the numeric panel of the transform tool: values typed or slid in the X, Y and Z fields go
 * to the tool, which changes the objects. A slide runs through OnChangeBegan, which saves the
 * matrices, OnValue with live 1 for its steps, and OnChangeEnded, which commits; a typed value
 * reaches OnValue with live 0. Coordinate system and uniform scaling are globals that update_ui
 * copies into the controls. Esc ends the tool by a posted call.
 */
#include "editor/shell/tools/coordpan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>

#include "editor/shell/tools/coordlist.h"
#include "editor/shell/tools/transftool.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

namespace {

QLabel* label(QWidget* parent, const char* text, int x, int y, int w, int h) {
  auto* l = platform::ui::plain_label(QString::fromUtf8(text), parent);
  l->setGeometry(platform::ui::dlu_rect(x, y, w, h));
  return l;
}

}  // namespace

CDlgCoordPan::CDlgCoordPan(QWidget* parent) : CMtProcDlg(parent) {
  using platform::ui::dlu_rect;
  setFixedSize(platform::ui::dlu(479, 20));
  label(this, "坐标系", 4, 6, 25, 8);
  m_coord = MakeCoordList(this);
  label(this, "精确调整:", 103, 6, 36, 8);
  const char* names[3] = {"X", "Y", "Z"};
  const int ids[3] = {IDC_X, IDC_Y, IDC_Z};
  const int label_x[3] = {142, 201, 264}, label_y[3] = {6, 7, 7}, field_x[3] = {147, 208, 269};
  for (int i = 0; i < 3; ++i) {
    label(this, names[i], label_x[i], label_y[i], 8, 8);
    m_field[i] = new CSuperEdit(this);
    m_field[i]->setObjectName(QStringLiteral("ctl_%1").arg(ids[i]));
    m_field[i]->setGeometry(dlu_rect(field_x[i], 5, 48, 12));
    m_field[i]->enable_ver_slider(true);
    // A field keeps Esc for itself (it drops the typed text); the panel
    // still ends its tool on it.
    m_field[i]->installEventFilter(this);
  }
  m_uniform = new QCheckBox(QStringLiteral("三轴同步缩放"), this);
  m_uniform->setObjectName(QStringLiteral("ctl_%1").arg(IDC_UNIFORM));
  m_uniform->setGeometry(dlu_rect(328, 7, 64, 10));
  m_uniform->hide();

  connect(m_coord, &QComboBox::currentIndexChanged, this, [this](int index) {
    CMtTransfMesh* t = tool();
    if (!t || index < 0) return;
    t->SetCoordSystem(index);
    t->get_world()->update_all_views();
  });
  connect(m_uniform, &QCheckBox::clicked, this, [this]() {
    // The flag is the master and the box follows it: setChecked does not emit clicked, so
    // update_ui can show the new state without flipping it again.
    g_uniform_scale = g_uniform_scale ? 0 : 1;
    update_ui(1);
  });
  for (int i = 0; i < 3; ++i) {
    connect(m_field[i], &CSuperEdit::value_entered, this, [this, i]() { OnValue(i, 0); });
    connect(m_field[i], &CSuperEdit::value_changing, this, [this, i]() { OnValue(i, 1); });
    connect(m_field[i], &CSuperEdit::change_began, this, [this]() { OnChangeBegan(); });
    connect(m_field[i], &CSuperEdit::change_ended, this, [this](CSuperEdit* f) { OnChangeEnded(f); });
  }
  platform::ui::fit_texts(this);
}

CMtTransfMesh* CDlgCoordPan::tool() const { return dynamic_cast<CMtTransfMesh*>(get_tool()); }

bool CDlgCoordPan::scaling() const {
  CMtTransfMesh* t = tool();
  return t && t->get_mode() == CMtTransfMesh::MODE_SCALE;
}

void CDlgCoordPan::on_set_tool() {
  if (!tool()) return;
  const bool scale = scaling();
  for (CSuperEdit* f : m_field) {
    // The mode is read when the tool is set, so range and start value fit it: 1 leaves a scale
    // unchanged, 0 is neutral for the other modes.
    f->set_range(-10000000.0f, 10000000.0f, scale ? 0.1f : 1.0f);
    f->set_pos(scale ? 1.0f : 0.0f);
  }
  update_ui(0);
}

void CDlgCoordPan::ResetFields() {
  const float neutral = scaling() ? 1.0f : 0.0f;
  for (CSuperEdit* f : m_field) f->set_pos(neutral);
}

void CDlgCoordPan::ShowValue(int bits, float value) {
  // The lowest set bit wins, so 7 for a uniform scale shows in X, the one field left enabled then;
  // 0 shows nothing.
  const int axis = (bits & 1) ? 0 : (bits & 2) ? 1 : (bits & 4) ? 2 : -1;
  if (axis < 0) return;
  m_field[axis]->set_pos(value);
  m_field[axis]->sel_all();
}

void CDlgCoordPan::update_ui(int) {
  CMtTransfMesh* t = tool();
  const bool has = t && !t->get_gizmo().items.empty();
  const bool scale = scaling();
  for (CSuperEdit* f : m_field) f->setEnabled(has);
  m_uniform->setEnabled(has);
  {
    // Scoped so that only this index change is silent; otherwise it would set the coordinate
    // system on the tool again and redraw.
    const QSignalBlocker block(m_coord);
    m_coord->setCurrentIndex(g_coord_system >= 0 && g_coord_system < 3 ? g_coord_system : -1);
  }
  m_uniform->setChecked(g_uniform_scale != 0);
  m_uniform->setVisible(scale);
  // A uniform factor is typed into X alone.
  if (scale && has) {
    // Done only when the gizmo holds items, since this would otherwise switch Y and Z back on
    // after the loop disabled them.
    m_field[1]->setEnabled(!g_uniform_scale);
    m_field[2]->setEnabled(!g_uniform_scale);
  }
}

void CDlgCoordPan::OnChangeBegan() {
  // These are the matrices RestoreMatrices goes back to when a slide returns to neutral.
  if (CMtTransfMesh* t = tool()) t->SaveMatrices();
}

void CDlgCoordPan::OnChangeEnded(CSuperEdit* field) {
  CMtTransfMesh* t = tool();
  if (!t) return;
  ResetFields();
  t->CommitTransform();
  t->get_world()->update_ui(1);
  if (field) field->sel_all();
}

void CDlgCoordPan::OnValue(int axis, int live) {
  CMtTransfMesh* t = tool();
  if (!t) return;
  CSuperEdit* f = m_field[axis];
  const float v = f->get_pos();
  const float neutral = scaling() ? 1.0f : 0.0f;
  // The comparison is exact: typing 1 while scaling, or 0 in another mode, applies nothing and
  // only reselects the text.
  if (v != neutral) {
    t->ApplyNumeric(axis, v, live);
    // A typed 2 in X scales once and the field returns to 1, ready for the next factor; during a
    // slide it keeps the running value.
    if (!live) ResetFields();
    t->get_world()->update_all_views();
  } else if (live) {
    // Slid back to the start: the objects return to where the change began,
    // so its end records no leftover step.
    t->RestoreMatrices();
    t->NotifyMoved();
    t->get_world()->update_all_views();
  }
  f->sel_all();
}

void CDlgCoordPan::OnCancel() {
  // Ending the tool deletes this panel: never from inside its own key
  // handler, and not at all once the tool has gone some other way.
  QPointer<CDlgCoordPan> self(this);
  platform::ui::post_to_ui([self]() {
    if (!self) return;
    CMtTransfMesh* t = self->tool();
    if (!t) return;
    // Taken before the next call, which ends the tool, so that nothing after it touches t or the
    // panel.
    CBaseWorld* w = t->get_world();
    w->create_proper_mt_from_active_view();
    w->update_ui(1);
    w->update_all_views();
  });
}

// Covers Esc typed into a field, while keyPressEvent covers the panel itself. With a modifier
// held, Esc does not end the tool from here.
bool CDlgCoordPan::eventFilter(QObject* obj, QEvent* e) {
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier)
    OnCancel();
  return CMtProcDlg::eventFilter(obj, e);
}

bool CDlgCoordPan::event(QEvent* e) {
  // Claimed before the base class sees it, so the frame's shortcut does not fire and the key
  // arrives as a key press instead.
  if (TakePanelKey(e)) return true;
  return CMtProcDlg::event(e);
}

void CDlgCoordPan::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    OnCancel();
    e->accept();
    return;
  }
  // Enter does not close the panel.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    return;
  }
  CMtProcDlg::keyPressEvent(e);
}
