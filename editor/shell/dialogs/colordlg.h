// CDlgColorPick: the editor's compact colour dialog with red, green and blue
// sliders, opened beside the colour button that asked for it. While the
// sliders move it reports the colour to its caller; Cancel gives the
// colour it was opened with back.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "platform/gfx/types.h"

class CButtonST;
class CColorBtn;
class QLabel;
class QSlider;

class CDlgColorPick : public QDialog {
  Q_OBJECT
 public:
  // Called at every slider change with the colour the dialog was opened
  // with and the current one, both packed 0xAARRGGBB (gfx::color_argb).
  using Notify = std::function<void(std::uint32_t initial, std::uint32_t current)>;

  // Runs the dialog modally beside anchor (right of it, or left of it where
  // the right side would pass the screen's edge) and returns the chosen
  // colour, or the given one after Cancel. accepted, when given, tells OK
  // (true) from Cancel. Alpha is the given colour's throughout.
  static gfx::ColorValue PickColor(QWidget* anchor, const gfx::ColorValue& color, Notify notify = nullptr,
                                   bool* accepted = nullptr);

  explicit CDlgColorPick(QWidget* parent = nullptr);

  gfx::ColorValue m_color;       // the colour being edited; the result
  gfx::ColorValue m_init_color;  // restored by Cancel
  QWidget* m_anchor = nullptr;
  Notify m_notify;

  // Where the dialog goes: its top-left corner beside anchor (screen
  // coordinates) for a dialog of that width on a screen of that width.
  static QPoint PlaceBeside(const QRect& anchor, int dialog_width, const QRect& screen);

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void OnInitDialog();
  void OnSliderMoved(QSlider* moved);

  CColorBtn* m_swatch = nullptr;
  QLabel* m_value[3] = {};   // R, G, B: 3098, 3099, 3100
  QSlider* m_slider[3] = {};  // R, G, B: 1011, 1012, 1015
  CButtonST* m_ok = nullptr;
  CButtonST* m_cancel = nullptr;
  bool m_inited = false;
};
