/*
 * Asks for the length, width and height of an item, starting from its measured box. m_old holds
 * the measured sizes and stays the reference throughout: linked edits scale from it and not from
 * the last values shown, so repeated edits do not add up rounding errors. accept puts the entered
 * sizes into m_new, and SetFormats shows the numbers in the world's unit.
 */
#include "editor/shell/dialogs/sizedlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "editor/shell/app/app.h"
#include "editor/shell/dialogs/unitsetup.h"
#include "editor/shell/tools/measure.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/iconfun.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::dlu_x;
using platform::ui::dlu_y;

// Returns the widget with its own type, as named does, so that creating, placing and naming can be
// nested in one expression.
template <class W>
W* at(W* w, int x, int y, int cx, int cy) {
  w->setGeometry(dlu_x(x), dlu_y(y), dlu_x(cx), dlu_y(cy));
  return w;
}

template <class W>
W* named(W* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

}  // namespace

// An axis outside 0 to 2 becomes 0, because m_axis later indexes m_edits to choose the field that
// gets the focus.
CDlgMeasure::CDlgMeasure(CBaseWorld* world, IVisItem* item, int axis, int mode, QWidget* parent)
    : QDialog(parent), m_world(world), m_item(item), m_axis(axis < 0 || axis > 2 ? 0 : axis), m_mode(mode) {
  setObjectName(QStringLiteral("dlg_347"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(platform::ui::dlu(170, 86));

  const char* labels[3] = {"长:", "宽:", "高:"};
  const int ids[3] = {IDC_LENGTH, IDC_WIDTH, IDC_HEIGHT};
  const lfui::colorref colours[3] = {lfui::rgb(255, 0, 0), lfui::rgb(0, 128, 0), lfui::rgb(0, 0, 255)};
  if (m_item) m_old = measure_sizes(m_item->get_box(), m_item->get_wts());
  for (int k = 0; k < 3; ++k) {
    at(platform::ui::plain_label(QString::fromUtf8(labels[k]), this), 7, 10 + 18 * k, 15, 8);
    m_edits[k] = named(at(new CSuperEdit(this), 25, 8 + 18 * k, 80, 12), ids[k]);
    m_edits[k]->set_range(-100000000.0f, 100000000.0f, 1.0f);
    m_edits[k]->set_pos(m_old[k]);
    m_edits[k]->set_tex_color(colours[k]);
    connect(m_edits[k], &CSuperEdit::value_entered, this, [this, k]() { OnValue(k); });
    connect(m_edits[k], &CSuperEdit::value_changing, this, [this, k]() { OnValue(k); });
  }
  m_link_icon = named(at(platform::ui::plain_label(this), 108, 20, 12, 20), IDC_LINK_ICON);
  m_link_icon->setPixmap(iconfun::load_icon(&theApp, 174).pixmap(16, 16));
  m_linked = named(at(new QCheckBox(QStringLiteral("同步缩放"), this), 7, 64, 60, 10), IDC_LINKED);
  m_linked->setChecked(true);
  connect(m_linked, &QCheckBox::clicked, this, [this]() { OnLinked(); });
  auto* unit = named(at(new QPushButton(QStringLiteral("单位设定..."), this), 70, 62, 45, 14), IDC_UNIT);
  unit->setAutoDefault(false);
  connect(unit, &QPushButton::clicked, this, [this]() { OnUnit(); });
  auto* ok = named(at(new QPushButton(QStringLiteral("确 定"), this), 125, 8, 40, 14), 1);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgMeasure::accept);
  auto* cancel = named(at(new QPushButton(QStringLiteral("取 消"), this), 125, 26, 40, 14), 2);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  SetFormats();
  if (m_mode != 0) {
    setWindowTitle(QStringLiteral("请输入物体尺寸值"));
  } else {
    setWindowTitle(QStringLiteral("请输入该物体在世界中的实际尺寸"));
    // Calibration always keeps the proportions.
    m_linked->setEnabled(false);
  }
  m_edits[m_axis]->setFocus();
  m_edits[m_axis]->sel_all();
  platform::ui::fit_texts(this);
}

// Without a world the numbers have three decimals and no unit. This runs again after the unit
// dialog is accepted.
void CDlgMeasure::SetFormats() {
  const std::string fmt = m_world ? m_world->unit.get_fmt_string("%.3f (unit)", 1) : std::string("%.3f");
  for (CSuperEdit* e : m_edits) e->set_format_string(fmt.c_str());
}

void CDlgMeasure::SetValues(const VEC& v) {
  for (int k = 0; k < 3; ++k) m_edits[k]->set_pos(v[k]);
}

void CDlgMeasure::OnValue(int k) {
  // A side measured as zero cannot be scaled, so its field is put back to 0. The return also
  // protects the division by m_old[k] below.
  if (IsEqual(m_old[k], 0.0f, 0.001f)) {
    m_edits[k]->set_pos(0.0f);
    return;
  }
  if (!m_linked->isChecked()) return;
  // With old sizes 2, 4 and 1 and a length of 3 entered, f is 1.5 and the fields become 3, 6 and
  // 1.5.
  const float f = m_edits[k]->get_pos() / m_old[k];
  SetValues(VEC(f * m_old[0], f * m_old[1], f * m_old[2]));
}

// Switching the link either way goes back to the measured sizes, since sizes edited separately may
// no longer be in proportion. The link icon shows only while the sides are linked.
void CDlgMeasure::OnLinked() {
  SetValues(m_old);
  m_link_icon->setVisible(m_linked->isChecked());
}

void CDlgMeasure::OnUnit() {
  CDlgUnitSetup dlg(m_world, nullptr);
  // Only the format strings are renewed here; the numbers in the fields are not converted.
  if (dlg.exec() == QDialog::Accepted) SetFormats();
}

void CDlgMeasure::accept() {
  m_new = VEC(m_edits[0]->get_pos(), m_edits[1]->get_pos(), m_edits[2]->get_pos());
  // Only three zero sides together are refused. A flat item, such as 2, 0 and 3, passes.
  if (IsEqual(m_new.x, 0.0f, 0.001f) && IsEqual(m_new.y, 0.0f, 0.001f) && IsEqual(m_new.z, 0.0f, 0.001f)) {
    platform::ui::message_box("边长不能同时为0", "LFD-Studio", platform::ui::Buttons::Ok, platform::ui::Icon::Warning,
                              this);
    SetValues(m_old);
    return;
  }
  QDialog::accept();
}
