/*
 * Gives an animated-texture handle its start offset and speed, either copied from one of eight
 * process-wide presets or freshly drawn. The first constructor to run fills the presets, so they
 * hold values before set_random_flag can copy one. Only the flag is saved, and loading passes it
 * back through set_random_flag, so a handle on a preset gets whatever that preset holds in the
 * current process.
 */
#include "render/atx/atxpars.h"

#include <cstdlib>

#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"

int CAtxPars::s_elapse_offset_group[8] = {};
float CAtxPars::s_elapse_scale_group[8] = {};
int CAtxPars::s_inited = 0;

namespace {

// The classic generator's range, whatever RAND_MAX this C library has.
int next_random() { return std::rand() & 0x7FFF; }

}  // namespace

void CAtxPars::gen_random_pars(int& offset, float& scale) {
  offset = next_random();
  // A draw of 1500 leaves 500, and 500 x 0.001 x 0.2 + 0.9 gives a speed of 1.0.
  scale = static_cast<float>((next_random() % 1000) * 0.001 * 0.2 + 0.9);
}

CAtxPars::CAtxPars() {
  if (!s_inited) {
    for (int i = 0; i < 8; ++i) gen_random_pars(s_elapse_offset_group[i], s_elapse_scale_group[i]);
    s_inited = 1;
  }
  reset_default();
}

void CAtxPars::set_random_flag(int flag) {
  if (flag >= 0 && flag < 8) {
    m_elapse_offset = s_elapse_offset_group[flag];
    m_elapse_scale = s_elapse_scale_group[flag];
    m_random_flag = static_cast<atx_random_flag>(flag);
    return;
  }
  gen_random_pars(m_elapse_offset, m_elapse_scale);
  m_random_flag = atx_rand_own;
}

int CAtxPars::load_atxpars_from_node(CPakNode* node) {
  // One draw at most: the stored flag, or the default when there is none.
  std::int32_t flag = 0;
  CPakNode* key = nullptr;
  pakscan::find_children(node, {{"random_flag", &key}});
  if (key && key->get_data(NODE_INT, &flag))
    set_random_flag(flag);
  else
    reset_default();
  return 1;
}

void CAtxPars::save_atxpars_to_node(CPakNode* parent, const char* name) const {
  if (!parent) return;
  CPakNode* dir = parent->create_dir_node(name, 1);
  if (!dir) return;
  const std::int32_t flag = m_random_flag;
  dir->create_data_node("random_flag", NODE_INT, &flag);
}
