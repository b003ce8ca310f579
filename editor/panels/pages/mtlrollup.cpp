/*
 * Gives CRollupCtrl a class of its own and adds no behaviour.
 */
#include "editor/panels/pages/mtlrollup.h"

CMtlRollup::CMtlRollup(QWidget* parent) : CRollupCtrl(parent) {}

CMtlRollup::~CMtlRollup() = default;
