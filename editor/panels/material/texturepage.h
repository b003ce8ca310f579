// CDlgMatCommonTex: the material page of one texture slot (first layer,
// second layer or reflection): switching the slot on or off, its image file
// (chosen, removed, viewed, edited in an outside editor or the animated-
// texture editor, and the models that use it selected), the texture
// coordinate channel or reflection kind, the filter and, for an animated
// texture, the pace preset. Every edit goes into the same slot of every
// selected model's material.
#pragma once

#include <string>

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CMapChannelCombo;
class QCheckBox;
class QComboBox;
class QLabel;

class CDlgMatCommonTex : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 351;
  // The pace item that gives each texture a time offset and speed of its own.
  static constexpr int kOwnPace = 8;

  explicit CDlgMatCommonTex(QWidget* parent = nullptr);
  ~CDlgMatCommonTex() override;

  void SetTexSlot(int slot) { m_which_tex = slot; }
  int GetTexSlot() const { return m_which_tex; }

  void update_ui(int flags) override;

  void OnEnableTexture();
  void OnSelchangeFilter();
  void OnSelchangeMapChannel();
  void OnSelchangePace();
  void OnTextureButton();
  // What a texture menu command does (0: the menu was dismissed).
  void RunTextureCommand(int command, const std::string& file);

  CButtonST* GetTextureButton() const { return m_texture; }

 private:
  void LoadImage(const std::string& file);
  void RemoveImage();
  void SelectUsers();

  int m_which_tex = -1;
  QLabel* m_pace_label = nullptr;        // 3415
  QComboBox* m_pace = nullptr;           // 3217
  QComboBox* m_filter = nullptr;         // 3216
  QCheckBox* m_enable = nullptr;         // 3223
  CMapChannelCombo* m_channel = nullptr; // 3215
  CButtonST* m_texture = nullptr;        // 1017
};
