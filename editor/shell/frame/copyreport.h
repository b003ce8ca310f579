// Tells the user about the copies of the installation's files that the
// editor could not make in the user's data folder (an installation its user
// cannot write keeps the editor's libraries and preset.ini there, copied on
// first use). lfcore reports each failed try; this says each copy that
// failed once, with its place and the system's reason, in one box for the
// failures that come together (the start-up's copies) and one log line
// each. The editor then works on the installation's own files, and the next
// use tries the copy again.
#pragma once

#include <QObject>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/appinfo/appinfo.h"

class CBaseLog;
class QWidget;

class CCopyFailureReport : public QObject {
 public:
  // Hears lfcore's failures while it lives (it is a child of `owner`, whose
  // boxes they are); lines go to `log`, which lives as long (or is null).
  CCopyFailureReport(QWidget* owner, CBaseLog* log);
  ~CCopyFailureReport() override;
  CCopyFailureReport(const CCopyFailureReport&) = delete;
  CCopyFailureReport& operator=(const CCopyFailureReport&) = delete;

  // The box's first line, then one "<place>: <reason>" line per failure.
  static const char* const kHead;

 private:
  // On the thread that asked for the folder: kept for the UI thread.
  void failed(const std::string& target, const std::string& why);
  // On the UI thread: what has not been said yet is said.
  void tell();

  QWidget* m_owner;
  CBaseLog* m_log;
  appinfo::copy_failure_hook m_previous;
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_pending;
  std::set<std::pair<std::string, std::string>> m_told;
};
