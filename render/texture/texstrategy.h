// The load strategy of all texture files: the size wanted (or a reduction
// factor), the mip count, the size limits and the format of each texture
// kind. Stored with the scene under the texture file manager's node.
#pragma once

#include <string>

#include "core/math/irect.h"
#include "platform/gfx/types.h"
#include "render/texture/texopt.h"

class CPakNode;
class CSaveOpt;

namespace gfx {
class Device;
}

class CTexStrategy {
 public:
  static constexpr int format_slots = 4;  // TEX_TYPE 0 to 3

  CTexStrategy() { set_default(); }
  // Size 0 x 0, factor 0, full mip chain, clamps off with max 1024 and
  // min 8; formats A8R8G8B8 for kinds 0, 1 and 3, V8U8 for kind 2.
  void set_default();

  ISize get_size() const { return ISize(width, height); }
  void set_size(ISize s) { width = s.cx, height = s.cy; }
  int get_auto_size_factor() const { return auto_size_factor; }
  void set_auto_size_factor(int f) { auto_size_factor = f; }
  int get_mipcount() const { return mipcount; }
  void set_mipcount(int n) { mipcount = n; }
  int is_use_max_clamp() const { return use_max_clamp; }
  void set_use_max_clamp(int on) { use_max_clamp = on; }
  int is_use_min_clamp() const { return use_min_clamp; }
  void set_use_min_clamp(int on) { use_min_clamp = on; }
  int get_max_clamp_value() const { return max_clamp_value; }
  void set_max_clamp_value(int v) { max_clamp_value = v; }
  int get_min_clamp_value() const { return min_clamp_value; }
  void set_min_clamp_value(int v) { min_clamp_value = v; }

  // Kind 99 gives `user`; kinds 0 to 3 their slot; any other kind shows
  // "get_format() err" and gives the slot of kind 0.
  gfx::Format get_format(TEX_TYPE type, gfx::Format user) const;
  // Kinds 0 to 3 store the format; 99 changes nothing; any other kind shows
  // "set_format() err".
  void set_format(TEX_TYPE type, gfx::Format format);

  // 1 when size, mip count, the four formats and the clamps are equal, and
  // the factors too while no width or height is set.
  int is_same(const CTexStrategy* other) const;

  // 0 for a node of another type; else the defaults, then every key
  // present; 1. Nothing is rebuilt.
  int load_strategy_from_node(gfx::Device* device, CPakNode* node);
  // A directory `name` under parent: "LF_TYPE" = "TexStrategy", the size,
  // mip count, clamps, the factor (0 when the save converts to DDS), then
  // for each kind its format number and name. A save that may change the
  // objects (keep_objects 0) leaves this strategy with the factor written.
  void save_stragegy_to_node(CPakNode* parent, const char* name, const CSaveOpt* opt);

  // The name of a format ("A8R8G8B8", "DXT1"; "Unknown" for 0, "fmt unknown"
  // for a number that names no format).
  static std::string get_fmt_name(gfx::Format format);

  int width;
  int height;
  int auto_size_factor;
  int mipcount;
  int use_max_clamp;
  int use_min_clamp;
  int max_clamp_value;
  int min_clamp_value;
  gfx::Format formats[format_slots];
};
