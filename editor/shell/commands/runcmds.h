// The main frame's project commands: the project settings (F4, and the
// tool-button bar's button 1110) and the stand-alone executable build (the
// File menu, and button 1113). The buttons call these functions.
#pragma once

class QWidget;

enum : int {
  ID_PROJECT_SETUP = 32851,
  ID_MAKE_STANDALONE_EXE = 32809,
};

// The project settings dialog on the editor's world; after OK the editor
// is brought up to date (the title shows the changed scene).
void OnProjectSetup(QWidget* parent);
// Builds the stand-alone executable from the editor's world on its
// remembered output path (kept for the next build).
void OnMakeStandaloneExe(QWidget* parent);
