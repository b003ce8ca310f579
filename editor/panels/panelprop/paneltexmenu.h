// The panel texture menu: the one procedure behind a panel page's texture
// button (the picture of the texture page, the arrow of the navigation
// page). The users differ only in the button and in which texture of a
// panel they work on.
#pragma once

class CBaseWorld;
class CButtonST;
class CChildDlg;
class IPanel;
class ITexture;

namespace panelprop {

// One texture of a panel: how to read it and how to give the panel another.
struct PanelTexSlot {
  ITexture* (IPanel::*get)() const;
  void (IPanel::*set)(ITexture*);
};
// The panel's picture and the navigation map's arrow.
PanelTexSlot picture_slot();
PanelTexSlot arrow_slot();

// Pops the texture menu of the panel's texture up at the button and runs
// the command chosen: a new picture for every selected panel, releasing
// their texture files, the image viewer, the editor list, the animated
// texture editor or an external image editor on the file. The button is
// released on every way out, a dismissed menu included.
void PopPanelTextureMenu(CChildDlg* page, CBaseWorld* world, CButtonST* button, const PanelTexSlot& slot);

}  // namespace panelprop
