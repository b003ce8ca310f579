/*
 * Shows the fog settings of the world's environment scene and writes the user's edits back to
 * them. The page keeps no copy: a handler changes the scene, then after_change marks it if needed,
 * redraws the views and reloads the controls through update_ui. The controls therefore end up
 * showing what was stored, even when that differs from what was entered. Without a world the
 * handlers and update_ui do nothing.
 */
#include "editor/panels/environment/fog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "editor/shell/dialogs/colordlg.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"

namespace {

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

// The NaN case relies on the negated test: NaN fails both v >= 1 and v > 0, so it ends as 0 and
// never reaches the integer cast. A middle value rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
int channel(float v) {
  if (v >= 1.0f) return 255;
  if (!(v > 0.0f)) return 0;  // below 0, or not a number
  return static_cast<int>(v * 255.0f + 0.5f);
}

}  // namespace

CDlgFog::CDlgFog(QWidget* parent) : CChildDlg(parent) {
  setWindowTitle(QStringLiteral("雾效"));
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(QStringLiteral("雾效"), this);
  auto* form = new platform::ui::WrapForm(box);

  m_enable = new QCheckBox(QStringLiteral("开启"), box);
  m_enable->setObjectName(ctl(3413));
  form->add_row(nullptr, m_enable);

  m_color = new CColorBtn(box);
  m_color->setObjectName(ctl(3262));
  form->add_row(platform::ui::plain_label(QStringLiteral("雾颜色:"), box), m_color);

  m_start = new CSuperEdit(box);
  m_start->setObjectName(ctl(1183));
  m_auto_start = new QCheckBox(QStringLiteral("自动"), box);
  m_auto_start->setObjectName(ctl(3414));
  form->add_row(platform::ui::plain_label(QStringLiteral("开始距离:"), box), m_start, {m_auto_start});

  m_end = new CSuperEdit(box);
  m_end->setObjectName(ctl(1184));
  m_auto_end = new QCheckBox(QStringLiteral("自动"), box);
  m_auto_end->setObjectName(ctl(3415));
  form->add_row(platform::ui::plain_label(QStringLiteral("结束距离:"), box), m_end, {m_auto_end});

  layout->addWidget(box);
  layout->addStretch(1);

  // Both edits share one slot, which tells them apart by pointer. Typed values and continuous
  // changes take the same path, so a change in progress is already stored and drawn.
  for (CSuperEdit* e : {m_start, m_end}) {
    e->set_range(0.0f, 100000000.0f, 1.0f);
    e->set_format_string("%.0f");
    connect(e, &CSuperEdit::value_entered, this, &CDlgFog::OnDistance);
    connect(e, &CSuperEdit::value_changing, this, &CDlgFog::OnDistance);
  }
  // clicked is emitted for user actions but not by setChecked, so update_ui can set the check
  // boxes without running these handlers again.
  connect(m_enable, &QAbstractButton::clicked, this, [this]() { OnEnableFog(); });
  connect(m_color, &QAbstractButton::clicked, this, [this]() { OnFogColor(); });
  connect(m_auto_start, &QAbstractButton::clicked, this, [this]() { OnAutoFogStart(); });
  connect(m_auto_end, &QAbstractButton::clicked, this, [this]() { OnAutoFogEnd(); });
}

CDlgFog::~CDlgFog() = default;

void CDlgFog::on_set_active(int) {}

void CDlgFog::init_3d_envment_once(CBaseWorld* world) { CChildDlg::init_3d_envment_once(world); }

// Example: r 1, g 0.5, b 0, a 1 gives the bytes FF, 80, 00 and FF, packed as 0xFFFF8000. update_ui
// takes the bytes apart in the same order, so the two must change together.
std::uint32_t CDlgFog::PackColor(const gfx::ColorValue& c) {
  return (static_cast<std::uint32_t>(channel(c.a)) << 24) | (static_cast<std::uint32_t>(channel(c.r)) << 16) |
         (static_cast<std::uint32_t>(channel(c.g)) << 8) | static_cast<std::uint32_t>(channel(c.b));
}

void CDlgFog::update_ui(int) {
  if (!m_world) return;
  const CEnvScene& env = m_world->env_scene;
  const bool on = env.fog_on != 0;
  m_enable->setChecked(on);
  // Alpha is the top byte of the packed value, yet set_color takes it last.
  const std::uint32_t c = env.get_fog_color();
  m_color->set_color(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                     ((c >> 24) & 0xFF) / 255.0f);
  m_color->setEnabled(on);
  m_auto_start->setChecked(env.auto_fog_start != 0);
  m_auto_end->setChecked(env.auto_fog_end != 0);
  m_auto_start->setEnabled(on);
  m_auto_end->setEnabled(on);
  m_start->set_pos(env.fog_start);
  m_end->set_pos(env.fog_end);
  // A distance can be typed only while fog is on and that distance is not automatic; the two ends
  // are independent, so one may be typed while the other is computed.
  m_start->setEnabled(on && env.auto_fog_start == 0);
  m_end->setEnabled(on && env.auto_fog_end == 0);
}

// Needs a world, which the callers check first. The views are redrawn and the controls reloaded
// even when nothing changed, so a rejected or limited entry is replaced by the stored value.
void CDlgFog::after_change(bool changed) {
  if (changed) m_world->env_scene.add_modify_flag(1);
  m_world->update_all_views();
  update_ui(1);
}

void CDlgFog::OnEnableFog() {
  if (!m_world) return;
  const int on = m_enable->isChecked() ? 1 : 0;
  // The world marks the scene itself, so switching to the state it already
  // has must not reach it.
  if (on != m_world->env_scene.fog_on) m_world->api_enable_fog(on);
  after_change(false);
}

void CDlgFog::OnFogColor() {
  if (!m_world) return;
  const std::array<float, 4> cur = m_color->get_color();
  const gfx::ColorValue from{cur[0], cur[1], cur[2], cur[3]};
  // The fog changes only when the dialog returns; the live notification
  // has nothing to show here.
  const gfx::ColorValue picked = CDlgColorPick::PickColor(m_color, from);
  CEnvScene& env = m_world->env_scene;
  const std::uint32_t packed = PackColor(picked);
  // The comparison is made on packed colours, so a float difference too small to alter a byte does
  // not mark the scene.
  const bool changed = packed != env.fog_color;
  env.fog_color = packed;
  after_change(changed);
}

// The near distance is computed and stored whether the box was just ticked or cleared. Clearing it
// therefore leaves the computed distance in the edit as the starting point for typing. The far
// distance comes from the same call but is not used here.
void CDlgFog::OnAutoFogStart() {
  if (!m_world) return;
  CEnvScene& env = m_world->env_scene;
  float near_dist = 0.0f, far_dist = 0.0f;
  env.calc_auto_fog_near_far(near_dist, far_dist);
  const int automatic = m_auto_start->isChecked() ? 1 : 0;
  // Ticking counts as a change even if the distance stays the same, and so does a new distance
  // under the same setting.
  const bool changed = automatic != env.auto_fog_start || near_dist != env.fog_start;
  env.auto_fog_start = automatic;
  env.fog_start = near_dist;
  after_change(changed);
}

// Mirrors OnAutoFogStart for the far end: only the far distance is stored, on ticking and on
// clearing alike.
void CDlgFog::OnAutoFogEnd() {
  if (!m_world) return;
  CEnvScene& env = m_world->env_scene;
  float near_dist = 0.0f, far_dist = 0.0f;
  env.calc_auto_fog_near_far(near_dist, far_dist);
  const int automatic = m_auto_end->isChecked() ? 1 : 0;
  const bool changed = automatic != env.auto_fog_end || far_dist != env.fog_end;
  env.auto_fog_end = automatic;
  env.fog_end = far_dist;
  after_change(changed);
}

void CDlgFog::OnDistance(CSuperEdit* edit) {
  if (!m_world) return;
  CEnvScene& env = m_world->env_scene;
  const float value = edit->get_pos();
  bool changed = false;
  if (edit == m_start) {
    // A start beyond the end is cut back to it: with the end at 500, typing 800 stores 500. The
    // end itself is not moved.
    const float start = std::min(value, env.fog_end);
    changed = start != env.fog_start;
    env.fog_start = start;
  } else if (edit == m_end) {
    // An end before the start is raised to it: with the start at 100, typing 40 stores 100.
    const float end = std::max(value, env.fog_start);
    changed = end != env.fog_end;
    env.fog_end = end;
  } else {
    // An edit that is neither of the two stores nothing and causes no redraw.
    return;
  }
  after_change(changed);
}
