// Answers File > Save As's dialog as a user does, shared by the tests that
// save a scene under a new name.
#pragma once

#include <QAbstractButton>

#include "editor/shell/dialogs/saveas.h"
#include "testsupport/modal.h"

namespace studiotest {

// Once the dialog shows: 浏览 (the path comes from the file dialog), then,
// if asked, the choice that copies every texture (and the one that keeps
// them in the format they are loaded in, as DDS files), then OK.
inline void answer_save_as(bool copy_all, bool as_loaded = false) {
  lftest::when_modal<CDlgSaveAs>([copy_all, as_loaded](CDlgSaveAs* d) {
    auto click = [d](int id) { d->findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(id))->click(); };
    click(CDlgSaveAs::IDC_BROWSE);
    if (copy_all) click(CDlgSaveAs::IDC_COPY_ON);
    if (copy_all && as_loaded) click(CDlgSaveAs::IDC_DDS_ON);
    click(1);
  });
}

}  // namespace studiotest
