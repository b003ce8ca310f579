// The command panel's pages: one record per mode page (model, camera, sky
// box, fog, sun, collision, UI designer), each with an upper dialog shown on
// the creation tab and a lower dialog shown on the property tab; the
// creation page that switches between the modes, the property page that
// shows the lower page of the selected object's kind, and the helpers the
// main frame calls to build, parent, initialise and destroy them.
#pragma once

#include <QPointer>

#include <string>
#include <utility>
#include <vector>

#include "editor/shell/bars/tabpages.h"
#include "outside/lfcom/childdlg.h"

class CBaseWorld;
class CIconComboBox;
class QLabel;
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

// Template ids of the command panel's own two pages.
enum : int { DLG_CREATOR = 222, DLG_PROP = 356 };

// The dialogs are held through guarded pointers: a window that takes them as
// children deletes them with itself, and the record then holds null.
struct CPanelPageRecord {
  int class_type = 0;  // LF_CLASS_TYPE of the objects the lower page edits (0: none)
  QPointer<CChildDlg> upper;
  int upper_id = 0;  // the page key
  QPointer<CChildDlg> lower;
  int lower_id = 0;
  int icon_id = 0;
  std::string name;
  std::string label;
};

// The records in list order; built by CreatePanelPages, emptied by
// DestroyPanelPages.
extern std::vector<CPanelPageRecord*> g_panel_pages;

// Fills g_panel_pages with the seven records and creates their dialogs
// (without parent until Set*PagesParent). Once; a second call does nothing.
void CreatePanelPages(QWidget* parent);
// Makes the window the parent of every record's upper (lower) dialog; null
// takes the dialogs out of any window.
void SetUpperPagesParent(QWidget* wnd);
void SetLowerPagesParent(QWidget* wnd);
// init_3d_envment_once on every upper, then every lower dialog.
void InitPagesOnce(CBaseWorld* world);
// Deletes every record's dialogs, then the records.
void DestroyPanelPages();
// The record of a page key; null when none.
CPanelPageRecord* FindPanelPage(int key);

// The creation page: a list of modes and the mode page of the current one.
class CDlgCreator : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgCreator(QWidget* parent = nullptr);
  ~CDlgCreator() override;

  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

  // Adds every record of g_panel_pages to the modes and the upper dialogs to
  // the page list.
  void FillModes();
  // Shows the mode of that key; -1 and nothing changed for an unknown key.
  int ShowModePage(int key);
  // The key of the mode page shown (0 before the first).
  int GetCurKey() const { return static_cast<int>(m_pages.GetCurKey()); }
  // Empties the list of modes (the main frame's close handling).
  void ClearModes();
  int GetModeCount() const { return static_cast<int>(m_modes.size()); }
  CIconComboBox* GetCombo() const { return m_combo; }
  // The rectangle the mode pages fill.
  QRect GetPageRect() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Mode {
    int key;
    int icon;
  };
  void reselect_combo();
  void layout_pages();

  CIconComboBox* m_combo = nullptr;
  std::vector<Mode> m_modes;
  CTabPageList m_pages;
};

// The property page: the lower page of the last selected object's kind.
class CDlgProp : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgProp(QWidget* parent = nullptr);
  ~CDlgProp() override;

  // Flag 2: shows the lower page of the last selected object's class, with
  // its name, type icon and label; the flags go on to that page.
  void update_ui(int flags) override;
  // The record whose lower page is shown; null when none.
  const CPanelPageRecord* GetShownRecord() const { return m_shown; }
  QLabel* GetNameLabel() const { return m_name; }
  QRect GetPageRect() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void show_record(const CPanelPageRecord* rec, const std::string& object_name);

  QLabel* m_icon = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_label = nullptr;
  const CPanelPageRecord* m_shown = nullptr;
};
