/*
 * Offers the multisampling levels as radio buttons and passes the chosen one to the device. The
 * constructor settles which device to work on, builds the controls and lets OnInitDialog fill them
 * from the device's state. On OK, accept reads the level back through GetChosenLevel and compares
 * it with the device's current one. The radios, their captions and CDlgHardAA::kLevels run in
 * parallel: one index serves all three.
 */
#include "editor/shell/dialogs/hardaadlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>


#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/buffers/buffers.h"
#include "render/device/device.h"

namespace {
// Must stay in step with kLevels: index 3 is "4 倍" here and level 4 there.
const char* const kLevelTexts[6] = {"无", "2 倍", "3 倍", "4 倍", "8 倍", "16 倍"};
}

CDlgHardAA::CDlgHardAA(CDevice* device, QWidget* parent) : QDialog(parent), m_device(device) {
  // Without a device from either source m_device stays null; the methods below test for that
  // before using it.
  if (!m_device && g_world) m_device = g_world->device;
  setObjectName(QStringLiteral("dlg_hard_aa"));
  setWindowTitle(QString::fromUtf8("硬件抗锯齿"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QString::fromUtf8("抗锯齿倍数"), this);
  auto* inner = new QVBoxLayout(group);
  for (int i = 0; i < 6; ++i) {
    m_radio[i] = new QRadioButton(QString::fromUtf8(kLevelTexts[i]), group);
    // The names run from ctl_1130 to ctl_1135 by the radio's index, not by its level: level 8 is
    // ctl_1134.
    m_radio[i]->setObjectName(QStringLiteral("ctl_%1").arg(1130 + i));
    inner->addWidget(m_radio[i]);
  }
  layout->addWidget(group);
  for (const char* hint : {"提示1：抗锯齿系数越高,画质越好,但速度越慢",
                           "提示2：如果您的显卡设置不是“让应用程序自己选择”，则该处设置无效",
                           "提示3：由于显卡及其驱动的参数情况复杂，这里的设置并不一定会生效，甚至导致程序崩溃！"
                           "最好的方法是您自己进入Windows的显示属性中设置抗锯齿系数"}) {
    auto* l = platform::ui::plain_label(QString::fromUtf8(hint), this);
    l->setWordWrap(true);
    layout->addWidget(l);
  }
  // The device line is kept but not shown.
  auto* info_label = platform::ui::plain_label(QString::fromUtf8("设备信息:"), this);
  info_label->hide();
  m_info = new QLineEdit(this);
  m_info->setObjectName(QStringLiteral("ctl_1031"));
  m_info->setReadOnly(true);
  m_info->hide();
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QString::fromUtf8("确 定"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ctl_1"));
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("取 消"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgHardAA::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Comes last because it uses the radios and m_info, which must exist by then.
  OnInitDialog();
}

std::string CDlgHardAA::DeviceLine(const CDevice& device) {
  const CREATE_PARS& cp = device.get_cp();
  // Built whole: a long format or mode name is never cut off.
  return std::to_string(device.get_bbuf_width()) + "x" + std::to_string(device.get_bbuf_height()) + ", " +
         d3fmt::get_fmt_name(cp.pp.back_buffer_format) + ", " + d3fmt::get_fmt_name(cp.pp.auto_depth_stencil_format) +
         ", " + device.get_device_type() + ", " + device.get_vp_mode();
}

// Level 0 stays available even without a device; each other level is enabled only when the device
// reports support for it. Without a device the current level counts as 0, so the first radio is
// checked.
void CDlgHardAA::OnInitDialog() {
  if (m_device) m_info->setText(QString::fromStdString(DeviceLine(*m_device)));
  m_radio[0]->setEnabled(true);
  for (int i = 1; i < 6; ++i) m_radio[i]->setEnabled(m_device && m_device->is_aa_supperted(kLevels[i]) != 0);
  const int cur = m_device ? m_device->get_cur_aa() : 0;
  // A current level that is not in kLevels checks no radio, and GetChosenLevel then gives -1 until
  // the user picks one.
  for (int i = 0; i < 6; ++i)
    if (kLevels[i] == cur) m_radio[i]->setChecked(true);
}

// Radio buttons with the same parent exclude each other, so at most one is checked and the order
// of the search does not affect the result.
int CDlgHardAA::GetChosenLevel() const {
  for (int i = 0; i < 6; ++i)
    if (m_radio[i]->isChecked()) return kLevels[i];
  return -1;
}

void CDlgHardAA::accept() {
  {
    // The inner block limits the wait cursor to the device's reset; it ends before the dialog
    // closes.
    platform::ui::WaitCursor wait;
    const int level = GetChosenLevel();
    // The device checks the level, rebuilds itself and reports its own
    // failure; the dialog closes either way.
    if (m_device && level != m_device->get_cur_aa()) m_device->reset_aa(level);
  }
  QDialog::accept();
}
