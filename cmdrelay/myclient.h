// The relay's session client: received text records go to the host's
// callback on the thread that made the client (the host's UI thread);
// everything else keeps the base client's handling.
#pragma once

#include <cstdint>
#include <string>

#include "cmdrelay/cmdrelay.h"
#include "core/session/client.h"
#include "core/wnd/wnd.h"

class CMyClient : public CBaseClient {
 public:
  CMyClient();
  // Closes the connection before the hand-off window goes, so no io thread
  // can reach a half-destroyed client.
  ~CMyClient() override;

  long on_msg_from_server(std::uint32_t id, void* msg) override;

  void set_callback(relay_callback callback, int user) {
    m_callback = callback;
    m_user = user;
  }
  relay_callback get_callback() const { return m_callback; }
  int get_user() const { return m_user; }

  int create_msg_window();

 private:
  // On the owner's thread: the callback, then the log dialog's list.
  void deliver(const std::string& utf8);

  relay_callback m_callback = nullptr;
  int m_user = 0;
  CThreadWindow m_msg_window;
};
