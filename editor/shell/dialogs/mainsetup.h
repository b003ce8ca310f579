// The project settings dialog: the run settings and start-up window pages
// in a tab control. Each page edits its own copy; OK asks every page in tab
// order and ends only when all accept, Cancel drops the copies.
#pragma once

#include <QDialog>

class CBaseWorld;
class CDlgEditStartup;
class CDlgRunCfg;
class CMyTabCtrl;

enum : unsigned { PAGE_RUN_CFG = 193, PAGE_EDIT_STARTUP = 300 };

class CDlgMainSetup : public QDialog {
  Q_OBJECT

 public:
  // Makes both pages (owned by the dialog) and shows the run settings.
  explicit CDlgMainSetup(CBaseWorld* world, QWidget* parent = nullptr);

  CMyTabCtrl* GetTab() const { return m_tab; }
  CDlgRunCfg* GetRunCfgPage() const { return m_run_cfg; }
  CDlgEditStartup* GetStartupPage() const { return m_startup; }

 public slots:
  // At the first page that refuses, its tab is shown and the dialog stays.
  void accept() override;
  void reject() override;

 private:
  CMyTabCtrl* m_tab = nullptr;
  CDlgRunCfg* m_run_cfg = nullptr;
  CDlgEditStartup* m_startup = nullptr;
};

// Runs the dialog modally on the world; 1 when it ended with OK.
int RunProjectSetup(CBaseWorld* world, QWidget* parent = nullptr);
