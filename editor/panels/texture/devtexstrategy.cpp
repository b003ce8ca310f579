/*
 * Builds a modal form from the texture manager's load strategy and turns the form back into a
 * strategy on OK. The constructor makes the controls, fills the combos, then selects the stored
 * values; UpdateEnabling keeps the two ways of giving a size apart. OnOK reads the manager's
 * strategy again and has BuildStrategy merge the choices with it. It installs the result only when
 * it differs and the user agrees to the reload. The format combos, their labels and kTypes share
 * one index order, so a change to one must be made in all three.
 */
#include "editor/panels/texture/devtexstrategy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "editor/panels/combos/valuecombos.h"
#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"
#include "outside/lfui/texlencombo.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texman.h"
#include "render/texture/texstrategy.h"

namespace {

// Names a control by its numeric id, so that 3177 becomes "ctl_3177", and hands the same pointer
// back with its own type so that it can wrap a new expression.
template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

// Entry i is the texture type edited by m_fmt[i]; the constructor reads by this order and
// BuildStrategy writes by it.
constexpr TEX_TYPE kTypes[3] = {TEX_TYPE_COLOR, TEX_TYPE_COLOR_ALPHA, TEX_TYPE_BUMP};

}  // namespace

CDlgDevTexStrategy::CDlgDevTexStrategy(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_214"));
  setWindowTitle(QStringLiteral("贴图加载格式设定"));
  // Stays null without a world or core; the form then shows a default CTexStrategy and OnOK
  // installs nothing.
  if (g_world && g_world->get_core()) m_man = g_world->get_core()->tex_man;

  auto* top = new QVBoxLayout(this);
  auto* fmts = new QGridLayout();
  const char* fmt_labels[3] = {"普通贴图:", "透明贴图:", "凹凸贴图:"};
  for (int i = 0; i < 3; ++i) {
    m_fmt[i] = named(new CFmtCombo(this), 3208 + i);
    fmts->addWidget(platform::ui::plain_label(QString::fromUtf8(fmt_labels[i]), this), i, 0);
    fmts->addWidget(m_fmt[i], i, 1);
  }
  top->addLayout(fmts);

  auto* size_box = new QGroupBox(QStringLiteral("尺寸"), this);
  auto* size_lay = new QGridLayout(size_box);
  // Both size radio buttons have size_box as parent, which is what makes Qt treat them as one
  // exclusive pair.
  m_follow = named(new QRadioButton(QStringLiteral("依照原始图片大小"), size_box), 3177);
  m_factor = named(new QComboBox(size_box), 3212);
  m_given = named(new QRadioButton(QStringLiteral("指定尺寸"), size_box), 3178);
  m_width = named(new CTexLenCombo(size_box), 3192);
  m_height = named(new CTexLenCombo(size_box), 3193);
  m_use_max = named(new QCheckBox(QStringLiteral("限制最大尺寸"), size_box), 3449);
  m_max = named(new CTexLenCombo(size_box), 3194);
  m_use_min = named(new QCheckBox(QStringLiteral("最小"), size_box), 3450);
  m_min = named(new CTexLenCombo(size_box), 3195);
  size_lay->addWidget(m_follow, 0, 0);
  size_lay->addWidget(platform::ui::plain_label(QStringLiteral("缩小比例:"), size_box), 0, 1);
  size_lay->addWidget(m_factor, 0, 2);
  size_lay->addWidget(m_given, 1, 0);
  auto* wh = new QHBoxLayout();
  wh->addWidget(m_width);
  wh->addWidget(platform::ui::plain_label(QStringLiteral("x"), size_box));
  wh->addWidget(m_height);
  size_lay->addLayout(wh, 1, 1, 1, 2);
  size_lay->addWidget(m_use_max, 2, 0);
  size_lay->addWidget(m_max, 2, 1);
  size_lay->addWidget(m_use_min, 3, 0);
  size_lay->addWidget(m_min, 3, 1);
  // Hidden but still in use: the pair is loaded below and read back by BuildStrategy, so a stored
  // minimum clamp survives an OK.
  m_use_min->hide();
  m_min->hide();
  top->addWidget(size_box);

  auto* mip_box = new QGroupBox(QStringLiteral("Mipmap"), this);
  auto* mip_lay = new QHBoxLayout(mip_box);
  m_mips = named(new CMipmapCombo(mip_box), 3213);
  mip_lay->addWidget(m_mips);
  top->addWidget(mip_box);

  auto* buttons = new QHBoxLayout();
  auto* defaults = named(new QPushButton(QStringLiteral("恢复默认值"), this), 4);
  defaults->setEnabled(false);
  // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
  // Enter; switching it off here and on cancel leaves Enter to ok.
  defaults->setAutoDefault(false);
  auto* ok = named(new QPushButton(QStringLiteral("确 定"), this), 1);
  auto* cancel = named(new QPushButton(QStringLiteral("取 消"), this), 2);
  ok->setDefault(true);
  cancel->setAutoDefault(false);
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CDlgDevTexStrategy::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_follow, &QRadioButton::clicked, this, &CDlgDevTexStrategy::UpdateEnabling);
  connect(m_given, &QRadioButton::clicked, this, &CDlgDevTexStrategy::UpdateEnabling);

  // The vocabularies, then the manager's strategy.
  m_fmt[0]->FillFmtCombo(TEX_TYPE_COLOR);
  m_fmt[2]->FillFmtCombo(TEX_TYPE_BUMP);
  m_fmt[1]->FillFmtCombo(TEX_TYPE_COLOR_ALPHA);
  for (CTexLenCombo* c : {m_width, m_height, m_max, m_min}) c->init_combo();
  m_mips->FillMipmapCombo(1);
  // The index is the stored factor and the power of two to divide by: entry 0 reads 1 / 1, entry 3
  // reads 1 / 8, entry 6 reads 1 / 64.
  for (int i = 0; i <= 6; ++i) m_factor->insertItem(i, QStringLiteral("1 / %1").arg(1 << i));
  const CTexStrategy s = m_man ? m_man->get_strategy() : CTexStrategy();
  for (int i = 0; i < 3; ++i) m_fmt[i]->set_cur_value(int(s.get_format(kTypes[i], gfx::FMT_UNKNOWN)));
  m_mips->set_cur_value(s.get_mipcount());
  // A size of 0 x 0 stands for "follow the image"; with even one side set, as in 256 x 0, the
  // given size is selected.
  const bool follow = s.width == 0 && s.height == 0;
  m_follow->setChecked(follow);
  m_given->setChecked(!follow);
  // A factor outside 0 to 6 selects no entry. With 9 stored the index is -1, and BuildStrategy
  // then keeps the 9.
  m_factor->setCurrentIndex(s.get_auto_size_factor() >= 0 && s.get_auto_size_factor() < m_factor->count()
                                ? s.get_auto_size_factor()
                                : -1);
  m_width->set_cur_value(s.width);
  m_height->set_cur_value(s.height);
  m_use_max->setChecked(s.is_use_max_clamp() != 0);
  m_use_min->setChecked(s.is_use_min_clamp() != 0);
  m_max->set_cur_value(s.get_max_clamp_value());
  m_min->set_cur_value(s.get_min_clamp_value());
  // Needed here because setChecked does not emit clicked, the signal that otherwise runs this.
  UpdateEnabling();
}

void CDlgDevTexStrategy::UpdateEnabling() {
  const bool follow = m_follow->isChecked();
  m_factor->setEnabled(follow);
  m_width->setEnabled(!follow);
  m_height->setEnabled(!follow);
}

// Returns 1 with out complete, or 0 with problem pointing to a string literal that the caller need
// not free. On 0, out may be untouched (format missing) or partly filled (size missing), so use it
// only after a 1.
int CDlgDevTexStrategy::BuildStrategy(const CTexStrategy& current, CTexStrategy& out, const char*& problem) const {
  problem = nullptr;
  for (CFmtCombo* c : m_fmt)
    if (c->get_cur_value() == -1) {
      problem = "请选择一个正确的格式!";
      return 0;
    }
  // A combo left without a choice (its stored value is none of its entries)
  // keeps the manager's value: -1 would double every size as a factor, or
  // make every texture 8 x 8 as a maximum.
  auto or_current = [](int chosen, int kept) { return chosen == -1 ? kept : chosen; };
  // Starts from defaults so that nothing the caller had in out shows through; every field that
  // must survive from current is copied explicitly below.
  out = CTexStrategy();
  for (int i = 0; i < 3; ++i) out.set_format(kTypes[i], gfx::Format(m_fmt[i]->get_cur_value()));
  // The dialog does not show the fourth kind's format: it stays as it is.
  out.set_format(TEX_TYPE_EXTRA, current.get_format(TEX_TYPE_EXTRA, gfx::FMT_UNKNOWN));
  out.set_mipcount(or_current(m_mips->get_cur_value(), current.get_mipcount()));
  if (m_follow->isChecked()) {
    // Writes the 0 x 0 that the constructor recognises as "follow the image" when the dialog is
    // next opened.
    out.set_size(ISize(0, 0));
    out.set_auto_size_factor(or_current(m_factor->currentIndex(), current.get_auto_size_factor()));
  } else {
    const int w = m_width->get_cur_value(), h = m_height->get_cur_value();
    // No fallback to the current size here: a manager that follows the image holds 0 x 0, and
    // keeping that would undo the choice of a given size.
    if (w == -1 || h == -1) {
      problem = "请指定一个正确的尺寸!";
      return 0;
    }
    out.set_size(ISize(w, h));
    out.set_auto_size_factor(0);
  }
  out.set_use_max_clamp(m_use_max->isChecked() ? 1 : 0);
  out.set_use_min_clamp(m_use_min->isChecked() ? 1 : 0);
  // The clamp values are stored even when their boxes are unchecked, so switching a clamp off does
  // not lose its number.
  out.set_max_clamp_value(or_current(m_max->get_cur_value(), current.get_max_clamp_value()));
  out.set_min_clamp_value(or_current(m_min->get_cur_value(), current.get_min_clamp_value()));
  return 1;
}

// Also runs for accept(), which the class overrides to call this. Each early return leaves the
// dialog open with the choices as they are.
void CDlgDevTexStrategy::OnOK() {
  using platform::ui::Answer;
  using platform::ui::Buttons;
  using platform::ui::Icon;
  const CTexStrategy current = m_man ? m_man->get_strategy() : CTexStrategy();
  CTexStrategy s;
  const char* problem = nullptr;
  if (!BuildStrategy(current, s, problem)) {
    // The icon is chosen by comparing the message text, so this literal must stay identical to the
    // one BuildStrategy sets; otherwise a missing size shows the warning icon.
    const bool size = std::string(problem) == "请指定一个正确的尺寸!";
    platform::ui::message_box(problem, {}, Buttons::Ok, size ? Icon::Error : Icon::Warning, this);
    return;
  }
  if (s.is_same(&current)) {
    platform::ui::message_box("参数并没有改动!", {}, Buttons::Ok, Icon::Information, this);
    return;
  }
  if (platform::ui::message_box("系统将重新装载所有纹理，是否继续?", {}, Buttons::YesNo, Icon::Question, this) !=
      Answer::Yes)
    return;
  if (m_man) {
    // A non-null m_man was taken from g_world's core in the constructor, which is why the world is
    // used here without another test.
    gCore* core = g_world->get_core();
    CDevice* device = g_world->get_device();
    m_man->apply_new_strategy(device ? device->get_dev() : nullptr, &s, core->status);
    // The scene keeps its strategy: saving it writes the new one.
    g_world->set_modified();
  }
  // Calls the base class by name: plain accept() is overridden to call OnOK and would recurse.
  QDialog::accept();
}
