#include "editor/panels/environment/presetkinds.h"

#include "core/appinfo/appinfo.h"
#include "editor/shell/frame/popupmenus.h"
#include "outside/lf3d/skybox.h"

PresetKind skybox_preset_kind() {
  PresetKind k;
  k.folder = appinfo::get_edit_time_skybox_path();
  k.ext = ".skybox";
  k.name_format = "Skybox%.2d";
  // The editor's textures need not be loaded: every face file is copied.
  k.only_loaded = 0;
  k.delete_question = "确定删除选中的天空盒及其相关资源吗?";
  k.missing_text = ", 该天空盒文件不存在!";
  k.what = "天空盒";
  k.menu_id = IDR_POPUP_MENUS;
  k.menu_popup = POPUP_SKYBOX;
  k.cmd_apply = ID_SKYBOX_APPLY;
  k.cmd_edit = ID_SKYBOX_EDIT;
  k.cmd_delete = ID_SKYBOX_DELETE;
  k.preview_path = [](const std::string& preset) { return ISkybox::get_preview_img_file(preset); };
  return k;
}

PresetKind sun_preset_kind() {
  PresetKind k;
  k.folder = appinfo::get_edit_time_sun_path();
  k.ext = ".sun";
  k.name_format = "Sun%.2d";
  // Every picture goes into the style's folder, also one that did not load
  // when the style was saved: a style must not name files outside its
  // folder, which may be gone when it is applied.
  k.only_loaded = 0;
  k.delete_question = "确定删除选中的太阳光晕样式及其相关资源吗?";
  k.missing_text = ", 该太阳文件不存在!";
  k.what = "太阳光晕";
  k.menu_id = IDR_POPUP_MENUS;
  k.menu_popup = POPUP_SUN;
  k.cmd_apply = ID_SUN_APPLY;
  k.cmd_delete = ID_SUN_DELETE;
  k.preview_path = [](const std::string& preset) { return ISunObj::get_preview_img_file(preset); };
  return k;
}
