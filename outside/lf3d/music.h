// The sound files a scene uses. Each IMusic names one file; events refer to
// it by identifier. A tape is one use of a music by a player.
#pragma once

#include <string>
#include <vector>

#include "core/math/guid.h"
#include "render/items/lfitem.h"
#include "render/items/mycom.h"

class CBaseLog;
class CBaseWorld;
class CPakNode;
class CSaveOpt;
class CTexPathInfo;

class IMusic : public ILfItem {
 public:
  static CMyComPtr<IMusic> create_music(const std::string& sound_file);

  IMusic();
  IMusic(const IMusic& o);

  const std::string& get_sound_file() const { return m_sound_file; }
  void set_sound_file(const std::string& f) { m_sound_file = f; }
  int is_loop() const { return m_loop; }
  void set_loop(int on) { m_loop = on ? 1 : 0; }

  // An item node of type "IMusic" with "sound_file" and "loop". The sound
  // file is kept as the save keeps texture files when save options are
  // given (CSaveOpt::keep_named_file); a file stored by its name alone is
  // read back from the folder of `where` (the scene's texture folder).
  CPakNode* save_music_to_node(CPakNode* parent, const char* name, CSaveOpt* opt = nullptr, CBaseLog* log = nullptr);
  int load_music_from_node(CPakNode* node, const CTexPathInfo* where = nullptr);

 protected:
  ~IMusic() override;

 private:
  std::string m_sound_file;
  int m_loop = 0;
};

class ITape : public ILfItem {
 public:
  static CMyComPtr<ITape> create_one();
  ITape();
  IMusic* get_music() const { return m_music; }
  void set_music(IMusic* m) { m_music = m; }

 protected:
  ~ITape() override;

 private:
  CMyComPtr<IMusic> m_music;
};

class CMusicMan {
 public:
  explicit CMusicMan(CBaseWorld* world);
  ~CMusicMan();
  CMusicMan(const CMusicMan&) = delete;
  CMusicMan& operator=(const CMusicMan&) = delete;

  std::vector<CMyComPtr<IMusic>>& get_musics() { return musics; }
  IMusic* find_music_from_id(const CGuid& id) const;
  // The music of that file (compared as given), null when none.
  IMusic* find_music_from_file(const std::string& file) const;
  // Adds the music when no music of its identifier is listed; 1 when added.
  int add_music(IMusic* m);
  // Drops every music that no event of the scene refers to; the number dropped.
  int remove_unused_musics();
  void clear() { musics.clear(); }

  std::vector<CMyComPtr<IMusic>> musics;

 private:
  CBaseWorld* m_world;
};
