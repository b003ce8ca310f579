#include "core/undo/undo.h"

#include "platform/ui/ui.h"

CCmd::~CCmd() = default;

COperation::COperation(const char* name) : m_name(name ? name : "") {}

COperation::~COperation() {
  while (!m_cmds.empty()) m_cmds.pop_back();
}

void COperation::add_cmd(CCmd* cmd) { m_cmds.emplace_back(cmd); }

void COperation::undo() {
  for (auto it = m_cmds.rbegin(); it != m_cmds.rend(); ++it) (*it)->undo_cmd();
}

void COperation::redo() {
  for (auto& cmd : m_cmds) cmd->do_cmd();
}

CUndoMan::CUndoMan(int max_undo_step) : m_max_undo_step(max_undo_step < 0 ? 32 : max_undo_step) {}

CUndoMan::~CUndoMan() {
  m_current.reset();
  clear();
}

int CUndoMan::begin_operation(const char* name) {
  const int before = m_depth++;
  if (!m_enabled || before > 0) return m_depth;
  m_current = std::make_unique<COperation>(name);
  return m_depth;
}

int CUndoMan::do_command(CCmd* cmd, int execute) {
  if (!cmd) return 0;
  if (m_enabled && !m_current) {
    platform::ui::message_box("do command前没有begin operation!");
    return 0;
  }
  std::unique_ptr<CCmd> owned(cmd);
  if (execute && !owned->do_cmd()) return 0;
  if (!m_current) return 1;  // disabled: carried out, nothing recorded
  m_current->add_cmd(owned.release());
  return 1;
}

int CUndoMan::end_operation(int) {
  // An end without its begin must not drive the depth below 0: the next
  // bracket would then never be seen as the outermost one.
  if (m_depth <= 0) return 0;
  --m_depth;
  if (!m_enabled || m_depth != 0) return m_depth;
  if (!m_current) return 0;
  if (m_current->get_cmd_count() == 0) {
    m_current.reset();
    return 0;
  }
  m_undo.push_back(std::move(m_current));
  clear_redo_list();
  while (m_undo.size() > static_cast<std::size_t>(m_max_undo_step)) m_undo.pop_front();
  return 0;
}

void CUndoMan::undo() {
  if (m_undo.empty()) return;
  m_undo.back()->undo();
  m_redo.splice(m_redo.begin(), m_undo, std::prev(m_undo.end()));
}

void CUndoMan::redo() {
  if (m_redo.empty()) return;
  m_redo.front()->redo();
  m_undo.splice(m_undo.end(), m_redo, m_redo.begin());
}

void CUndoMan::clear() {
  clear_redo_list();
  clear_undo_list();
}

void CUndoMan::set_max_undo_step(int n) {
  if (n < 0) return;
  m_max_undo_step = n;
  clear();
}

void CUndoMan::enable(int on) {
  m_enabled = on ? 1 : 0;
  // The operation being recorded is history too; the bracket depth keeps
  // counting so that the caller's end_operation calls still balance.
  m_current.reset();
  clear();
}

void CUndoMan::clear_undo_list() {
  while (!m_undo.empty()) m_undo.pop_front();
}

void CUndoMan::clear_redo_list() {
  while (!m_redo.empty()) m_redo.pop_front();
}
