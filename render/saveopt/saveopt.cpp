#include "render/saveopt/saveopt.h"

void CSaveOpt::reset_default() {
  keep_objects = 1;
  copy_textures = 0;
  tex_path.clear();
  convert_to_dds = 0;
  only_loaded = 1;
  write_all = 1;
  overwrite = fo_ask;
  selected_only = 0;
  keep_from.clear();
  placer = CTexPlacer();
}
