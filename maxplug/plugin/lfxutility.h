// The utility the plug-in adds to the Utilities panel: a rollup page of
// buttons; a click loads the exporter of the running release, hands it the
// program's interfaces and the clicked button, and unloads it again.
#pragma once

#include "outside/maxsdk/maxsdk.h"

class CLfxUtility : public UtilityObj {
 public:
  void BeginEditParams(Interface* ip, IUtil* iu) override;
  void EndEditParams(Interface* ip, IUtil* iu) override;
  void DeleteThis() override {}  // the one static instance

  // A click on one of the page's buttons. Ignored while an exporter's entry
  // runs: it may run an event loop of its own that delivers this click.
  void OnButton(HWND button);

  HWND panel() const { return m_panel; }

 private:
  HWND m_panel = nullptr;
  Interface* m_ip = nullptr;
  IUtil* m_iu = nullptr;
};

CLfxUtility& lfx_utility();
