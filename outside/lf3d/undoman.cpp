#include "outside/lf3d/undoman.h"

int CEditUndoMan::end_operation(int unused) {
  resync();
  const COperation* before = get_undo_list().empty() ? nullptr : get_undo_list().back().get();
  const int depth = CUndoMan::end_operation(unused);
  const COperation* after = get_undo_list().empty() ? nullptr : get_undo_list().back().get();
  // A stored operation is new at the back (it lived in the bracket while the
  // old back was alive, so their addresses differ).
  if (after && after != before) {
    m_undo_serials.push_back(m_next++);
    m_redo_serials.clear();
    // The history limit may have dropped the oldest operations.
    while (m_undo_serials.size() > get_undo_list().size()) {
      m_base = m_undo_serials.front();
      m_undo_serials.erase(m_undo_serials.begin());
    }
  }
  return depth;
}

void CEditUndoMan::undo() {
  resync();
  const int n = can_undo();
  CUndoMan::undo();
  if (can_undo() < n && !m_undo_serials.empty()) {
    m_redo_serials.push_back(m_undo_serials.back());
    m_undo_serials.pop_back();
  }
}

void CEditUndoMan::redo() {
  resync();
  const int n = can_redo();
  CUndoMan::redo();
  if (can_redo() < n && !m_redo_serials.empty()) {
    m_undo_serials.push_back(m_redo_serials.back());
    m_redo_serials.pop_back();
  }
}

void CEditUndoMan::clear() {
  const std::uint64_t pos = get_position();
  CUndoMan::clear();
  m_undo_serials.clear();
  m_redo_serials.clear();
  m_base = pos;
}

void CEditUndoMan::set_max_undo_step(int n) {
  const std::uint64_t pos = get_position();
  CUndoMan::set_max_undo_step(n);
  if (can_undo() == 0 && can_redo() == 0) {
    m_undo_serials.clear();
    m_redo_serials.clear();
    m_base = pos;
  }
}

void CEditUndoMan::enable(int on) {
  const std::uint64_t pos = get_position();
  CUndoMan::enable(on);
  m_undo_serials.clear();
  m_redo_serials.clear();
  m_base = pos;
}

std::uint64_t CEditUndoMan::get_position() {
  resync();
  return m_undo_serials.empty() ? m_base : m_undo_serials.back();
}

void CEditUndoMan::resync() {
  const std::size_t u = get_undo_list().size(), r = get_redo_list().size();
  if (m_undo_serials.size() == u && m_redo_serials.size() == r) return;
  // Something changed the history behind this class: give every operation a
  // fresh serial, so the position differs from any remembered one.
  m_undo_serials.clear();
  m_redo_serials.clear();
  for (std::size_t i = 0; i < u; ++i) m_undo_serials.push_back(m_next++);
  for (std::size_t i = 0; i < r; ++i) m_redo_serials.push_back(m_next++);
  m_base = m_next++;
}
