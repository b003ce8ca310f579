// CDlgColorAdj: the modal colour adjustment dialog for texture files. It
// edits the gamma, scale, brightness and contrast of the files' colour
// adjustment (red, green and blue alike, or alpha), shows the curves, and on
// OK gives every listed file the adjustment, rebuilding those whose
// textures change.
#pragma once

#include <QDialog>

#include <functional>
#include <list>
#include <vector>

#include "core/coloradj/coloradj.h"

class CBaseWorld;
class CTexFile;
class CViewColCurve;
class QComboBox;
class QLabel;
class QSlider;

class CDlgColorAdj : public QDialog {
  Q_OBJECT
 public:
  // Parameters the sliders edit.
  enum { PAR_GAMMA = 0, PAR_SCALE, PAR_BRIGHTNESS, PAR_CONTRAST, PAR_COUNT };
  // Channels: 0 red, green and blue together; 1 alpha.
  enum { CH_RGB = 0, CH_ALPHA = 1 };

  // Runs the dialog on the files (each file once, however often it is
  // listed; an empty list too), starting from the first file's adjustment.
  // 1 after OK (the files took the adjustment, the world's model scene is
  // marked changed and its views redrawn), 0 after Cancel.
  static int pop_me(CBaseWorld* world, const std::list<CTexFile*>& files);

  // How pop_me runs the dialog: the default is exec(). Tests install their
  // own to look at the dialog and answer it; an empty handler puts exec
  // back. Returns the old handler.
  using ExecHandler = std::function<int(CDlgColorAdj& dlg)>;
  static ExecHandler set_exec_handler(ExecHandler handler);

  CDlgColorAdj(const std::vector<CTexFile*>& files, QWidget* parent = nullptr);
  ~CDlgColorAdj() override;

  const std::vector<CTexFile*>& get_files() const { return m_files; }
  const COLOR_ADJ_DATA& get_data() const { return m_data; }
  // A parameter of the current channel to a value (0 to 256), as the slider.
  void set_param(int par, int value);
  void set_channel(int channel);
  // Gives every file the adjustment (switched on); the number of files
  // whose textures were rebuilt.
  int apply_to_files();

 private:
  void show_channel();

  std::vector<CTexFile*> m_files;
  COLOR_ADJ_DATA m_data;
  int m_channel = CH_RGB;
  QComboBox* m_channel_combo = nullptr;
  QSlider* m_slider[PAR_COUNT] = {};
  QLabel* m_value[PAR_COUNT] = {};
  CViewColCurve* m_curve = nullptr;
  bool m_showing = false;
};
