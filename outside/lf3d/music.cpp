/*
 * Keeps a scene's list of sound files and reads and writes each one as an item node. add_music
 * refuses a second entry with the same identifier, but two entries may name the same file. Events
 * refer to a music by identifier alone, so remove_unused_musics goes through the world's events to
 * learn which entries are still needed.
 */
#include "outside/lf3d/music.h"

#include <algorithm>
#include <set>

#include "core/pak/pakfile.h"
#include "outside/lf3d/event.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texture.h"

using namespace lf3dio;

namespace {
const char kMusicType[] = "IMusic";
}

CMyComPtr<IMusic> IMusic::create_music(const std::string& sound_file) {
  auto* m = new IMusic();
  m->set_sound_file(sound_file);
  return make_com_ptr(m);
}

IMusic::IMusic() { set_name("music"); }
IMusic::IMusic(const IMusic& o) : ILfItem(o), m_sound_file(o.m_sound_file), m_loop(o.m_loop) {}
IMusic::~IMusic() = default;

CPakNode* IMusic::save_music_to_node(CPakNode* parent, const char* name, CSaveOpt* opt, CBaseLog* log) {
  if (!parent) return nullptr;
  CPakNode* dir = parent->create_dir_node(name, 1);
  if (!dir) return nullptr;
  put_str32(dir, "lf_type", kMusicType);
  put_guid(dir, "id", id);
  put_str32(dir, "name", get_name());
  put_item_long_name(dir, get_name());
  // With save options the stored name is whatever keep_named_file returns, which may differ from
  // m_sound_file; the member itself is not reassigned here.
  put_text(dir, "sound_file", opt ? opt->keep_named_file(m_sound_file, log, "声音文件") : m_sound_file);
  put_int(dir, "loop", m_loop);
  return dir;
}

int IMusic::load_music_from_node(CPakNode* node, const CTexPathInfo* where) {
  reset_default();
  m_sound_file.clear();
  m_loop = 0;
  if (!is_item_node(node, kMusicType)) return 0;
  CGuid g;
  std::string name;
  if (!get_guid(node, "id", g) || !get_str(node, "name", name) || !get_text(node, "sound_file", m_sound_file) ||
      !get_int(node, "loop", m_loop))
    return 0;
  if (where && !m_sound_file.empty()) m_sound_file = where->get_direct_filename(m_sound_file);
  // A zero identifier is not taken over; the item keeps the one it already has.
  if (!g.is_zero()) id = g;
  if (node->find("name")) set_name(name.c_str());
  // Has to follow set_name, because a stored long name replaces the short one.
  return get_item_long_name(node, this) ? 1 : 0;
}

CMyComPtr<ITape> ITape::create_one() { return make_com_ptr(new ITape()); }
ITape::ITape() { class_type = LF_CLASS_TAPE; }
ITape::~ITape() = default;

CMusicMan::CMusicMan(CBaseWorld* world) : m_world(world) {}
CMusicMan::~CMusicMan() = default;

IMusic* CMusicMan::find_music_from_id(const CGuid& id) const {
  for (const auto& m : musics)
    if (m->get_id() == id) return m;
  return nullptr;
}

IMusic* CMusicMan::find_music_from_file(const std::string& file) const {
  for (const auto& m : musics)
    if (m->get_sound_file() == file) return m;
  return nullptr;
}

int CMusicMan::add_music(IMusic* m) {
  if (!m || find_music_from_id(m->get_id())) return 0;
  musics.emplace_back(m);
  return 1;
}

// Play and stop events both keep their target. With three musics and events aimed at only one of
// them, two are dropped and 2 is returned. Without a world no identifier is collected, so the list
// is emptied.
int CMusicMan::remove_unused_musics() {
  std::set<CGuid> used;
  if (m_world) {
    for (IBaseEvent* e : m_world->get_all_events())
      if (e->event_type == EVT_PLAY_MUSIC || e->event_type == EVT_STOP_MUSIC) used.insert(e->target);
  }
  const std::size_t before = musics.size();
  musics.erase(std::remove_if(musics.begin(), musics.end(),
                              [&](const CMyComPtr<IMusic>& m) { return !used.count(m->get_id()); }),
               musics.end());
  return static_cast<int>(before - musics.size());
}
