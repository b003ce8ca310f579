// The docking command panel: a function strip of mode buttons at its left
// and a tab control with the creation page and the property page.
#pragma once

#include "outside/lfui/sizingbar.h"

class CBaseWorld;
class CDlgCreator;
class CDlgProp;
class CDlgToolbarFunc;
class CMyTabCtrl;
class CWorld;

// Keys of the command panel's two tabs (their pages' template ids).
enum : unsigned { TAB_CREATE = 222, TAB_PROP = 356 };

class CMainBar : public CSizingControlBar {
  Q_OBJECT
 public:
  explicit CMainBar(QWidget* parent = nullptr);
  ~CMainBar() override;

  // Creates the bar (named, sized, docked by the caller) with its tab
  // control and both pages, and shows the creation page.
  bool Create(const std::string& name, QMainWindow* frame, QSize default_size, int id);
  // Stores the world and gives it to the creation page, then the property page.
  void SetWorld(CWorld* world);
  // update_ui on the creation page, the property page and the function strip.
  void Refresh(int flags);
  // The function strip at the bar's left.
  void CreateFuncStrip();

  CWorld* GetWorld() const { return m_world; }
  CMyTabCtrl* GetTabCtrl() const { return m_tab; }
  CDlgCreator* GetCreator() const { return m_creator; }
  CDlgProp* GetProp() const { return m_prop; }
  CDlgToolbarFunc* GetFuncStrip() const { return m_func; }

 private:
  void layout_client();
  bool eventFilter(QObject* obj, QEvent* e) override;

  CWorld* m_world = nullptr;
  QWidget* m_client = nullptr;
  CMyTabCtrl* m_tab = nullptr;
  CDlgCreator* m_creator = nullptr;
  CDlgProp* m_prop = nullptr;
  CDlgToolbarFunc* m_func = nullptr;
};
