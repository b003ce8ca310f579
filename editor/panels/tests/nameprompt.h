// Answering the name prompt (the string-input dialog) as the user does: the
// name typed over the text it offers, then OK.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

#include "testsupport/modal.h"

// Types the name into the name prompt once it shows and presses its OK.
inline void type_name(const std::string& name) {
  lftest::when_modal(QStringLiteral("str_input"), [name](QDialog* d) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("ctl_1000"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromStdString(name));
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
}
