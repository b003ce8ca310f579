/*
 * Keeps the running tape players in a list the manager owns. A pointer from play_tape is borrowed:
 * it dangles once a later play_tape finds that player finished, or stop_music or
 * remove_all_players drops it.
 */
#include "outside/lf3d/tapeplayer.h"

CTapePlayer::CTapePlayer(ITape* tape, std::unique_ptr<platform::audio::Player> player)
    : m_tape(tape), m_player(std::move(player)) {}

void CTapePlayer::stop() {
  if (m_player) m_player->stop();
}

CTapePlayerMan::~CTapePlayerMan() { remove_all_players(); }

CTapePlayer* CTapePlayerMan::play_tape(ITape* tape, int, std::string& err) {
  err.clear();
  IMusic* music = tape ? tape->get_music() : nullptr;
  if (!music) {
    err = "没有要播放的声音";
    return nullptr;
  }
  // Started before the list is touched, so a failure leaves the other players as they were.
  auto player = platform::audio::Player::start(music->get_sound_file(), music->is_loop() != 0, err);
  if (!player) return nullptr;
  // Players that have played out are dropped as new ones come.
  for (auto it = m_players.begin(); it != m_players.end();)
    if (!(*it)->is_playing())
      it = m_players.erase(it);
    else
      ++it;
  m_players.push_back(std::make_unique<CTapePlayer>(tape, std::move(player)));
  return m_players.back().get();
}

void CTapePlayerMan::remove_all_players() {
  for (auto& p : m_players) p->stop();
  m_players.clear();
}

void CTapePlayerMan::stop_music(const IMusic* music) {
  // Runs to the end, since several tapes may share the music; erase already yields the next
  // element, so only the other branch advances.
  for (auto it = m_players.begin(); it != m_players.end();) {
    ITape* tape = (*it)->get_tape();
    if (tape && tape->get_music() == music) {
      (*it)->stop();
      it = m_players.erase(it);
    } else {
      ++it;
    }
  }
}
