// Per-use parameters of an animated texture: a start offset and a speed, so
// that several surfaces showing one animation do not run in step. A handle
// takes one of eight presets shared by the whole process (all handles with
// the same preset run together) or a pair of its own drawn at random.
//
// Texture handles hold theirs as the texture layer's ITexAnimPars once the
// animation side is installed (install_atx_animation): the texture page
// reaches the flag through dynamic_cast<CAtxPars*>(&texture->get_atx_pars()).
#pragma once

#include <cstdint>
#include <memory>

#include "render/texture/texanim.h"

class CPakNode;

enum atx_random_flag : std::int32_t {
  atx_rand_group_0 = 0,  // 0..7: the shared preset of that number
  atx_rand_group_7 = 7,
  atx_rand_own = 8,  // a pair of the handle's own
};

class CAtxPars : public ITexAnimPars {
 public:
  // The first one made in the process fills the shared presets; every one
  // starts with a pair of its own (flag 8).
  CAtxPars();
  CAtxPars(const CAtxPars&) = default;
  CAtxPars& operator=(const CAtxPars&) = default;

  void reset_default() override { set_random_flag(atx_rand_own); }

  atx_random_flag get_random_flag() const { return m_random_flag; }
  // 0..7 copy that preset; 8 and every other value draw a fresh pair and store 8.
  void set_random_flag(int flag);

  int get_elapse_offset() const override { return m_elapse_offset; }
  float get_elapse_scale() const override { return m_elapse_scale; }

  // The defaults, then the flag of the key "random_flag" when present; 1.
  int load_atxpars_from_node(CPakNode* node);
  // A directory node `name` (duplicates allowed) holding "random_flag" only:
  // the offset and speed are drawn again when the node is read.
  void save_atxpars_to_node(CPakNode* parent, const char* name) const;

  // ITexAnimPars: the node functions above, and a copy.
  std::unique_ptr<ITexAnimPars> clone() const override { return std::make_unique<CAtxPars>(*this); }
  int load_from_node(CPakNode* node) override { return load_atxpars_from_node(node); }
  void save_to_node(CPakNode* parent, const char* name) const override { save_atxpars_to_node(parent, name); }

  // offset: the next number of the process's C random generator (seeded by
  // the editor at start-up), taken to 0..32767; scale: 0.9 plus (the
  // following number mod 1000) x 0.0002, a speed between 0.9 and 1.0998.
  static void gen_random_pars(int& offset, float& scale);

  // The shared presets, drawn once by the first CAtxPars of the process.
  static int s_elapse_offset_group[8];
  static float s_elapse_scale_group[8];
  static int s_inited;

 private:
  atx_random_flag m_random_flag = atx_rand_own;
  int m_elapse_offset = 0;
  float m_elapse_scale = 1.0f;
};
