/*
 * Builds a texture slot's pop-up menu and finds the models that use given texture files. The menu
 * depends on the file name alone: its emptiness and type pick the greyed commands before loading,
 * and the editor pop-up is settled afterwards.
 */
#include "editor/shell/texture/texturemenu.h"

#include <QAction>
#include <QMenu>

#include <list>
#include <string>
#include <vector>

#include "core/image/imgfun.h"
#include "editor/panels/image/imgeditors.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/texture/imagefiles.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "platform/ui/ui.h"
#include "render/material/material.h"
#include "render/texture/texture.h"

namespace {

// Position of the "编辑图片" pop-up in "Img".
constexpr int kEditorPopup = 9;

}  // namespace

int LoadTextureMenu(ITexture* tex, QWidget* parent, QMenu*& out) {
  out = nullptr;
  register_popup_menus();
  const std::string name = tex ? tex->get_tex_filename() : std::string();
  const bool animated = !name.empty() && imgfun::get_img_file_type(name) == IMG_FILE_ATX;
  std::vector<int> disabled;
  // An empty name greys three commands in all, as it also counts as not animated below.
  if (name.empty()) disabled = {ID_IMG_DELETE, ID_IMG_VIEW};
  if (!animated) disabled.push_back(ID_IMG_EDIT_ATX);
  if (!menufun::load_sub_menu(nullptr, IDR_POPUP_MENUS, POPUP_IMG, nullptr, disabled, parent, out)) return 0;

  const QList<QAction*> items = out->actions();
  // Found by position, so moving entries in the menu resource means changing kEditorPopup; a menu
  // too short still counts as built.
  QMenu* editors = items.size() > kEditorPopup ? items[kEditorPopup]->menu() : nullptr;
  if (!editors) return 1;
  if (animated) {
    // The pop-up is greyed through its own action, so its placeholder entry can stay unfilled.
    items[kEditorPopup]->setEnabled(false);
  } else {
    std::vector<std::string> list;
    LoadImgEditorList(list);
    menufun::update_menu_inplace(editors, ID_IMG_EDITOR_FIRST, "None", ImgEditorMenuTexts(list), nullptr, {});
  }
  return 1;
}

void SelectModelsUsingTexture(CBaseWorld* world, const std::set<CTexFile*>& files) {
  if (!world) return;
  std::set<IVisItem*> users;
  std::list<ITexture*> textures;
  for (CTexFile* file : files) {
    if (!file) continue;
    for (const auto& model : world->model_scene.models) {
      const CMyComPtr<IMesh> mesh = model->get_main_mesh();
      if (!mesh) continue;
      const CMyComPtr<IMaterial> mtl = mesh->get_mtl();
      if (!mtl) continue;
      mtl->get_all_textures(textures);
      // Files are matched by object identity, not by name, and the set keeps a model with two
      // matching slots from counting twice.
      for (ITexture* t : textures)
        if (t && t->get_tex_file() == file) users.insert(model.get());
    }
  }
  // Also reached when the file set is empty or holds only null pointers.
  if (users.empty()) {
    platform::ui::message_box("场景中没有模型使用该贴图，该贴图有可能用在其他非模型的物体中!", "LFD-Studio",
                              platform::ui::Buttons::Ok, platform::ui::Icon::Information, g_mainframe);
    return;
  }
  world->selection.set_by_set(users);
  platform::ui::message_box("有 " + std::to_string(users.size()) + " 个模型使用了该贴图，这些模型已被设置为选择。",
                            "LFD-Studio", platform::ui::Buttons::Ok, platform::ui::Icon::Information, g_mainframe);
  world->update_all_views();
}
