// The initial state of a device, as a freshly created or reset device has
// it: every render state and texture-stage state at its classic default.
#pragma once

#include <cstdint>

namespace gfx {

// The default of a render state (0 for numbers that name no state). The
// depth test starts on only when the device has an automatic depth buffer.
std::uint32_t default_render_state(std::uint32_t state, bool has_depth_buffer);

// The default of a texture-stage state of a stage (0 for numbers that name
// no state and for stages beyond the last).
std::uint32_t default_stage_state(std::uint32_t stage, std::uint32_t type);

// Whether a number names a render state / a texture-stage state.
bool is_render_state(std::uint32_t state);
bool is_stage_state(std::uint32_t type);

}  // namespace gfx
