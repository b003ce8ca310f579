/*
 * Lets the user edit one colour with three sliders while PickColor blocks in exec. PickColor fills
 * the dialog's fields first, because the first show copies m_color into the sliders, numbers and
 * swatch. After that, a slider change rebuilds m_color from the slider positions, repaints the
 * swatch and calls m_notify. Rejecting restores m_init_color, so PickColor can return m_color
 * however the dialog ended.
 */
#include "editor/shell/dialogs/colordlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>

#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

namespace {

enum : int {
  IDC_SLIDER_R = 1011,
  IDC_SLIDER_G = 1012,
  IDC_SLIDER_B = 1015,
  IDC_SWATCH = 1004,
  IDC_VALUE_R = 3098,
  IDC_VALUE_G = 3099,
  IDC_VALUE_B = 3100,
};

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

}  // namespace

CDlgColorPick::CDlgColorPick(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("dlg_color_pick"));
  setWindowTitle(QString());
  using platform::ui::dlu_rect;
  const int slider_ids[3] = {IDC_SLIDER_R, IDC_SLIDER_G, IDC_SLIDER_B};
  const int value_ids[3] = {IDC_VALUE_R, IDC_VALUE_G, IDC_VALUE_B};
  const char* names[3] = {"R", "G", "B"};
  for (int i = 0; i < 3; ++i) {
    const int y = 6 + 16 * i;
    auto* name = platform::ui::plain_label(QString::fromLatin1(names[i]), this);
    name->setGeometry(dlu_rect(6, y + 2, 8, 8));
    m_slider[i] = new QSlider(Qt::Horizontal, this);
    m_slider[i]->setObjectName(ctl(slider_ids[i]));
    m_slider[i]->setGeometry(dlu_rect(16, y, 100, 14));
    m_value[i] = platform::ui::plain_label(QStringLiteral("255"), this);
    m_value[i]->setObjectName(ctl(value_ids[i]));
    m_value[i]->setGeometry(dlu_rect(120, y + 2, 18, 8));
  }
  m_swatch = new CColorBtn(this);
  m_swatch->setObjectName(ctl(IDC_SWATCH));
  m_swatch->setGeometry(dlu_rect(142, 6, 30, 42));
  m_ok = new CButtonST(QString::fromUtf8("确 认"), this);
  m_ok->setObjectName(ctl(1));
  m_ok->setGeometry(dlu_rect(60, 56, 50, 14));
  m_ok->setDefault(true);
  m_cancel = new CButtonST(QString::fromUtf8("取 消"), this);
  m_cancel->setObjectName(ctl(2));
  m_cancel->setGeometry(dlu_rect(116, 56, 50, 14));
  setFixedSize(platform::ui::dlu(178, 76));
  connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
  // reject is virtual, so Escape takes the same path as this button and also restores the colour.
  connect(m_cancel, &QAbstractButton::clicked, this, &CDlgColorPick::reject);
  for (QSlider* s : m_slider) {
    // Every change counts: a drag, a click on the groove, a key.
    connect(s, &QSlider::valueChanged, this, [this, s]() { OnSliderMoved(s); });
  }
  platform::ui::fit_texts(this);
}

gfx::ColorValue CDlgColorPick::PickColor(QWidget* anchor, const gfx::ColorValue& color, Notify notify,
                                         bool* accepted) {
  CDlgColorPick dlg;
  dlg.m_color = color;
  dlg.m_init_color = color;
  dlg.m_anchor = anchor;
  dlg.m_notify = std::move(notify);
  const int r = dlg.exec();
  if (accepted) *accepted = r == QDialog::Accepted;
  return dlg.m_color;
}

// The right side is taken only if the dialog ends strictly before the screen's edge. With an
// anchor at x 1700, 40 wide, and a 300 wide dialog on a 0 to 1920 screen, 1740 + 300 is too far,
// so x becomes 1700 - 300 = 1400.
QPoint CDlgColorPick::PlaceBeside(const QRect& anchor, int dialog_width, const QRect& screen) {
  const int anchor_right = anchor.left() + anchor.width();
  if (anchor_right + dialog_width < screen.left() + screen.width()) return QPoint(anchor_right, anchor.top());
  return QPoint(anchor.left() - dialog_width, anchor.top());
}

// A dialog can be shown more than once; m_inited keeps a later show from resetting the sliders and
// the position.
void CDlgColorPick::showEvent(QShowEvent* e) {
  if (!m_inited) {
    m_inited = true;
    OnInitDialog();
  }
  QDialog::showEvent(e);
}

void CDlgColorPick::OnInitDialog() {
  const std::uint32_t packed = gfx::color_argb(m_color);
  // Red, green and blue sit at bits 16, 8 and 0: 0xFF336699 gives 51, 102 and 153.
  const int bytes[3] = {int((packed >> 16) & 0xFF), int((packed >> 8) & 0xFF), int(packed & 0xFF)};
  for (int i = 0; i < 3; ++i) {
    // Unblocked, setValue would run OnSliderMoved while the other sliders are still unset,
    // overwriting m_color and notifying the caller before the user touched anything.
    const QSignalBlocker quiet(m_slider[i]);
    // The range has to come before the value: a new QSlider ends at 99 and would clamp larger
    // bytes.
    m_slider[i]->setRange(0, 255);
    m_slider[i]->setPageStep(32);
    m_slider[i]->setValue(bytes[i]);
    m_value[i]->setText(QString::number(bytes[i]));
  }
  if (m_anchor) {
    const QRect a(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    QScreen* screen = m_anchor->screen() ? m_anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) move(PlaceBeside(a, frameGeometry().width(), screen->geometry()));
  }
  m_swatch->set_color(m_color);
}

void CDlgColorPick::OnSliderMoved(QSlider* moved) {
  if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
    // Ctrl moves the three together: grey levels.
    for (QSlider* s : m_slider) {
      if (s == moved) continue;
      // Blocking the followers gives one notification per move, with the finished grey, instead of
      // extra ones for half-updated mixtures.
      const QSignalBlocker quiet(s);
      s->setValue(moved->value());
    }
  }
  // Scales a slider step to the 0 to 1 component range: 51 becomes about 0.2.
  const float k = 1.0f / 255.0f;
  for (int i = 0; i < 3; ++i) m_value[i]->setText(QString::number(m_slider[i]->value()));
  // The sliders carry no alpha: the colour keeps the one it came with, so a
  // caller that stores all four components does not lose it.
  m_color = gfx::ColorValue{float(m_slider[0]->value()) * k, float(m_slider[1]->value()) * k,
                            float(m_slider[2]->value()) * k, m_init_color.a};
  m_swatch->set_color(m_color);
  if (m_notify) m_notify(gfx::color_argb(m_init_color), gfx::color_argb(m_color));
}

// m_color is reset before exec returns, so PickColor hands back the initial colour. m_notify is
// not called here; a caller that applied colours live must use the returned one.
void CDlgColorPick::reject() {
  m_color = m_init_color;
  QDialog::reject();
}
