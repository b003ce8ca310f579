// The image viewer: a resizable dialog that shows one image file (its
// colours, its alpha channel, or the picture blended over a background
// colour) at 1:1 or fitted, with a zoom read-out, a file page and a page for
// how the file lies in video memory, and buttons that start an external
// image editor or the animated-texture editor on it.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "outside/lfui/resizectrl.h"

class CButtonST;
class CColorBtn;
class CDlgDevTexProp;
class CDlgTexDiskProp;
class CImgStatic;
class CTexFile;
class QLineEdit;
class QTabWidget;
class QWidget;

class CDlgImgViewer : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgImgViewer(const std::string& file, QWidget* parent = nullptr);
  ~CDlgImgViewer() override;

  // Loads the picture again for the tab and channel mode (keeping the view
  // when one was shown), then sets the message text.
  void ReloadPicture();
  // The image control's text when it has no picture, by tab and mode.
  void SetMessageText();
  // full -1: also the caption and the pages; 0: buttons, colour and scale.
  void RefreshControls(int full);
  void ShowTab(int tab);
  void SetChannelMode(int mode);
  void SetBackgroundColor(std::uint32_t color);

  const std::string& get_file() const { return m_file; }
  int get_channel_mode() const { return m_channel_mode; }
  CImgStatic* get_image_control() const { return m_img; }
  CTexFile* get_tex_file() const { return m_tex_file; }
  CDlgDevTexProp* get_format_page() const { return m_format_page; }

  // The scale read-out of a zoom factor: "Scale:%d%%" of zoom x 100 + 0.5.
  static std::string scale_text(float zoom);
  // The background colour kept between runs (0x00BBGGRR in its low bytes).
  static std::uint32_t background_color();
  static void set_background_color(std::uint32_t color);

  void done(int r) override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void LayoutControls();
  // The width of the row's items with their gaps between them.
  static int ItemWidth(const std::vector<QWidget*>& item);
  // The scale field's width: its widest read-out whole.
  int ScaleFieldWidth() const;
  void OnEditImage();
  void OnEditAtx();

  CResizeCtrl m_resize;
  CDlgTexDiskProp* m_file_page = nullptr;
  CDlgDevTexProp* m_format_page = nullptr;
  int m_channel_mode = 0;
  std::string m_file;
  QImage m_picture;
  CTexFile* m_tex_file = nullptr;
  CButtonST* m_one_to_one = nullptr;  // 1059
  CButtonST* m_fit = nullptr;         // 1060
  CButtonST* m_rgb = nullptr;         // 1064
  CButtonST* m_alpha = nullptr;       // 1062
  CButtonST* m_blend = nullptr;       // 1063
  CButtonST* m_edit = nullptr;        // 3322
  CButtonST* m_edit_atx = nullptr;    // 3323
  CColorBtn* m_color = nullptr;       // 3191
  QTabWidget* m_tab = nullptr;        // 1190
  CImgStatic* m_img = nullptr;        // 3174
  QLineEdit* m_scale = nullptr;       // 1037
  // The controls above the picture, in their order, a label with what it
  // names; LayoutControls lays them in as many lines as the width needs.
  std::vector<std::vector<QWidget*>> m_row;
};

// The viewer while PopImageViewer runs it, else null.
extern CDlgImgViewer* g_img_viewer;
// The tab shown, kept from one run to the next (0 at start).
extern int g_img_viewer_tab;

// Runs the viewer on the file modally; start_tab -1 keeps the last tab.
void PopImageViewer(const std::string& file, int start_tab);
// Shows the viewer's file again (a texture reloaded or changed meanwhile).
void RefreshImageViewer(CDlgImgViewer* viewer);
