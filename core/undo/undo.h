// Undo and redo history as a list of named operations, each a group of
// commands undone and redone together. Callers bracket each user action with
// begin_operation / end_operation; brackets nest, and only the outermost pair
// opens and closes an operation.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

// A command that knows how to carry itself out and how to revert itself.
class CCmd {
 public:
  CCmd() = default;
  virtual ~CCmd();
  CCmd(const CCmd&) = default;
  CCmd& operator=(const CCmd&) = default;

  // Carries the command out; nonzero on success.
  virtual int do_cmd() = 0;
  // Reverts it.
  virtual void undo_cmd() = 0;
};

// One undo step: a name and the commands it owns, in the order recorded.
class COperation {
 public:
  explicit COperation(const char* name);
  // Deletes the commands from the last recorded to the first.
  virtual ~COperation();
  COperation(const COperation&) = delete;
  COperation& operator=(const COperation&) = delete;

  const std::string& get_name() const { return m_name; }
  std::size_t get_cmd_count() const { return m_cmds.size(); }
  const CCmd* get_cmd(std::size_t i) const { return m_cmds[i].get(); }

  // Takes the command over.
  void add_cmd(CCmd* cmd);
  // undo_cmd from the last command to the first.
  void undo();
  // do_cmd from the first command to the last (results not looked at).
  void redo();

 private:
  std::string m_name;
  std::vector<std::unique_ptr<CCmd>> m_cmds;
};

class CUndoMan {
 public:
  using op_list = std::list<std::unique_ptr<COperation>>;

  // A negative step count is taken as the default, 32.
  explicit CUndoMan(int max_undo_step = 32);
  // Deletes the operation being recorded, then the history.
  virtual ~CUndoMan();
  CUndoMan(const CUndoMan&) = delete;
  CUndoMan& operator=(const CUndoMan&) = delete;

  // Opens a bracket and returns the new depth; only the outermost bracket
  // of an enabled manager starts a new operation named name.
  int begin_operation(const char* name);
  // Hands cmd to the open operation, after carrying it out when execute is
  // nonzero. 1 when accepted (the manager then owns cmd), 0 otherwise: outside
  // a bracket of an enabled manager the caller keeps cmd; a command whose
  // do_cmd fails is deleted. While disabled, cmd is carried out when asked and
  // deleted at once (1).
  int do_command(CCmd* cmd, int execute);
  // Closes a bracket and returns the new depth. The outermost one stores the
  // operation when it holds a command (emptying the redo list) and trims the
  // history to the step limit; an empty operation is dropped. Without an open
  // bracket nothing happens (0).
  int end_operation(int unused = 0);

  void undo();
  void redo();
  // Number of operations that can be undone / redone.
  int can_undo() const { return static_cast<int>(m_undo.size()); }
  int can_redo() const { return static_cast<int>(m_redo.size()); }

  // Deletes the redo list, then the undo list.
  void clear();
  // Sets the step limit and discards the history; a negative count is
  // refused (nothing changes).
  void set_max_undo_step(int n);
  int get_max_undo_step() const { return m_max_undo_step; }
  // Switches recording on or off and discards the history, including an
  // operation being recorded.
  void enable(int on);
  int is_enable() const { return m_enabled; }

  // Inspection for displays and tests.
  const op_list& get_undo_list() const { return m_undo; }  // oldest first
  const op_list& get_redo_list() const { return m_redo; }  // next to redo first
  const COperation* get_cur_operation() const { return m_current.get(); }
  int get_depth() const { return m_depth; }

 protected:
  void clear_undo_list();
  void clear_redo_list();

 private:
  op_list m_undo;
  op_list m_redo;
  std::unique_ptr<COperation> m_current;
  int m_max_undo_step = 32;
  int m_enabled = 1;
  int m_depth = 0;
};
