// A mode or property page whose own dialog comes with its panel: it shows
// the page's name until then, so the command panel can already switch to it.
#pragma once

#include <string>

#include "outside/lfcom/childdlg.h"

class CDlgPagePlaceholder : public CChildDlg {
  Q_OBJECT
 public:
  // Named "panel_page_<template id>".
  CDlgPagePlaceholder(const std::string& title, int template_id, QWidget* parent = nullptr);
  ~CDlgPagePlaceholder() override;
};
