// CDlgCreator: the mode bar, the page of the command panel's creation tab. A
// drop list of the modes ("类型:"), an etched line under it, and below that
// the upper dialog of the current mode.
#pragma once

#include <string>

#include "editor/shell/bars/tabpages.h"
#include "outside/lfcom/childdlg.h"

class CBaseWorld;
class CIconComboBox;
class QFrame;
class QLabel;

class CDlgCreator : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgCreator(QWidget* parent = nullptr);
  ~CDlgCreator() override;

  // Keeps the world and shows the first mode.
  void init_3d_envment_once(CBaseWorld* world) override;
  // The flags go to every mode page, shown or not; the list then shows the
  // current mode's entry (none when no mode is current).
  void update_ui(int flags) override;

  // AddModePage for every record of g_panel_pages, in order.
  void FillModes();
  // Appends an entry (name, icon, the key as its data) and (key, page).
  void AddModePage(int key, CChildDlg* page, const std::string& name, int icon_id);
  // Selects the key's entry and shows its page; its index, or -1 with
  // nothing changed for a key without a mode.
  int ShowModePage(int key);
  // The current mode key (0 before the first mode is shown).
  int GetCurKey() const { return static_cast<int>(m_pages.GetCurKey()); }
  // Forgets every mode (the main frame's close, once the pages are gone).
  void ClearModes();
  int GetModeCount() const { return static_cast<int>(m_pages.GetPages().size()); }
  CIconComboBox* GetCombo() const { return m_combo; }
  const CTabPageList& GetPageList() const { return m_pages; }
  // Where the mode pages sit: the client area below its top 44 pixels.
  QRect GetPageRect() const;

  // Room above the pages for the list and the line.
  static constexpr int kPagesTop = 44;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void on_sel_change();
  void layout_pages();

  QLabel* m_type = nullptr;
  CIconComboBox* m_combo = nullptr;
  QFrame* m_line = nullptr;
  CTabPageList m_pages;
};
