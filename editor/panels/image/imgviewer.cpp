/*
 * Runs a modal picture dialog whose state is split between the object (file, channel mode, loaded
 * picture) and globals that outlive it (tab, background colour, dialog position). Tab, channel and
 * background changes lead to ReloadPicture, which decodes the file again, hands the result to the
 * picture control and sets the message for a failed load. RefreshControls then brings buttons,
 * colour and scale in line with that state. The constructor builds and measures the controls
 * first, loads the picture next and connects the signals last, so its own setup does not run the
 * handlers.
 */
#include "editor/panels/image/imgviewer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QTabWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/file/filefun.h"
#include "core/image/bitmapfun.h"
#include "core/image/imgfun.h"
#include "colorpick/colorpick.h"
#include "core/wnd/wnd.h"
#include "editor/panels/image/imgeditors.h"
#include "editor/panels/image/texdiskprop.h"
#include "editor/panels/texture/devtexprop.h"
#include "editor/shell/app/app.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/cursorman.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/iconfun.h"
#include "outside/lfui/imgstatic.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/plaintext.h"
#include "platform/userfile/userfile.h"
#include "render/core/core.h"
#include "render/texture/texman.h"

CDlgImgViewer* g_img_viewer = nullptr;
int g_img_viewer_tab = 0;

namespace {

// Shared by successive viewers. Red is in the lowest byte, then green, then blue; the top byte is
// not used for the colour button.
std::uint32_t g_background = 0x80808080u;
wnd_pos_rec g_viewer_pos;

constexpr int kButtonH = 28;

}  // namespace

std::uint32_t CDlgImgViewer::background_color() { return g_background; }
void CDlgImgViewer::set_background_color(std::uint32_t color) { g_background = color; }

// Adding 0.5 before the cut to int rounds to the nearest percent: a zoom of 0.666 gives 67.1 and
// reads "Scale:67%".
std::string CDlgImgViewer::scale_text(float zoom) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Scale:%d%%", int(zoom * 100.0f + 0.5f));
  return buf;
}

CDlgImgViewer::CDlgImgViewer(const std::string& file, QWidget* parent) : QDialog(parent), m_file(file) {
  setObjectName(QStringLiteral("dlg_160"));
  setWindowTitle(QStringLiteral("图片查看"));
  resize(760, 520);

  auto button = [this](int id, const char* text, int icon, bool check) {
    auto* b = new CButtonST(QString::fromUtf8(text), this);
    b->setObjectName(QStringLiteral("ctl_%1").arg(id));
    b->setCheckable(check);
    b->setAutoDefault(false);
    if (icon) b->init_with_icon(icon, 0);
    return b;
  };
  m_one_to_one = button(1059, "1:1", 370, false);
  m_fit = button(1060, "最佳", 371, false);
  m_rgb = button(1064, "查看RGB通道", 209, true);
  m_alpha = button(1062, "查看Alpha通道", 368, true);
  m_blend = button(1063, "查看混合通道", 369, true);
  m_edit = button(3322, "编辑图象", 0, true);
  m_edit_atx = button(3323, "编辑ATX动画贴图", 0, true);
  m_scale = new QLineEdit(this);
  m_scale->setObjectName(QStringLiteral("ctl_1037"));
  m_scale->setReadOnly(true);
  auto* bg_label = platform::ui::plain_label(QStringLiteral("背景色:"), this);
  m_color = new CColorBtn(this);
  m_color->setObjectName(QStringLiteral("ctl_3191"));

  // A row of controls above the picture; LayoutControls places it beside
  // the tab, wrapping it into more lines where the dialog is narrower than
  // the row. Each control is as wide as its text needs (the scale field as
  // its widest read-out).
  m_row = {{m_one_to_one}, {m_fit}, {m_scale}, {m_rgb}, {m_alpha}, {m_blend}, {bg_label, m_color}, {m_edit},
           {m_edit_atx}};
  // Starting at -4 cancels the gap counted after the last item: items 40 and 60 wide give -4 + 44
  // + 64 = 104, which is 40 + 4 + 60.
  int row_width = -4, widest = 0;
  for (const auto& item : m_row) {
    // Widths are fixed here, because LayoutControls only moves these widgets and relies on their
    // sizes to decide where a line breaks.
    for (QWidget* w : item)
      w->resize(w == m_scale ? ScaleFieldWidth() : (w == m_color ? 28 : w->sizeHint().width()), kButtonH);
    row_width += ItemWidth(item) + 4;
    widest = std::max(widest, ItemWidth(item));
  }
  m_tab = new QTabWidget(this);
  m_tab->setObjectName(QStringLiteral("ctl_1190"));
  m_tab->setGeometry(4, 4, 220, 400);
  m_img = new CImgStatic(this);
  m_img->setObjectName(QStringLiteral("ctl_3174"));

  // Start.
  m_resize.Create(this, 1, 300);
  m_resize.SetGripEnabled(true);
  setWindowIcon(iconfun::load_icon(&theApp, 128));
  m_file_page = new CDlgTexDiskProp(m_tab);
  m_format_page = new CDlgDevTexProp(m_tab);
  // The tab images: bitmap 136 in images 18 pixels wide.
  const QList<QIcon> tab_images = iconfun::load_image_list(136, 18);
  m_tab->setIconSize(QSize(18, 16));
  m_tab->addTab(m_file_page, tab_images.value(0), QStringLiteral("原始图片"));
  m_tab->addTab(m_format_page, tab_images.value(1), QStringLiteral("显存格式"));
  // The pages' texts and fields need what they need at the desktop's font:
  // the tab is as wide as its widest page's least width.
  m_tab->resize(std::max(m_tab->width(), m_tab->minimumSizeHint().width()), m_tab->height());
  // The tab, the gap, the row's widest item and the margins; the tab as
  // tall as its tallest page's least height.
  const int beside_tab = 4 + m_tab->width() + 8;
  // Wide enough for the tab beside the widest single item, so that even with one item per line
  // nothing in the row is cut off. The height has to hold the tallest page, with 300 x 200 as the
  // floor.
  const QSize least(std::max(300, beside_tab + widest + 4), std::max(200, 4 + m_tab->minimumSizeHint().height() + 4));
  m_resize.SetMinimumTrackingSize(least);
  // Comes before size() is read below, so that a size set here takes part in the first size.
  g_viewer_pos.on_init_dlg(this);
  // At first wide enough for the row in one line, as far as the screen
  // has room for the dialog and its frame (taken from the owner's).
  QSize first = size().expandedTo(least).expandedTo(QSize(beside_tab + row_width + 4, 0));
  if (const QScreen* s = (parent ? parent : this)->screen()) {
    const QWidget* owner = parent ? parent->window() : nullptr;
    const int frame_w = owner ? owner->frameGeometry().width() - owner->width() : 0;
    const int frame_h = owner ? owner->frameGeometry().height() - owner->height() : 0;
    const QSize room = s->availableGeometry().size() - QSize(frame_w, frame_h);
    // The order matters: the size is cut to the screen's room first and raised to the least size
    // afterwards, so the least size wins on a small screen. With room for 1000 x 700 and a least
    // size of 600 x 420, a wanted 1200 x 520 becomes 1000 x 520.
    first = first.boundedTo(room).expandedTo(least);
  }
  resize(first);
  // Without a world, core or texture manager m_tex_file stays null, and the video memory tab then
  // shows its "not loaded" message instead of a picture.
  if (g_world && g_world->get_core() && g_world->get_core()->tex_man)
    m_tex_file = g_world->get_core()->tex_man->find_tex_file_from_absolute_filename(
        filefun::convert_to_long_file_name(m_file));
  m_format_page->SetTexFile(m_tex_file);
  m_format_page->Refresh();
  m_img->init_cursor(gCursorMan.get(CCursorMan::CUR_ROTATE), gCursorMan.get(CCursorMan::CUR_ZOOM));
  m_img->set_bg_color(g_background);
  // The tab is chosen before currentChanged is connected, so the first load comes from the ShowTab
  // call below and not from the handler.
  m_tab->setCurrentIndex(g_img_viewer_tab == 1 ? 1 : 0);
  ShowTab(g_img_viewer_tab);
  m_img->set_img_position(CImgStatic::POS_ONE_TO_ONE);
  m_img->update();
  // The full refresh has to follow the first load, since the file page takes the picture's
  // dimensions from m_picture.
  RefreshControls(-1);

  connect(m_tab, &QTabWidget::currentChanged, this, [this](int t) {
    // Stored before the reload, because ReloadPicture reads the global tab to decide whether there
    // is anything to load.
    g_img_viewer_tab = t;
    ShowTab(t);
    ReloadPicture();
    m_img->update();
  });
  connect(m_one_to_one, &QAbstractButton::clicked, this, [this]() {
    m_img->set_img_position(CImgStatic::POS_ONE_TO_ONE);
    RefreshControls(0);
  });
  connect(m_fit, &QAbstractButton::clicked, this, [this]() {
    m_img->set_img_position(CImgStatic::POS_FIT);
    RefreshControls(0);
  });
  connect(m_rgb, &QAbstractButton::clicked, this, [this]() { SetChannelMode(0); });
  connect(m_alpha, &QAbstractButton::clicked, this, [this]() { SetChannelMode(1); });
  connect(m_blend, &QAbstractButton::clicked, this, [this]() { SetChannelMode(2); });
  connect(m_edit, &QAbstractButton::clicked, this, &CDlgImgViewer::OnEditImage);
  connect(m_edit_atx, &QAbstractButton::clicked, this, &CDlgImgViewer::OnEditAtx);
  connect(m_color, &QAbstractButton::clicked, this, [this]() {
    COLORREF color = g_background;
    if (gColorPicker.pop_color_picker(this, color)) SetBackgroundColor(color);
  });
  // Zooming inside the picture control does not pass through this dialog's buttons, so the scale
  // read-out is brought up to date from the signal.
  connect(m_img, &CImgStatic::zoom_changed, this, [this]() { RefreshControls(0); });
}

// Clears the global only when it names this dialog, leaving a pointer to another viewer alone.
CDlgImgViewer::~CDlgImgViewer() {
  if (g_img_viewer == this) g_img_viewer = nullptr;
}

// Measured with the text of the largest zoom the picture control allows, so the field need not
// change width while zooming.
int CDlgImgViewer::ScaleFieldWidth() const {
  return platform::ui::field_width_for(m_scale, QString::fromStdString(scale_text(CImgStatic::kMaxZoom)));
}

void CDlgImgViewer::ShowTab(int tab) {
  if (tab == -1) return;
  LayoutControls();
  ReloadPicture();
  // The tab widget shows the page of its current tab.
}

// Drops the old picture before decoding, so a failed load leaves both m_picture and the control
// empty instead of showing a stale image. The validity is read before that clearing: if a picture
// was shown its view position is kept, otherwise the new one starts at 1:1.
void CDlgImgViewer::ReloadPicture() {
  CMyWaitCursor wait;
  const bool had = m_img->is_bmp_valid() != 0;
  m_picture = QImage();
  m_img->set_bitmap(QImage(), 0);
  // The video memory tab shows a picture only for a file the texture manager knows; the file tab
  // tries to load in any case.
  const bool load = !(g_img_viewer_tab == 1 && !m_tex_file);
  if (load && bitmapfun::load_any_file_to_bitmap(m_file, m_picture, 0, 0, 1, IMG_CHANNEL(m_channel_mode),
                                                 g_background))
    m_img->set_bitmap(m_picture, had ? CImgStatic::POS_KEEP : CImgStatic::POS_ONE_TO_ONE);
  SetMessageText();
}

namespace {

// Why the file does not read as a file: 0 when it does (the one reader
// opens it), else an errno value or the reader's refusal.
int file_error(const std::string& file) { return file.empty() ? ENOENT : platform::userfile::check(file); }

// A failure's text, followed by the one reader's words when the file is
// there but could not be read as a file (a folder, a named pipe or a device
// by the picture's name, a file nobody may read).
std::string failure_text(const char* text, int err) {
  // An absent file needs no reason in brackets; the reason is added only when something is there
  // that could not be read.
  if (err == 0 || platform::userfile::is_absent(err)) return text;
  return std::string(text) + " (" + platform::userfile::reason(err) + ")";
}

}  // namespace

// Decides from what the control currently shows, so it has to run after the bitmap was set or
// cleared. A picture on display clears the text. Without one, only channel mode 0 asks the file
// for the cause; in modes 1 and 2 an empty result is put down to a missing alpha channel.
void CDlgImgViewer::SetMessageText() {
  const bool shown = m_img->is_bmp_valid() != 0;
  const int tab = m_tab->currentIndex();
  if (tab == 0) {
    if (shown) {
      m_img->set_message_text("");
    } else if (m_channel_mode == 0) {
      const int err = file_error(m_file);
      m_img->set_message_text(platform::userfile::is_absent(err) ? "文件未找到!" : failure_text("文件读取失败!", err));
    } else {
      m_img->set_message_text("该图片不含Alpha通道!");
    }
  } else if (tab == 1) {
    if (shown)
      m_img->set_message_text("");
    else if (!m_tex_file)
      m_img->set_message_text("该图片未加载至显存!");
    else
      m_img->set_message_text(m_channel_mode == 0 ? failure_text("图片加载失败!", file_error(m_file))
                                                  : "该图片不含Alpha通道!");
  }
}

void CDlgImgViewer::RefreshControls(int full) {
  if (full == -1) {
    const QString caption = m_file.empty() ? QStringLiteral("Image Viewer")
                                           : platform::ui::plain_title(QStringLiteral("Image Viewer - ") +
                                                                       QString::fromStdString(m_file));
    // The title is set only when it differs, which spares the window a needless change.
    if (windowTitle() != caption) setWindowTitle(caption);
    m_file_page->refresh(m_file, m_picture);
  }
  m_rgb->SetCheck(m_channel_mode == 0, 1);
  m_alpha->SetCheck(m_channel_mode == 1, 1);
  m_blend->SetCheck(m_channel_mode == 2, 1);
  // Unpacks the bytes from the lowest up as red, green and blue and scales them to 0..1:
  // 0x80808080 gives 128 / 255, about 0.502, for each. The opacity is fixed at 1.
  m_color->set_color(float(g_background & 0xFF) / 255.0f, float((g_background >> 8) & 0xFF) / 255.0f,
                     float((g_background >> 16) & 0xFF) / 255.0f, 1.0f);
  set_window_text(m_scale, scale_text(m_img->get_zoom()).c_str());
  // Exactly one of the two edit buttons is enabled: animated textures go to their own editor,
  // other types to the external ones.
  const bool atx = imgfun::get_img_file_type(m_file) == IMG_FILE_ATX;
  m_edit_atx->setEnabled(atx);
  m_edit->setEnabled(!atx);
}

// A click on the button of the current mode reloads nothing, but the refresh at the end is still
// needed: the buttons are checkable, so the click has just released it, and RefreshControls
// presses it again.
void CDlgImgViewer::SetChannelMode(int mode) {
  if (m_channel_mode != mode) {
    m_channel_mode = mode;
    ReloadPicture();
    m_img->update();
  }
  SetMessageText();
  RefreshControls(0);
}

void CDlgImgViewer::SetBackgroundColor(std::uint32_t color) {
  g_background = color;
  m_img->set_bg_color(color);
  // The blended picture has the background colour mixed in while it is decoded, so only that mode
  // needs a new load; in the others the control's own background is enough.
  if (m_channel_mode == 2) ReloadPicture();
  RefreshControls(0);
  m_img->update();
}

void CDlgImgViewer::OnEditImage() {
  PopImageEditorMenu(m_edit, m_file);
  // The button is checkable and stays pressed after the click, so it is released once the menu
  // call returns.
  m_edit->SetCheck(0, 1);
}

void CDlgImgViewer::OnEditAtx() {
  RunAnimTexEditor(m_file);
  m_edit_atx->SetCheck(0, 1);
}

// The position is handed over before the base class closes the dialog, while its geometry is still
// that of the open window.
void CDlgImgViewer::done(int r) {
  g_viewer_pos.on_close_dlg(this);
  QDialog::done(r);
}

void CDlgImgViewer::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayoutControls();
}

// Wheel events that reach the dialog are passed on to the picture, so the pointer need not be over
// it to zoom.
void CDlgImgViewer::wheelEvent(QWheelEvent* e) {
  m_img->OnMouseWheel(e->angleDelta().y());
  e->accept();
}

// Stretches the tab to the dialog's height, flows the control row beside it and gives the picture
// what is left. For a 760 x 520 dialog with a 220 wide tab, the row starts at x = 4 + 220 + 8 =
// 232 and ends at 756; if it fits in one line the picture begins at y = 4 + 28 + 6 = 38 and is 524
// x 478.
void CDlgImgViewer::LayoutControls() {
  // A resize can arrive before the constructor has created the picture control, and the tab and
  // row may not be used until then.
  if (!m_img) return;
  const QRect r = rect().adjusted(4, 4, -4, -4);
  const int bottom = r.top() + r.height();
  QRect tab = m_tab->geometry();
  // `bottom` is one past the last row of pixels, while QRect counts its bottom edge as inside,
  // hence the -1.
  tab.setBottom(bottom - 1);
  m_tab->setGeometry(tab);
  const int img_left = tab.left() + tab.width() + 8;
  // The control row above the picture, in lines as wide as the room beside
  // the tab.
  const int right = r.left() + r.width();
  int x = img_left, y = r.top();
  for (const auto& item : m_row) {
    // The first test keeps an item at the start of a line where it is even if it is too wide, so
    // no empty line is produced. Items wrap whole, which keeps a label beside the control it
    // names.
    if (x > img_left && x + ItemWidth(item) > right) {
      x = img_left;
      y += kButtonH + 6;
    }
    for (QWidget* w : item) {
      w->move(x, y);
      x += w->width() + 4;
    }
  }
  const int img_top = y + kButtonH + 6;
  m_img->setGeometry(img_left, img_top, right - img_left, std::max(0, bottom - img_top));
  m_img->update();
}

int CDlgImgViewer::ItemWidth(const std::vector<QWidget*>& item) {
  int w = -4;
  for (const QWidget* c : item) w += c->width() + 4;
  return w;
}

void PopImageViewer(const std::string& file, int start_tab) {
  // Has to be set before the dialog is constructed, because the constructor picks its tab and
  // first load from this global.
  if (start_tab != -1) g_img_viewer_tab = start_tab;
  CDlgImgViewer dlg(file, QApplication::activeWindow());
  g_img_viewer = &dlg;
  dlg.exec();
  g_img_viewer = nullptr;
}

void RefreshImageViewer(CDlgImgViewer* viewer) {
  if (!viewer) return;
  viewer->ReloadPicture();
  viewer->get_image_control()->update();
  viewer->SetMessageText();
  viewer->RefreshControls(0);
}
