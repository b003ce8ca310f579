// The players of a world's tapes: each tape plays its music's sound file on
// a player of its own (platform::audio, a thread per player). Everything
// here runs on the user-interface thread; the players' threads touch only
// their players.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/lf3d/music.h"
#include "platform/audio/audio.h"
#include "render/items/mycom.h"

class CTapePlayer {
 public:
  CTapePlayer(ITape* tape, std::unique_ptr<platform::audio::Player> player);
  ITape* get_tape() const { return m_tape; }
  int is_playing() const { return m_player && m_player->is_playing() ? 1 : 0;  }
  // Stops and joins the player's thread.
  void stop();

 private:
  CMyComPtr<ITape> m_tape;
  std::unique_ptr<platform::audio::Player> m_player;
};

class CTapePlayerMan {
 public:
  CTapePlayerMan() = default;
  // Stops every player.
  ~CTapePlayerMan();
  CTapePlayerMan(const CTapePlayerMan&) = delete;
  CTapePlayerMan& operator=(const CTapePlayerMan&) = delete;

  // Plays the tape's music (looping when the music says so); flags are kept
  // for callers. The new player, or null with the reason in err (no music,
  // a file that cannot be decoded, no sound device).
  CTapePlayer* play_tape(ITape* tape, int flags, std::string& err);
  // Stops every player and joins its thread.
  void remove_all_players();
  // Stops (and drops) the players whose tape plays the music.
  void stop_music(const IMusic* music);
  const std::vector<std::unique_ptr<CTapePlayer>>& get_players() const { return m_players; }

 private:
  std::vector<std::unique_ptr<CTapePlayer>> m_players;
};
