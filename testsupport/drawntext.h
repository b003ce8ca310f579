// The texts a widget draws, as it draws them: the widget paints itself (not
// its children) on a device that keeps each run of text handed to the
// painter, with where it stands and the clip it was drawn under. Whatever
// lays the text out (the style, the widget's own painting, an item
// delegate), a text it shortened shows as such ("Octr…").
#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class QWidget;

namespace lftest {

// A run of text as the widget painted it: the characters (empty for a run
// handed over as glyphs only), the box its advance and its line take, the
// part of that box its glyphs' ink takes across (all of it for a run of
// glyphs only; a glyph reaching past the advance is the font's, as every
// control sizes its texts by their advance) and the clip it was drawn
// under (null when none), in the widget's own coordinates.
struct DrawnRun {
  QString text;
  QRectF box;
  QRectF ink;
  QRectF clip;
};

// The runs of text the widget paints now, in its present state.
std::vector<DrawnRun> drawn_runs(QWidget* w);

// True when the run holds the mark a widget puts for what it left out of a
// text too long for its room ("…", or "..." where the font has no "…"). A
// text may of course be written with one: compare with what was set.
bool has_elision_mark(const QString& run);

}  // namespace lftest
