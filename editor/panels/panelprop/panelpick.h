// What the panel property pages share: which panels they edit and the step
// every edit ends with.
//
// "The panel" is the last selected panel; a page shows it and some edits
// touch it alone. "Every selected panel" is all selected panels in
// selection order; most edits go to each of them.
#pragma once

#include <vector>

class CBaseWorld;
class CChildDlg;
class IPanel;

namespace panelprop {

// The last selected panel of the world; null when none (or no world).
IPanel* the_panel(CBaseWorld* world);
// The selected panels in selection order; empty when none (or no world).
std::vector<IPanel*> every_selected_panel(CBaseWorld* world);
// After an edit of panel data: the UI scene counts as changed (closing asks
// to save), all views are redrawn unless redraw is false, then the page
// shows the stored values again (update_ui with 1).
void panel_page_changed(CChildDlg* page, CBaseWorld* world, bool redraw = true);

}  // namespace panelprop
