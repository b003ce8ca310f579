// The view-mode menu of a thumbnail list: "列表" shows thumbnails,
// "详细资料" report rows. The image browser and the texture manager both pop
// it at their mode button.
#pragma once

class CButtonST;
class CImageListCtrl;

// Pops pop-up 4 of menu 175 below the button with the list's mode ticked
// and switches the list to the chosen mode; the button is shown released
// afterwards. The chosen command, 0 when none.
int PopImgListModeMenu(CImageListCtrl* list, CButtonST* button);
