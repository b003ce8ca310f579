// What a rollup host passes on to its pages: the world once, and every
// refresh.
#pragma once

class CBaseWorld;
class CRollupCtrl;

// init_3d_envment_once (update_ui) on every page of the rollup in page
// order; pages the calls add are not reached, since the count is taken
// first. Pages that are not lfcom pages are skipped.
void RollupInitPagesOnce(CRollupCtrl* rollup, CBaseWorld* world);
void RollupUpdatePages(CRollupCtrl* rollup, int flags);
