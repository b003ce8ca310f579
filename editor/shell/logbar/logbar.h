// The editor's log and status sinks and the log bar that shows them.
//
// CAppLog lists every log line whose level passes its filter mask in the
// log bar's report list and echoes every line in the status area; CAppStatus
// drives the main frame's text progress control and status bar. Both are
// installed into the world's core object when the frame receives the world,
// and taken out again before the world goes.
#pragma once

#include "core/log/log.h"
#include "core/log/status.h"
#include "outside/lfcom/childdlg.h"
#include "outside/lfui/reportlist.h"
#include "outside/lfui/sizingbar.h"

class CBaseWorld;
class CButtonST;
class CLogReport;

class CAppLog : public CBaseLog {
 public:
  CAppLog();
  ~CAppLog() override;

  // Remembers the world and makes this log the core's log in use.
  void AttachAppLog(CBaseWorld* world);
  // Puts the core's own log back (when this one is in use) and forgets the
  // world. Called before the world is deleted.
  void DetachAppLog();
  CBaseWorld* GetWorld() const { return m_world; }

  void set_report_list(CLogReport* list) { m_report = list; }
  CLogReport* get_report_list() const { return m_report; }
  // A different mask is stored and the list refilled; an equal one does nothing.
  void set_filter_mask(int mask);
  int get_filter_mask() const { return m_filter_mask; }

 protected:
  void ui_on_log_new(CLogItem* item) override;
  void ui_on_log_remove(CLogItem* item) override;
  void ui_on_clear_all_logs() override;

 private:
  void refill();

  CLogReport* m_report = nullptr;
  int m_filter_mask = log_warning | log_error;
  CBaseWorld* m_world = nullptr;
};

class CAppStatus : public CBaseStatus {
 public:
  // Makes this object the core's status sink in use.
  void AttachAppStatus(CBaseWorld* world);
  // Puts the core's own sink back when this one is in use.
  void DetachAppStatus();

  void show_progress(int count) override;
  void set_pos(int position) override;
  void tick() override;
  void msg(const char* a, const char* b) override;

 private:
  CBaseWorld* m_world = nullptr;
};

// The list of log items: level, running number, text.
class CLogReport : public CReportList {
  Q_OBJECT
 public:
  explicit CLogReport(QWidget* parent = nullptr);
  // Image of a level: 2 gives 1, 4 gives 2, 8 gives 3, any other 0.
  static int image_of_level(int level);

 protected:
  void init_report_list() override;
  void update_item_caption(int index) override;
};

// Control ids of the log dialog (template 258).
enum : int {
  IDC_LOG_SHOW_INFO = 3316,
  IDC_LOG_SHOW_WARNING = 3317,
  IDC_LOG_SHOW_ERROR = 3318,
  IDC_LOG_LIST = 3319,
  IDC_LOG_CLEAR = 3320,
  IDC_LOG_SAVE = 3321,
};

class CDlgLog : public CProcDialog {
  Q_OBJECT
 public:
  explicit CDlgLog(QWidget* parent = nullptr);
  ~CDlgLog() override;

  CAppLog& GetLog() { return m_log; }
  CAppStatus& GetStatus() { return m_status; }
  CLogReport* GetReport() const { return m_report; }
  CButtonST* GetButton(int id) const;

  // A check box clicked: the mask from the three boxes.
  void OnFilterChanged();
  // "Clear all".
  void OnClearAll();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void set_checks_from_mask();

  CAppStatus m_status;
  CAppLog m_log;
  CLogReport* m_report = nullptr;
  CButtonST* m_info = nullptr;
  CButtonST* m_warning = nullptr;
  CButtonST* m_error = nullptr;
  CButtonST* m_clear = nullptr;
  CButtonST* m_save = nullptr;
};

class CLogBar : public CSizingControlBar {
  Q_OBJECT
 public:
  explicit CLogBar(QWidget* parent = nullptr);
  ~CLogBar() override;
  // Creates the bar and its log dialog.
  bool Create(const std::string& name, QMainWindow* frame, QSize default_size, bool gripper, int id);
  CDlgLog* GetDlg() const { return m_dlg; }

 private:
  CDlgLog* m_dlg = nullptr;
};
