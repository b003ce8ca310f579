// The command panel's modes: one record per kind of scene work (model,
// camera, sky box, fog, sun, collision, UI designer), each with an upper
// dialog shown on the creation tab and, for the kinds whose objects have
// properties, a lower dialog shown on the property tab; and the operations
// the main frame calls to build, parent, initialise and destroy them.
#pragma once

#include <QPointer>

#include <string>
#include <vector>

#include "outside/lfcom/childdlg.h"

class CBaseWorld;
class QWidget;

// Keys of the mode pages (the upper dialogs' template ids).
enum : int {
  PAGE_MODEL = 158,
  PAGE_CAMERA = 277,
  PAGE_SKYBOX = 218,
  PAGE_FOG = 392,
  PAGE_SUN = 383,
  PAGE_COLLISION = 363,
  PAGE_UI_DESIGNER = 188,
};

// Template ids of the lower dialogs.
enum : int { DLG_MODEL_PROP = 369, DLG_CAMERA_PROP = 368, DLG_PANEL_PROP = 395 };

// Template ids of the command panel's own two pages.
enum : int { DLG_CREATOR = 222, DLG_PROP = 356 };

// One mode. The dialogs are held through guarded pointers: a window that
// takes them as children deletes them with itself, and the record then
// holds null.
struct PanelPage {
  int class_type = 0;  // LF_CLASS_TYPE of the objects the lower dialog shows (0: none)
  QPointer<CChildDlg> upper;
  int upper_id = 0;  // the mode's key
  QPointer<CChildDlg> lower;
  int lower_id = 0;  // 0 when the mode has no lower dialog
  int icon_id = 0;
  std::string name;   // the mode bar's entry and the function strip's tooltip
  std::string label;  // what the property tab shows as the type of such an object
};

// Makes one mode dialog as a child of the parent.
using PanelPageFactory = CChildDlg* (*)(QWidget* parent);

// How CreatePanelPages builds a record: each dialog through its own factory.
struct PanelPageRow {
  int class_type;
  int upper_id;
  PanelPageFactory make_upper;
  int lower_id;
  PanelPageFactory make_lower;  // null when the mode has no lower dialog
  int icon_id;
  const char* name;
  const char* label;
};

// The seven rows in mode order.
const std::vector<PanelPageRow>& GetPanelPageRows();

// The records in mode order; filled by CreatePanelPages, emptied by
// DestroyPanelPages (no record is added in between, so pointers to records
// stay valid until then).
extern std::vector<PanelPage> g_panel_pages;

// Appends one record per row with its dialogs made as hidden children of the
// parent. Once: a second call while records exist does nothing.
void CreatePanelPages(QWidget* parent);
// Makes the window the parent of every record's upper (lower) dialog, the
// dialogs staying hidden; null takes them out of any window.
void SetUpperPagesParent(QWidget* wnd);
void SetLowerPagesParent(QWidget* wnd);
// init_3d_envment_once with the world on each record's upper dialog, then on
// its lower one, record by record.
void InitPagesOnce(CBaseWorld* world);
// The first record of that class type (0 finds the fog mode, which has no
// lower dialog); null when none.
PanelPage* FindPanelPage(int class_type);
// Deletes each record's upper, then lower dialog, then all records.
void DestroyPanelPages();
