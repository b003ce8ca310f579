// The relay's one state object behind its exports: the log dialog (made on
// first show) and the client.
#pragma once

#include <QPointer>

#include "cmdrelay/myclient.h"

class CDlgCmdRelay;

class CRelayProxy {
 public:
  // Tracked: a host that deletes the dialog's parent deletes the dialog too.
  QPointer<CDlgCmdRelay> m_dlg;
  CMyClient m_client;
};

// The current proxy, or null.
CRelayProxy* relay_proxy();
// Changes whenever a proxy is made or destroyed: work that ran the host's
// callback compares it to learn whether the proxy it knew is still there.
unsigned relay_generation();
// After a successful connect: the client's end-of-session notice goes to
// the log dialog (or nowhere without one).
void relay_connected();
