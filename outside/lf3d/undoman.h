// The world's edit undo manager: lfcore's CUndoMan that also keeps a serial
// number for each stored operation, so that the world can tell whether the
// scene stands where it stood when it was saved (undoing back to that point
// counts as unchanged).
//
// Callers record through this class's members (begin_operation,
// do_command, end_operation, undo, redo); they hide the base's so the serials
// follow every stored, undone and redone operation.
#pragma once

#include <cstdint>
#include <vector>

#include "core/undo/undo.h"

class CEditUndoMan : public CUndoMan {
 public:
  explicit CEditUndoMan(int max_undo_step = 32) : CUndoMan(max_undo_step) {}

  int end_operation(int unused = 0);
  void undo();
  void redo();
  void clear();
  void set_max_undo_step(int n);
  void enable(int on);

  // The serial of the operation the scene stands after: 0 at the start of
  // the history. Changes with every stored, undone or redone operation.
  std::uint64_t get_position();

 private:
  // Brings the serial lists in line with the base's lists after a change
  // made around this class (through a CUndoMan reference).
  void resync();

  std::vector<std::uint64_t> m_undo_serials;  // oldest first, like the undo list
  std::vector<std::uint64_t> m_redo_serials;  // next to redo last
  std::uint64_t m_next = 1;
  std::uint64_t m_base = 0;  // position when the history is empty
};
