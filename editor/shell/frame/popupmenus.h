// Menu 175: the editor's context pop-ups, by position (callers load them by
// their index).
#pragma once

enum : int { IDR_POPUP_MENUS = 175 };

// Positions of the pop-ups of menu 175.
enum : int {
  POPUP_MEASURE = 0,  // the measure tool's menu
  POPUP_IMG = 2,      // "Img": a texture's context menu
  POPUP_SEL_CAM = 7,  // "Sel Cam": the initial camera of the run settings
};

// Commands of the "Sel Cam" pop-up: the current view, and the placeholder
// that the scene's cameras replace (the cameras follow from this id on).
enum : int { ID_SEL_CAM_CUR_VIEW = 32910, ID_SEL_CAM_FIRST = 40007 };

// Registers menu 175 (once).
void register_popup_menus();
