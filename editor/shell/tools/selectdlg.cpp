#include "editor/shell/tools/selectdlg.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <algorithm>

#include "editor/shell/tools/select.h"
#include "editor/shell/world/world.h"
#include "editor/shell/app/app.h"
#include "outside/lfui/iconcombo.h"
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

constexpr int kPanelHeight = 20;  // dialog units

// A drop list at x, cx dialog units wide, as high as it shows closed and
// centred in the panel's height. (A template's drop list is as high as its
// open list: placed so, the closed box would draw its choice below the
// panel's bottom, where nothing shows.)
CIconComboBox* drop_list(QWidget* parent, int x, int cx) {
  auto* combo = new CIconComboBox(parent);
  combo->set_icon_size(16, 16);
  const int h = combo->sizeHint().height();
  combo->setGeometry(dlu_x(x), std::max(0, (dlu_y(kPanelHeight) - h) / 2), dlu_x(cx), h);
  return combo;
}

}  // namespace

CDlgSelect::CDlgSelect(QWidget* parent) : CMtProcDlg(parent) {
  setFixedSize(platform::ui::dlu(338, kPanelHeight));
  at(platform::ui::plain_label(QStringLiteral("形状"), this), 4, 6, 20, 8);
  m_shape = drop_list(this, 26, 70);
  m_shape->setObjectName(QStringLiteral("ctl_%1").arg(IDC_SHAPE));
  m_shape->add_item("矩形", SEL_SHAPE_RECT, 0);
  m_shape->add_item("圆形", SEL_SHAPE_ELLIPSE, 0);
  m_shape->add_item("多边形", SEL_SHAPE_POLYGON, 0);
  at(platform::ui::plain_label(QStringLiteral("选取条件"), this), 104, 6, 36, 8);
  m_rule = drop_list(this, 142, 70);
  m_rule->setObjectName(QStringLiteral("ctl_%1").arg(IDC_RULE));
  m_rule->add_item("相交", SEL_RULE_INTERSECT, 0);
  m_rule->add_item("包含", SEL_RULE_CONTAIN, 0);
  connect(m_shape, &CIconComboBox::sel_changed, this, [this]() { OnChanged(); });
  connect(m_rule, &CIconComboBox::sel_changed, this, [this]() { OnChanged(); });
  update_ui(1);
  platform::ui::fit_texts(this);
}

void CDlgSelect::update_ui(int) {
  QPointer<QWidget> focus = QApplication::focusWidget();
  m_shape->setCurrentIndex(g_sel_shape);
  m_rule->setCurrentIndex(g_sel_rule ? 1 : 0);
  if (focus) focus->setFocus();
}

void CDlgSelect::OnChanged() {
  g_sel_shape = m_shape->currentIndex();
  g_sel_rule = m_rule->currentIndex() ? SEL_RULE_CONTAIN : SEL_RULE_INTERSECT;
  update_ui(1);
}

void CDlgSelect::reject() {
  // The tool owns this panel: it is replaced once this key is handled.
  CMouseTool* tool = get_tool();
  QMetaObject::invokeMethod(
      qApp,
      [tool]() {
        if (!g_world || g_world->get_mt() != tool) return;
        g_world->api_reset_mt();
        g_world->update_ui(1);
        g_world->update_all_views();
      },
      Qt::QueuedConnection);
}
