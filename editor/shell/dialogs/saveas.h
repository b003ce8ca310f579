// The Save As dialog: the new scene path and whether the scene's outside
// files (textures, sounds) are collected into its resource folder.
#pragma once

#include <QDialog>

#include <string>

#include "render/saveopt/saveopt.h"

class QButtonGroup;
class QLineEdit;
class QRadioButton;

class CDlgSaveAs : public QDialog {
  Q_OBJECT
 public:
  // Control ids (objectName "ctl_<id>").
  enum : int {
    IDC_PATH = 1039,
    IDC_BROWSE = 3410,
    IDC_COPY_ON = 3237,
    IDC_COPY_OFF = 3238,
    IDC_DDS_ON = 3239,
    IDC_DDS_OFF = 3240,
    IDC_LOADED_ONLY = 3408,
    IDC_ALL_FILES = 3409,
    IDC_HELP = 3266,
  };

  explicit CDlgSaveAs(const std::string& path = {}, QWidget* parent = nullptr);

  // After OK: the chosen path, and the options with the texture folder of
  // the file a save to that path writes (a link's own file).
  const std::string& GetPath() const { return m_path; }
  const CSaveOpt& GetSaveOpt() const { return m_opt; }

  // Shows the path and options; the texture-format and file radios only
  // count while copying is chosen.
  void Refresh();
  // The save dialog for the path; a chosen path replaces it.
  void OnBrowse();
  // Without a path the user is asked for one and the dialog stays open.
  void accept() override;

 private:
  QRadioButton* radio(int id, const char* text, QButtonGroup* group, int* option, int value);

  std::string m_path;
  CSaveOpt m_opt;
  QLineEdit* m_edit = nullptr;
  QRadioButton* m_radios[6] = {};
};

// Runs the Save As dialog over the parent; on OK gives its path and options
// and answers 1.
int ChooseSaveAs(QWidget* parent, std::string& path, CSaveOpt& opt);
