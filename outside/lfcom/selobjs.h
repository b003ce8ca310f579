// CDlgSelObjs: choosing scene objects by identifier, and the caption and
// colour that describe a choice on a button. sel_objs asks through the
// installed handler (by default a modal list of the world's visible
// objects); tests install a handler that answers instead.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/math/guid.h"
#include "outside/lfui/lfuidefs.h"

class CBaseWorld;
class QWidget;

class CDlgSelObjs {
 public:
  // The choice: non-zero when `out` holds it.
  using Handler =
      std::function<int(int multi, CBaseWorld* world, const std::vector<CGuid>& current, std::vector<CGuid>& out)>;

  struct Caption {
    std::string text;
    lfui::colorref color = 0;
  };

  // multi non-zero: several objects may be chosen. flag: kept for callers.
  // Non-zero when the user chose; `out` then holds the choice.
  static int sel_objs(int multi, int flag, CBaseWorld* world, const std::vector<CGuid>& current,
                      std::vector<CGuid>& out);
  // "None" for no object; the name of one; "<n> 个物体" for several. Black,
  // or red when an identifier names no object of the world.
  static Caption get_sels_caption_and_color(CBaseWorld* world, const std::vector<CGuid>& ids, int flag);
  // Installs a handler (an empty one puts the list back); the old one.
  static Handler set_handler(Handler handler);
};
