/*
 * Keeps a copy of the device's render and texture-stage states and passes a change on only when it
 * differs from that copy. init fills the copy; after that the helpers and restores all go through
 * set_rs and set_tss, which keep copy and device in step. A state changed on the device directly
 * stays unknown here until init runs again, and a later set may be skipped because of it.
 * Snapshots are copies of the cache, not fresh reads of the device.
 */
#include "render/rsman/rsman.h"

#include "platform/gfx/device.h"
#include "platform/gfx/types.h"
#include "platform/ui/ui.h"

namespace {

// Says that capture and restore are nested too deeply; shown when all eight slots of a stack are
// taken.
const char* const kTooDeep = "capture 和 restore 的嵌套层数太多!";
// Says that capture and restore must be used in pairs; shown when a restore is not given the
// current depth.
const char* const kUnpaired = "capture 和 restore必须成对使用!";

// 29 to 31 lie between the classic states and the stage constant.
bool valid_stage_type(std::uint32_t type) { return type >= 1 && type < TSSTATE::count && (type < 29 || type > 31); }

// The render-state numbers a snapshot restore writes back.
bool restored_state(std::uint32_t s) { return (s >= 7 && s <= 60) || (s >= 128 && s <= 173); }

}  // namespace

CRsMan::CRsMan(gCore* core) : CLocalObj(core) {}

CRsMan::~CRsMan() = default;

void CRsMan::v_on_restore_local_objects() { init(m_device); }

void CRsMan::init(gfx::Device* dev) {
  m_device = dev;
  // Zeroed first, so without a device the cache reads 0 throughout. The stacks and the standard
  // snapshot stay as they are.
  m_rs = RSTATE{};
  m_tss = TSSTATE{};
  if (!dev) return;
  for (std::uint32_t s = 0; s < RSTATE::count; ++s) dev->get_render_state(s, m_rs.v[s]);
  for (std::uint32_t st = 0; st < TSSTATE::stages; ++st)
    for (std::uint32_t t = 1; t < TSSTATE::count; ++t) dev->get_texture_stage_state(st, t, m_tss.v[st][t]);
}

std::uint32_t CRsMan::get_rs(std::uint32_t state) const { return state < RSTATE::count ? m_rs.v[state] : 0; }

std::uint32_t CRsMan::set_rs(std::uint32_t state, std::uint32_t value) {
  if (state >= RSTATE::count) return 0;
  const std::uint32_t old = m_rs.v[state];
  // An unchanged value costs no device call; value equals old here, so the caller still gets the
  // former one.
  if (value == old) return value;
  if (m_device) m_device->set_render_state(state, value);
  m_rs.v[state] = value;
  return old;
}

std::uint32_t CRsMan::get_tss(std::uint32_t stage, std::uint32_t type) const {
  if (stage >= TSSTATE::stages || type >= TSSTATE::count) return 0;
  return m_tss.v[stage][type];
}

std::uint32_t CRsMan::set_tss(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
  // restore_tss runs over types 29 to 31 as well and relies on this test to leave them out.
  if (stage >= TSSTATE::stages || !valid_stage_type(type)) return 0;
  const std::uint32_t old = m_tss.v[stage][type];
  if (value == old) return value;
  if (m_device) m_device->set_texture_stage_state(stage, type, value);
  m_tss.v[stage][type] = value;
  return old;
}

// Choosing the same operation again with one new argument makes a single device call, as set_tss
// drops the other two.
void CRsMan::tss_color(std::uint32_t stage, std::uint32_t op, std::uint32_t first, std::uint32_t second) {
  if (stage >= TSSTATE::stages) return;
  set_tss(stage, gfx::TSS_COLOROP, op);
  set_tss(stage, gfx::TSS_COLORARG1, first);
  set_tss(stage, gfx::TSS_COLORARG2, second);
}

void CRsMan::tss_alpha(std::uint32_t stage, std::uint32_t op, std::uint32_t first, std::uint32_t second) {
  if (stage >= TSSTATE::stages) return;
  set_tss(stage, gfx::TSS_ALPHAOP, op);
  set_tss(stage, gfx::TSS_ALPHAARG1, first);
  set_tss(stage, gfx::TSS_ALPHAARG2, second);
}

void CRsMan::mipmap(std::uint32_t stage, TEX_FILTER_TYPE type) {
  if (stage >= TSSTATE::stages) return;
  std::uint32_t mip, filter;
  switch (type) {
    case TEX_FILTER_POINT: mip = gfx::TEXF_NONE; filter = gfx::TEXF_POINT; break;
    case TEX_FILTER_LINEAR: mip = gfx::TEXF_NONE; filter = gfx::TEXF_LINEAR; break;
    case TEX_FILTER_MIPMAP: mip = gfx::TEXF_LINEAR; filter = gfx::TEXF_LINEAR; break;
    default: return;
  }
  set_tss(stage, gfx::TSS_MIPFILTER, mip);
  set_tss(stage, gfx::TSS_MINFILTER, filter);
  set_tss(stage, gfx::TSS_MAGFILTER, filter);
}

void CRsMan::capture_rs(RSTATE* out) const {
  if (out) *out = m_rs;
}

void CRsMan::capture_tss(TSSTATE* out) const {
  if (out) *out = m_tss;
}

void CRsMan::restore_rs(const RSTATE* from) {
  if (!from) return;
  for (std::uint32_t s = 0; s < RSTATE::count; ++s)
    if (restored_state(s)) set_rs(s, from->v[s]);
}

void CRsMan::restore_tss(const TSSTATE* from) {
  if (!from) return;
  for (std::uint32_t st = 0; st < TSSTATE::stages; ++st)
    for (std::uint32_t t = 1; t < TSSTATE::count; ++t) set_tss(st, t, from->v[st][t]);
}

int CRsMan::capture_rs() {
  if (m_rs_depth >= max_depth) {
    platform::ui::message_box(kTooDeep);
    return 0;
  }
  // The first capture fills slot 0 and returns 1, so a level is one above its slot and 0 is free
  // to mean failure.
  m_rs_stack[m_rs_depth] = m_rs;
  return ++m_rs_depth;
}

void CRsMan::restore_rs(int level) {
  // A capture that found the stack full gave 0, and its matching restore ends here without a
  // message.
  if (level <= 0) return;
  // Only the innermost capture can be restored: with two open, level 1 is refused and both
  // snapshots stay.
  if (level != m_rs_depth) {
    platform::ui::message_box(kUnpaired);
    return;
  }
  restore_rs(&m_rs_stack[m_rs_depth - 1]);
  --m_rs_depth;
}

int CRsMan::capture_tss() {
  if (m_tss_depth >= max_depth) {
    platform::ui::message_box(kTooDeep);
    return 0;
  }
  // This stack has its own depth, so stage-state and render-state captures may interleave freely.
  m_tss_stack[m_tss_depth] = m_tss;
  return ++m_tss_depth;
}

void CRsMan::restore_tss(int level) {
  if (level <= 0) return;
  if (level != m_tss_depth) {
    platform::ui::message_box(kUnpaired);
    return;
  }
  restore_tss(&m_tss_stack[m_tss_depth - 1]);
  --m_tss_depth;
}

// Has to run before either apply function: until then the standard snapshot holds zeros, and those
// would be applied.
void CRsMan::set_cur_state_as_standard() {
  m_std_rs = m_rs;
  m_std_tss = m_tss;
}

void CRsMan::apply_standard_rs() { restore_rs(&m_std_rs); }

void CRsMan::apply_standard_tss() { restore_tss(&m_std_tss); }

// Compares the whole of both tables, including render states a restore passes over: a difference
// at state 100 still counts after apply_standard_rs.
bool CRsMan::is_cur_state_same_with_standard() const {
  for (std::uint32_t s = 0; s < RSTATE::count; ++s)
    if (m_rs.v[s] != m_std_rs.v[s]) return false;
  for (std::uint32_t st = 0; st < TSSTATE::stages; ++st)
    for (std::uint32_t t = 0; t < TSSTATE::count; ++t)
      if (m_tss.v[st][t] != m_std_tss.v[st][t]) return false;
  return true;
}
