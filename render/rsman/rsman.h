// The render-state cache: a copy of every render state and of the stage
// states of the first four texture stages, so that a change reaches the
// device only when the value differs; every setter hands back the value in
// force before. Snapshots can be pushed and popped in pairs (eight deep) and
// one standard snapshot kept.
#pragma once

#include <cstdint>

#include "render/core/core.h"

namespace gfx {
class Device;
}

// How a texture is filtered: 0 point, 1 bilinear, 2 trilinear.
enum TEX_FILTER_TYPE { TEX_FILTER_POINT = 0, TEX_FILTER_LINEAR = 1, TEX_FILTER_MIPMAP = 2 };

// One value for every render-state number 0 to 173.
struct RSTATE {
  static constexpr std::uint32_t count = 174;
  std::uint32_t v[count] = {};
};

// For stages 0 to 3, one value for every stage-state number 0 to 32 (0
// holds no state).
struct TSSTATE {
  static constexpr std::uint32_t stages = 4;
  static constexpr std::uint32_t count = 33;
  std::uint32_t v[stages][count] = {};
};

class CRsMan : public CLocalObj {
 public:
  static constexpr int max_depth = 8;

  explicit CRsMan(gCore* core);
  ~CRsMan() override;
  // A copy takes all tables and stacks (and, as every copy of a
  // device-dependent object, stays out of the core's registry).
  CRsMan(const CRsMan&) = default;
  CRsMan& operator=(const CRsMan&) = default;

  // After a reset the device is back at its defaults: read them again.
  void v_on_restore_local_objects() override;
  void v_on_delete_local_objects() override {}

  // Stores the device and reads every state from it into the cache.
  void init(gfx::Device* dev);
  gfx::Device* get_device() const { return m_device; }

  // Numbers outside the tables are refused: getters give 0, setters change
  // nothing and give 0.
  std::uint32_t get_rs(std::uint32_t state) const;
  std::uint32_t set_rs(std::uint32_t state, std::uint32_t value);
  std::uint32_t get_tss(std::uint32_t stage, std::uint32_t type) const;
  std::uint32_t set_tss(std::uint32_t stage, std::uint32_t type, std::uint32_t value);

  // Colour / alpha operation and its two arguments of a stage.
  void tss_color(std::uint32_t stage, std::uint32_t op, std::uint32_t first, std::uint32_t second);
  void tss_alpha(std::uint32_t stage, std::uint32_t op, std::uint32_t first, std::uint32_t second);
  // Mip, minification and magnification filters of a stage for a filter type.
  void mipmap(std::uint32_t stage, TEX_FILTER_TYPE type);

  // Snapshots given by the caller.
  void capture_rs(RSTATE* out) const;
  void capture_tss(TSSTATE* out) const;
  // Writes back what differs: render states 7 to 60 and 128 to 173 only.
  void restore_rs(const RSTATE* from);
  void restore_tss(const TSSTATE* from);

  // The stack: capture returns the new depth (1 to 8) or 0 when full; the
  // matching restore takes that depth back.
  int capture_rs();
  void restore_rs(int level);
  int capture_tss();
  void restore_tss(int level);
  int get_rs_depth() const { return m_rs_depth; }
  int get_tss_depth() const { return m_tss_depth; }

  void set_cur_state_as_standard();
  void apply_standard_rs();
  void apply_standard_tss();
  bool is_cur_state_same_with_standard() const;

 private:
  gfx::Device* m_device = nullptr;
  RSTATE m_rs;
  TSSTATE m_tss;
  int m_rs_depth = 0;
  int m_tss_depth = 0;
  RSTATE m_rs_stack[max_depth];
  TSSTATE m_tss_stack[max_depth];
  RSTATE m_std_rs;
  TSSTATE m_std_tss;
};
