#include "cmdrelay/myclient.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cmdrelay/dlgcmdrelay.h"
#include "cmdrelay/relayproxy.h"
#include "platform/net/session.h"
#include "platform/ui/ui.h"

namespace net = platform::net;

CMyClient::CMyClient() {
  if (!create_msg_window()) platform::ui::message_box("create_msg_window() error!");
}

CMyClient::~CMyClient() {
  destroy_client();
  m_msg_window.destroy_thread_window();
}

int CMyClient::create_msg_window() {
  if (!m_msg_window.create_thread_window()) {
    platform::ui::message_box("failed create msg window");
    return 0;
  }
  return 1;
}

long CMyClient::on_msg_from_server(std::uint32_t id, void* msg) {
  if (id == net::kMsgReceive && msg) {
    const auto* rec = static_cast<const net::ReceiveMsg*>(msg);
    std::uint32_t rid = 0;
    if (net::record_id(rec->data, rec->size, rid) && rid == net::kRecordText) {
      // A copy of at most one record, its text ended within the field.
      std::vector<std::uint8_t> block(net::kTextRecordSize, 0);
      std::memcpy(block.data(), rec->data, std::min(rec->size, net::kTextRecordSize));
      block[net::kTextRecordSize - 1] = 0;
      std::string text;
      net::read_text_record(block.data(), block.size(), text);
      m_msg_window.post([this, text] { deliver(text); });
      return net::ERR_FAIL;
    }
  }
  return CBaseClient::on_msg_from_server(id, msg);
}

void CMyClient::deliver(const std::string& utf8) {
  const unsigned generation = relay_generation();
  if (m_callback) m_callback(utf8.c_str(), m_user);
  // The callback may have destroyed or replaced the proxy, and this client
  // with it: nothing of it is touched unless it is still the same.
  if (relay_generation() != generation) return;
  CRelayProxy* proxy = relay_proxy();
  if (proxy && &proxy->m_client == this && proxy->m_dlg) proxy->m_dlg->add_received(utf8);
}
