// Video memory questions to the GL driver and the kernel, kept apart from Qt
// (the GLX headers define names that clash with Qt's).
#pragma once

#include <cstdint>
#include <string>

namespace gpuprobe {

// With a GLX context current: GLX_MESA_query_renderer's video memory in
// bytes; -1 when the context is not GLX or the extension is missing.
std::int64_t glx_video_memory();

// With any GL context current: GL_NVX_gpu_memory_info's dedicated video
// memory in bytes; -1 when the extension is missing.
std::int64_t nvx_video_memory();

// The largest "mem_info_vram_total" of the cards under `drm_folder`
// (/sys/class/drm); -1 when none tells.
std::int64_t sysfs_video_memory(const std::string& drm_folder = "/sys/class/drm");

}  // namespace gpuprobe
