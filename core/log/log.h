// The log every library reports to: a ring of the newest 256 entries with
// levels, running identifiers and indentation by open sections. The base
// only keeps the books; displays derive from it and override the ui_on_
// hooks. Kept free of toolkit headers: it is included everywhere.
#pragma once

#include <list>
#include <string>
#include <utility>
#include <vector>

// Bit values, so that a display can filter with a mask.
enum log_level {
  log_info = 1,
  log_warning = 2,
  log_error = 4,
};

// One entry: the level, the running number the log gave it and its full line
// (indentation, message and the two optional parts).
struct CLogItem {
  log_level level = log_info;
  int id = 0;
  std::string text;

  log_level get_level() const { return level; }
  int get_id() const { return id; }
  const std::string& get_text() const { return text; }

  // "信息", "警告", "错误"; "" for any other value.
  static const char* get_level_name(log_level level);
};

class CLogNames;

class CBaseLog {
 public:
  static constexpr int capacity = 256;

  CBaseLog();
  virtual ~CBaseLog();
  // The entries point into the log's own item store: a copy would share them.
  CBaseLog(const CBaseLog&) = delete;
  CBaseLog& operator=(const CBaseLog&) = delete;

  // Stores a new entry and returns its id. Any of the three texts may be null;
  // the line is four blanks per open section, then msg, text and data.
  int add_log(log_level level, const char* msg, const char* text = nullptr, const char* data = nullptr);

  // The text of the newest entry, "" when there is none.
  std::string get_last_log_msg() const;

  // Tells the display (whether or not UI notification is on), then drops all
  // entries. Ids and the section depth go on as they are.
  void clear_all();

  // The entries in use, oldest first.
  const std::list<CLogItem*>& get_logs() const { return m_logs; }

  void enable_ui(int on) { m_ui_enabled = on ? 1 : 0; }
  int is_enable_ui() const { return m_ui_enabled; }

  // Number of open sections (each indents the lines by four blanks).
  int get_tab_depth() const { return m_tab_depth; }

 protected:
  // The entry with that id, searched from the newest; null when it is not
  // (or no longer) in the log.
  CLogItem* find_log_from_id(int id);
  void reset_tab() { m_tab_depth = 0; }
  // The slot for the next entry: a fresh one while there is room, else the
  // oldest, after the display was told it goes.
  CLogItem* allocate_log();

  // Display hooks, empty here.
  virtual void ui_on_log_new(CLogItem* item);
  virtual void ui_on_log_remove(CLogItem* item);
  virtual void ui_on_clear_all_logs();

 private:
  friend class CLogTab;
  friend class CLogNames;

  std::vector<CLogItem> m_items;
  std::list<CLogItem*> m_logs;
  int m_next_id = 0;
  int m_tab_depth = 0;
  int m_ui_enabled = 1;
  CLogNames* m_names = nullptr;
};

// A section of the log for the lifetime of a scope: logs its name at level 1,
// then indents every line logged on the same log until it ends.
class gCore;

class CLogTab {
 public:
  // Logs msg followed by text (when given) on log; a null log does nothing.
  CLogTab(CBaseLog* log, const char* msg, const char* text = nullptr);

  // The same on the core object's log in use.
  CLogTab(gCore* core, const char* msg, const char* text = nullptr);

  ~CLogTab();
  CLogTab(const CLogTab&) = delete;
  CLogTab& operator=(const CLogTab&) = delete;

  // Closes the section; later calls do nothing. The arguments are not used.
  void end(const char* msg = nullptr, const char* text = nullptr);

  const std::string& get_name() const { return m_name; }
  bool is_ended() const { return m_ended != 0; }

 private:
  int m_ended = 0;
  std::string m_name;
  CBaseLog* m_log = nullptr;
};

// For the lifetime of a scope, the lines logged on a log name files as the
// user knows them: a writer that works under a temporary or private name
// gives each such name the name the user knows (its file, or the folder the
// user knows it by), and every line logged meanwhile, by the writer or by
// the layers below it, reads that name instead, in the log and in the
// status area alike. Scopes nest: an inner one's names are put in first.
class CLogNames {
 public:
  // A null log does nothing (apply still gives the names).
  explicit CLogNames(CBaseLog* log);
  ~CLogNames();
  CLogNames(const CLogNames&) = delete;
  CLogNames& operator=(const CLogNames&) = delete;

  // From now on `from` reads `to`. Longer names are put in first, so a
  // full path goes before its file name; naming `from` again replaces its
  // name.
  void name(const std::string& from, const std::string& to);
  // The text with the names of this scope and of those around it put in.
  std::string apply(std::string text) const;

 private:
  CBaseLog* m_log;
  CLogNames* m_outer = nullptr;
  std::vector<std::pair<std::string, std::string>> m_names;
};
