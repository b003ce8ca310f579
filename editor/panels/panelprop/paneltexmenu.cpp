#include "editor/panels/panelprop/paneltexmenu.h"

#include <QMenu>

#include <memory>
#include <string>

#include "core/file/filefun.h"
#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/panels/image/imgeditors.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/panels/panelprop/panelpick.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/texture/texturemenu.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/childdlg.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/ui.h"
#include "render/filecheck/chosenfile.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"

namespace panelprop {

namespace {

// Releases the button however the procedure ends.
class ReleaseButton {
 public:
  explicit ReleaseButton(CButtonST* b) : b_(b) {}
  ~ReleaseButton() {
    if (b_) b_->SetCheck(0, 1);
  }
  ReleaseButton(const ReleaseButton&) = delete;
  ReleaseButton& operator=(const ReleaseButton&) = delete;

 private:
  CButtonST* b_;
};

// Builds a texture of the file for every selected panel; a texture that
// can be drawn replaces the panel's and makes its colour opaque white, one
// that cannot leaves the panel as it was. One message for all failures.
void load_picture(CChildDlg* page, CBaseWorld* world, const PanelTexSlot& slot, const std::string& file) {
  bool failed = false, changed = false;
  {
    platform::ui::WaitCursor wait;
    for (IPanel* p : every_selected_panel(world)) {
      CMyComPtr<ITexture> t = ITexture::create_empty(world->get_core(), 1);
      const CTexPathInfo info;
      t->create_tex_file(file.c_str(), &info, CTexFileCreateOpt(), 0);
      if (t->can_render(0)) {
        (p->*slot.set)(t);
        p->panel_color = 0xFFFFFFFFu;
        changed = true;
      } else {
        failed = true;
      }
    }
  }
  if (failed) platform::ui::message_box("贴图加载失败!");
  if (changed) {
    panel_page_changed(page, world);
  } else {
    // Nothing was stored: the page and the views show what they showed.
    world->update_all_views();
    if (page) page->update_ui(1);
  }
}

void release_files(CChildDlg* page, CBaseWorld* world, const PanelTexSlot& slot) {
  for (IPanel* p : every_selected_panel(world))
    if (ITexture* t = (p->*slot.get)()) t->free_tex_file();
  panel_page_changed(page, world);
}

}  // namespace

PanelTexSlot picture_slot() { return {&IPanel::get_tex, &IPanel::set_tex}; }
PanelTexSlot arrow_slot() { return {&IPanel::get_navi_tex, &IPanel::set_navi_tex}; }

void PopPanelTextureMenu(CChildDlg* page, CBaseWorld* world, CButtonST* button, const PanelTexSlot& slot) {
  ReleaseButton release(button);
  IPanel* panel = the_panel(world);
  if (!panel) return;
  ITexture* tex = (panel->*slot.get)();
  const std::string file = tex ? tex->get_tex_filename() : std::string();
  QMenu* loaded = nullptr;
  if (!LoadTextureMenu(tex, button, loaded) || !loaded) return;
  std::unique_ptr<QMenu> menu(loaded);
  const int command = menufun::pop_menu(menu.get(), button, 1);
  switch (command) {
    case 0:
      return;
    case ID_IMG_PICK_BROWSER:
    case ID_IMG_PICK_FILE: {
      // A file that cannot become a texture is refused before any selected
      // panel is touched, in the words of a picture that did not load.
      const std::string chosen = PickImageFile(command, file);
      if (!chosen.empty() && accept_chosen_file(chosen, ChosenUse::Texture, button, "贴图加载失败!"))
        load_picture(page, world, slot, chosen);
      return;
    }
    case ID_IMG_DELETE:
      release_files(page, world, slot);
      return;
    case ID_IMG_VIEW:
      if (!file.empty()) PopImageViewer(file, -1);
      return;
    case ID_IMG_EDITOR_SETUP: {
      CDlgAssignImgEditor dlg(page);
      dlg.exec();
      return;
    }
    case ID_IMG_EDIT_ATX:
      if (file.empty()) return;
      if (filefun::file_exist(file))
        RunAnimTexEditor(file);
      else
        platform::ui::message_box(file + ", File Not Exist!");
      return;
    default:
      // Editor i of the list, started with the texture's file as its one
      // argument; commands with no editor behind them (copy, paste, select
      // the users) do nothing here.
      RunImageEditorCommand(command, file, page);
      return;
  }
}

}  // namespace panelprop
