// The undo command of every transform the editor records: the world matrix
// of each transformed object before and after the edit, by identifier. Undo
// and redo find the objects again through the world and set the stored
// matrices as they are, so repeated cycles never accumulate rounding.
#pragma once

#include <utility>
#include <vector>

#include "core/math/guid.h"
#include "core/math/mat.h"
#include "core/undo/undo.h"

class CBaseWorld;

class CCoordOp : public CCmd {
 public:
  // (identifier, world matrix) of each object, in selection order.
  using coord_list = std::vector<std::pair<CGuid, MAT>>;

  // The world is not owned; the lists are taken over.
  CCoordOp(CBaseWorld* world, coord_list old_list, coord_list new_list);

  // Sets the matrices after the edit; 1. The first time (the edit itself)
  // refreshes the editor and draws all views; a redo is drawn by whoever
  // redoes, as an undo is (the frame's commands draw once whatever the
  // history step held).
  int do_cmd() override;
  // Sets the matrices before the edit.
  void undo_cmd() override;

  const coord_list& get_old_list() const { return m_old_list; }
  const coord_list& get_new_list() const { return m_new_list; }

 private:
  // Sets each pair's matrix on the visible item of its identifier (pairs
  // whose object is gone are skipped without a word), then refreshes the
  // editor and, with `draw`, draws all views at once (else the properties'
  // refresh is queued). No object is told of the change and no modified
  // flag is set: the undo history tells whether the scene changed.
  void apply(const coord_list& list, bool draw);

  CBaseWorld* m_world;
  bool m_done_once = false;
  coord_list m_old_list;
  coord_list m_new_list;
};

// Records one transform in the world's edit history as the operation
// "坐标调整" holding one CCoordOp, applying the new matrices at once.
// 1 when the operation was recorded.
int RecordCoordOp(CBaseWorld* world, CCoordOp::coord_list old_list, CCoordOp::coord_list new_list);
