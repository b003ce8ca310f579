/*
 * Offers the length units in a combo box and writes the chosen one to the world. The row number
 * doubles as the UNIT_TYPE value, both when the constructor selects the current unit and when
 * accept reads the choice.
 */
#include "editor/shell/dialogs/unitsetup.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/unit/unit.h"
#include "outside/lf3d/world.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::dlu_x;
using platform::ui::dlu_y;

template <class W>
W* at(W* w, int x, int y, int cx, int cy) {
  w->setGeometry(dlu_x(x), dlu_y(y), dlu_x(cx), dlu_y(cy));
  return w;
}

}  // namespace

CDlgUnitSetup::CDlgUnitSetup(CBaseWorld* world, QWidget* parent) : QDialog(parent), m_world(world) {
  setObjectName(QStringLiteral("dlg_164"));
  setWindowTitle(QStringLiteral("单位设定"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(platform::ui::dlu(122, 57));

  at(platform::ui::plain_label(QStringLiteral("尺寸单位:"), this), 7, 11, 40, 8);
  m_list = at(new QComboBox(this), 50, 8, 65, 14);
  m_list->setObjectName(QStringLiteral("ctl_%1").arg(IDC_UNIT));
  // Rows are added in the order of the enum; row and unit number agree only as long as UNIT_INCH
  // is 0.
  for (int t = UNIT_INCH; t <= UNIT_KM; ++t)
    m_list->addItem(QString::fromStdString(CUnit::get_unit_type_name(static_cast<UNIT_TYPE>(t), 1)));
  // A stored number outside the list leaves nothing selected.
  const int current = world ? static_cast<int>(world->unit.get_type()) : -1;
  m_list->setCurrentIndex(current >= UNIT_INCH && current <= UNIT_KM ? current : -1);

  auto* ok = at(new QPushButton(QStringLiteral("确 定"), this), 7, 34, 50, 14);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgUnitSetup::accept);
  auto* cancel = at(new QPushButton(QStringLiteral("取 消"), this), 65, 34, 50, 14);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  // As an auto-default button it would take Enter from the OK button when focused.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  platform::ui::fit_texts(this);
}

// An index of -1, as after a stored number outside the list, keeps the dialog open until a unit is
// picked or it is cancelled. Confirming the unit already set does not mark the scene changed.
void CDlgUnitSetup::accept() {
  const int index = m_list->currentIndex();
  if (index < 0 || !m_world) return;
  const UNIT_TYPE chosen = static_cast<UNIT_TYPE>(index);
  if (m_world->unit.get_type() != chosen) {
    m_world->unit.set_type(chosen);
    m_world->set_modified();
  }
  QDialog::accept();
}
