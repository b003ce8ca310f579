// The sky box and sun libraries: folder, extension, names, texts and menu
// of each kind. The pages and editors add the hooks that write, preview and
// load their own objects.
#pragma once

#include "editor/panels/presets/presetlib.h"
#include "editor/shell/frame/popupmenus.h"

PresetKind skybox_preset_kind();
PresetKind sun_preset_kind();
