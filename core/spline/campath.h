// A key-framed camera path: five parallel key lists, one key per pose (eye,
// target, up vector, field of view, orthographic view size), edited
// together and stored as one pak directory of type "CamPath".
//
// The lists always have the same length and one closed state; every edit
// here changes all five alike, and a load that cannot give that leaves the
// path as it was.
#pragma once

#include "core/math/box.h"
#include "core/math/mat.h"
#include "core/spline/spline.h"

class CPakNode;
class gCore;

class CCamPath {
 public:
  CCamPath() = default;

  CSpline3d eyepos;
  CSpline3d targetpos;
  CSpline3d upvec;
  CSpline1d fov;
  CSpline1d ortho_box;

  int get_key_count() const { return static_cast<int>(eyepos.keys.size()); }
  // Empties all five lists; the closed flags stay.
  void free();
  // Brings every list to n keys: longer ones are cut at the end, added keys
  // are zero (the caller sets them). 0 and no change for n below 0.
  int resize(int n);
  // 0 for a path of one key or none, or when the splines refuse the index.
  int remove_key(int i);
  // Inserts the pose at the middle (in parameter) of segment i as key i + 1;
  // 0 unless 0 <= i <= n - 2.
  int insert_key_by_split_path(int i);
  void make_closed(int on);
  void sync_head_tail(int head_to_tail);
  // The eye curve and its key markers (drawn by the render core).
  void render(gCore* core, const MAT* world);
  CBox get_box() { return eyepos.get_box(); }

  // The directory `name` under parent; null (nothing written) when the pak
  // layer refuses the name.
  CPakNode* save_to_node(CPakNode* parent, const char* name) const;
  // 1 when read. 0 with the path unchanged for another type, or when eye,
  // target and up are not all present with one key count ("load spline
  // err"); missing or odd field-of-view and ortho-box lists are cut or
  // padded with 0 to that count.
  int load_from_node(CPakNode* dir);

 private:
  void mark_modified();
};
