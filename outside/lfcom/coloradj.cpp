/*
 * Edits one colour adjustment in memory and gives it to a set of texture files after OK. Slider
 * and channel changes go through set_param and set_channel into m_data or m_channel, and
 * show_channel then brings the combo, sliders, numbers and curves in line with them. No file is
 * touched until pop_me calls apply_to_files.
 */
#include "outside/lfcom/coloradj.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

#include "outside/lf3d/world.h"
#include "outside/lfcom/colcurve.h"
#include "platform/ui/plaintext.h"
#include "render/texture/texfile.h"
#include "render/texture/texopt.h"

namespace {

CDlgColorAdj::ExecHandler g_exec;

// Each parameter is a float4 with alpha in x and red, green and blue in y, z and w. The reference
// points into d, so writing through it edits the adjustment itself.
float4& param_of(COLOR_ADJ_DATA& d, int par) {
  switch (par) {
    case CDlgColorAdj::PAR_GAMMA:
      return d.gamma;
    case CDlgColorAdj::PAR_SCALE:
      return d.scale;
    case CDlgColorAdj::PAR_BRIGHTNESS:
      return d.brightness;
    default:
      return d.contrast;
  }
}

}  // namespace

CDlgColorAdj::ExecHandler CDlgColorAdj::set_exec_handler(ExecHandler handler) {
  ExecHandler old = std::move(g_exec);
  g_exec = std::move(handler);
  return old;
}

int CDlgColorAdj::pop_me(CBaseWorld* world, const std::list<CTexFile*>& files) {
  // A file shared by several models is listed once for each of them; it is
  // adjusted once.
  std::vector<CTexFile*> unique;
  // Drops nulls as well as repeats and keeps the order: {a, b, a, null} becomes {a, b}. The
  // constructor and apply_to_files use the pointers unchecked and depend on this.
  for (CTexFile* f : files)
    if (f && std::find(unique.begin(), unique.end(), f) == unique.end()) unique.push_back(f);
  CDlgColorAdj dlg(unique);
  const int result = g_exec ? g_exec(dlg) : dlg.exec();
  if (result != QDialog::Accepted) return 0;
  dlg.apply_to_files();
  if (world) {
    // The adjustment is stored with the scene's textures.
    world->model_scene.add_modify_flag(4);
    world->update_all_views();
  }
  return 1;
}

CDlgColorAdj::CDlgColorAdj(const std::vector<CTexFile*>& files, QWidget* parent)
    : QDialog(parent), m_files(files) {
  setObjectName(QStringLiteral("dlg_color_adj"));
  setWindowTitle(QStringLiteral("色彩调整"));
  // Only the first file's adjustment is shown; after OK it replaces those of the other files too.
  if (!m_files.empty()) m_data = m_files.front()->get_create_opt().get_color_adj();
  auto* grid = new QGridLayout(this);
  m_channel_combo = new QComboBox(this);
  m_channel_combo->setObjectName(QStringLiteral("ctl_channel"));
  m_channel_combo->addItems({QStringLiteral("RGB"), QStringLiteral("Alpha")});
  grid->addWidget(platform::ui::plain_label(QStringLiteral("通道:"), this), 0, 0);
  grid->addWidget(m_channel_combo, 0, 1, 1, 2);
  const char* names[PAR_COUNT] = {"Gamma:", "缩放:", "亮度:", "对比度:"};
  for (int i = 0; i < PAR_COUNT; ++i) {
    m_slider[i] = new QSlider(Qt::Horizontal, this);
    m_slider[i]->setObjectName(QStringLiteral("ctl_par_%1").arg(i));
    m_slider[i]->setRange(0, 256);
    m_value[i] = platform::ui::plain_label(this);
    m_value[i]->setMinimumWidth(28);
    grid->addWidget(platform::ui::plain_label(QString::fromUtf8(names[i]), this), i + 1, 0);
    grid->addWidget(m_slider[i], i + 1, 1);
    grid->addWidget(m_value[i], i + 1, 2);
    // Moving a slider from code signals as well; m_showing keeps that from being taken for an
    // edit.
    connect(m_slider[i], &QSlider::valueChanged, this, [this, i](int v) {
      if (!m_showing) set_param(i, v);
    });
  }
  m_curve = new CViewColCurve(this);
  m_curve->setMinimumSize(160, 100);
  grid->addWidget(m_curve, PAR_COUNT + 1, 0, 1, 3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* reset = buttons->addButton(QStringLiteral("复位"), QDialogButtonBox::ResetRole);
  grid->addWidget(buttons, PAR_COUNT + 2, 0, 1, 3);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Resets the whole adjustment, including the channel that is not shown at the moment.
  connect(reset, &QPushButton::clicked, this, [this] {
    m_data.reset_default();
    show_channel();
  });
  connect(m_channel_combo, &QComboBox::currentIndexChanged, this, [this](int c) { set_channel(c); });
  show_channel();
}

CDlgColorAdj::~CDlgColorAdj() = default;

// An unknown parameter is ignored and a value is clamped, so 300 becomes 256. In the RGB channel
// all three colours take the same value.
void CDlgColorAdj::set_param(int par, int value) {
  if (par < 0 || par >= PAR_COUNT) return;
  const float v = static_cast<float>(std::clamp(value, 0, 256));
  float4& p = param_of(m_data, par);
  if (m_channel == CH_ALPHA) {
    p.x = v;
  } else {
    p.y = v;
    p.z = v;
    p.w = v;
  }
  show_channel();
}

void CDlgColorAdj::set_channel(int channel) {
  m_channel = channel == CH_ALPHA ? CH_ALPHA : CH_RGB;
  show_channel();
}

// Needs all the controls, so the constructor calls it last. Without the guard, setValue would lead
// back to set_param, which in RGB would copy the red value, cut to a whole number, over green and
// blue merely by showing it.
void CDlgColorAdj::show_channel() {
  m_showing = true;
  if (m_channel_combo->currentIndex() != m_channel) m_channel_combo->setCurrentIndex(m_channel);
  for (int i = 0; i < PAR_COUNT; ++i) {
    const float4& p = param_of(m_data, i);
    // The red value stands for the three colour channels.
    const int v = static_cast<int>(m_channel == CH_ALPHA ? p.x : p.y);
    m_slider[i]->setValue(v);
    m_value[i]->setText(QString::number(v));
  }
  m_curve->set_new_color_adj_data(m_data);
  m_showing = false;
}

// Changes a copy of each file's options and hands it to apply_new_format. Only files for which
// that gives non-zero are counted and have their loaded status updated.
int CDlgColorAdj::apply_to_files() {
  int rebuilt = 0;
  for (CTexFile* f : m_files) {
    CTexFileCreateOpt opt = f->get_create_opt();
    opt.set_enable_color_adj(1);
    opt.set_color_adj(m_data);
    if (f->apply_new_format(opt)) {
      f->update_loaded_status_by_ref_parents(1);
      ++rebuilt;
    }
  }
  return rebuilt;
}
