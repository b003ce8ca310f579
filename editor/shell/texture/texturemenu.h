// The context menu of a texture slot (pop-up "Img" of menu 175) and the
// selection of the models that use a texture.
#pragma once

#include <set>

class CBaseWorld;
class CTexFile;
class ITexture;
class QMenu;
class QWidget;

// At most this many image editors are offered: their commands count up from
// 32829 and must stay below the pop-up's own commands from 32852.
constexpr int kMaxImgEditors = 23;

// Builds the texture's context menu as a new pop-up of `parent` (the caller
// shows and deletes it): "查看..." and "删除" greyed without a file name,
// "编辑ATX动画贴图序列" only for an animated texture (".atx"), whose
// "编辑图片" pop-up is greyed instead; for other textures the image editors
// (the first 23 of the list) take the place of "None", with the commands
// 32829, 32830 ... in list order. A null texture counts as one without a
// file. 1 when the menu was built, 0 (out null) when it cannot be loaded.
int LoadTextureMenu(ITexture* tex, QWidget* parent, QMenu*& out);

// Selects every model whose main mesh's material uses one of the texture
// files (each model once; meshes without a material are left out), tells the
// user how many and redraws all views; when there are none the selection
// stays and the user is told so.
void SelectModelsUsingTexture(CBaseWorld* world, const std::set<CTexFile*>& files);
