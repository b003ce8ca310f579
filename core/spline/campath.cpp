/*
 * Keeps a camera path as five splines edited in step, so that index i means the same pose in the
 * eye, target, up vector, field of view and orthographic size lists. The three CSpline3d members
 * cache vertices and a box, which mark_modified flags for rebuilding; the two CSpline1d members
 * have no cache to flag. Loading fills a separate copy and assigns it only once the lists agree.
 */
#include "core/spline/campath.h"

#include "core/pak/pakfile.h"
#include "platform/ui/ui.h"

void CCamPath::free() {
  eyepos.free();
  targetpos.free();
  upvec.free();
  fov.free();
  ortho_box.free();
}

int CCamPath::resize(int n) {
  if (n < 0) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  const VEC zero(0.0f, 0.0f, 0.0f);
  eyepos.keys.resize(size, zero);
  targetpos.keys.resize(size, zero);
  upvec.keys.resize(size, zero);
  fov.keys.resize(size, 0.0f);
  ortho_box.keys.resize(size, 0.0f);
  return 1;
}

int CCamPath::remove_key(int i) {
  if (get_key_count() <= 1) return 0;
  // The eye spline decides; the others hold as many keys in the same closed
  // state and follow it.
  if (!eyepos.remove_key(i)) return 0;
  targetpos.remove_key(i);
  upvec.remove_key(i);
  fov.remove_key(i);
  ortho_box.remove_key(i);
  return 1;
}

int CCamPath::insert_key_by_split_path(int i) {
  const int n = get_key_count();
  if (n < 2 || i < 0 || i > n - 2) return 0;
  // The middle of segment i in the path's parameter: with 5 keys and i = 1, t = 1.5 / 4 = 0.375,
  // halfway between key 1 at 0.25 and key 2 at 0.5. Each list has to be read before it grows,
  // since one more key changes where t falls.
  const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n - 1);
  const VEC eye = eyepos.get(t);
  const VEC target = targetpos.get(t);
  const VEC up = upvec.get(t);
  const float f = fov.get(t);
  const float box = ortho_box.get(t);
  const std::size_t at = static_cast<std::size_t>(i) + 1;
  eyepos.keys.insert(eyepos.keys.begin() + static_cast<long>(at), eye);
  targetpos.keys.insert(targetpos.keys.begin() + static_cast<long>(at), target);
  upvec.keys.insert(upvec.keys.begin() + static_cast<long>(at), up);
  fov.keys.insert(fov.keys.begin() + static_cast<long>(at), f);
  ortho_box.keys.insert(ortho_box.keys.begin() + static_cast<long>(at), box);
  mark_modified();
  return 1;
}

void CCamPath::make_closed(int on) {
  eyepos.make_closed(on);
  targetpos.make_closed(on);
  upvec.make_closed(on);
  fov.make_closed(on);
  ortho_box.make_closed(on);
}

void CCamPath::sync_head_tail(int head_to_tail) {
  eyepos.sync_head_tail(head_to_tail);
  targetpos.sync_head_tail(head_to_tail);
  upvec.sync_head_tail(head_to_tail);
  fov.sync_head_tail(head_to_tail);
  ortho_box.sync_head_tail(head_to_tail);
  // CSpline3d::sync_head_tail writes the keys without setting m_modified, so without this call the
  // boxes and vertices would still show the old end key.
  mark_modified();
}

void CCamPath::mark_modified() {
  eyepos.set_modified();
  targetpos.set_modified();
  upvec.set_modified();
}

CPakNode* CCamPath::save_to_node(CPakNode* parent, const char* name) const {
  if (!parent) return nullptr;
  CPakNode* dir = parent->create_dir_node(name);
  if (!dir) return nullptr;
  dir->create_data_node("LF_TYPE", NODE_STR32, "CamPath");
  eyepos.save_to_node(dir, "eyepos");
  targetpos.save_to_node(dir, "targetpos");
  upvec.save_to_node(dir, "upvec");
  fov.save_to_node(dir, "fov");
  ortho_box.save_to_node(dir, "ortho_box");
  return dir;
}

int CCamPath::load_from_node(CPakNode* dir) {
  if (!dir || !dir->is_type("LF_TYPE", "CamPath")) return 0;
  // Read into a copy so that a damaged node leaves this path as it was.
  CCamPath in = *this;
  if (!in.eyepos.load_from_node(dir, "eyepos") || !in.targetpos.load_from_node(dir, "targetpos") ||
      !in.upvec.load_from_node(dir, "upvec"))
    return 0;
  const std::size_t n = in.eyepos.keys.size();
  if (in.targetpos.keys.size() != n || in.upvec.keys.size() != n) {
    platform::ui::message_box("load spline err");
    return 0;
  }
  // CSpline1d::load_from_node leaves the keys alone when its buffer is missing, so without
  // clearing them the old path's values would pass for loaded ones. Its result is always 0 and is
  // not tested; the resize below settles the length.
  in.fov.keys.clear();
  in.ortho_box.keys.clear();
  in.fov.load_from_node(dir, "fov");
  in.ortho_box.load_from_node(dir, "ortho_box");
  in.fov.keys.resize(n, 0.0f);
  in.ortho_box.keys.resize(n, 0.0f);
  // One closed state for all five, the eye's: later removals then change
  // every list alike.
  const int closed = in.eyepos.m_closed;
  in.targetpos.m_closed = in.upvec.m_closed = in.fov.m_closed = in.ortho_box.m_closed = closed;
  *this = in;
  return 1;
}
