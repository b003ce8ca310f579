/*
 * Lists the enabled texture files with their disk and memory figures and offers commands on them.
 * FillList collects and sorts paths from the texture manager and hands them to the list; FillRow
 * then takes each path back from the list and looks the texture up again, so rows hold no texture
 * pointers. Commands that can change textures refill the affected rows and then call ShowTotals.
 * The constructor places the upper rows by font height, and LayoutControls stretches the list over
 * the rest.
 */
#include "editor/panels/texture/texfileman.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>
#include <cstdio>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/image/imgfun.h"
#include "core/wnd/wnd.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/panels/image/listmode.h"
#include "editor/panels/texture/devtexstrategy.h"
#include "editor/panels/texture/texfilelist.h"
#include "editor/panels/texture/texmemory.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/texture/texturemenu.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/iconfun.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/plaintext.h"
#include "render/core/core.h"
#include "render/texture/texfile.h"
#include "render/texture/texman.h"
#include "render/texture/texstrategy.h"

namespace {

template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

// Looked up afresh on each use and null without a world or core, so callers test the result.
CTexFileMan* tex_man() {
  return g_world && g_world->get_core() ? g_world->get_core()->tex_man : nullptr;
}

// The list's top when both rows above have their minimum heights; the constructor moves the list
// down from here when the font needs more.
constexpr int kListTop = 84;

}  // namespace

CDlgTexFileMan::CDlgTexFileMan(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_286"));
  setWindowTitle(QStringLiteral("显存贴图管理器"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  resize(760, 520);

  // Auto-default is off for these buttons so that Enter does not press one of them; keyPressEvent
  // gives that key its own meaning.
  auto button = [this](int id, const char* text) {
    auto* b = named(new CButtonST(QString::fromUtf8(text), this), id);
    b->setAutoDefault(false);
    return b;
  };
  m_strategy = button(3199, "调整整体贴图加载格式");
  m_view = button(3200, "查看图片");
  m_search = button(3201, "搜索所有使用了所选贴图的模型");
  m_mode = button(3232, "列表方式");
  m_mode->setCheckable(true);
  // The rows stand 26 (buttons) and 20 (texts) pixels high, more where the
  // font's line needs it; each row starts below the one above.
  const int button_h = std::max(26, platform::ui::height_for_text(m_view));
  int x = 4;
  for (CButtonST* b : {m_strategy, m_view, m_search}) {
    const int w = b->sizeHint().width() + 24;
    b->setGeometry(x, 4, w, button_h);
    // Each button starts 4 pixels after the previous one, whose width depends on its caption; x
    // ends where the mode button goes.
    x += w + 4;
  }
  m_mode->setGeometry(x, 4, 32, button_h);

  const int texts_top = 4 + button_h + 6;
  int text_h = 20;
  // Besides making a label, this raises text_h to the tallest label so far. The final height is
  // known only after the last one, so the labels are collected and resized together afterwards.
  auto label = [this, texts_top, &text_h](const char* text, int x_pos, int w) {
    auto* l = platform::ui::plain_label(QString::fromUtf8(text), this);
    text_h = std::max(text_h, platform::ui::height_for_text(l));
    l->setGeometry(x_pos, texts_top, w, 20);
    return l;
  };
  std::vector<QLabel*> texts = {label("贴图总数:", 4, 64)};
  texts.push_back(m_count = named(label("000个", 70, 60), 3207));
  texts.push_back(label("总显存消耗:", 136, 84));
  texts.push_back(m_used = named(label("000.000 M", 222, 96), 3205));
  texts.push_back(label("可用显存总量:", 324, 96));
  texts.push_back(m_available = named(label("000.000 M", 422, 96), 3206));
  for (QLabel* l : texts) l->resize(l->width(), text_h);
  const int bars_top = texts_top + text_h + 4;
  m_full_bar = named(new CColorBtn(this), 1005);
  m_full_bar->setGeometry(4, bars_top, 400, 14);
  m_full_bar->set_color(0.55f, 0.75f, 0.55f);
  m_used_bar = named(new CColorBtn(this), 3233);
  // Shares the full bar's origin and starts with no width; ShowTotals sets the width from the
  // memory figures.
  m_used_bar->setGeometry(4, bars_top, 0, 14);
  m_used_bar->set_color(0.85f, 0.3f, 0.25f);
  m_used_bar->raise();  // over the full bar
  m_list = named(new CTexFileListCtrl(this), 1046);
  // 74 is the lower edge of the bars at minimum row heights. With a 26 pixel button row and 20
  // pixel texts, texts_top is 36, bars_top is 60 and the list starts at 60 + 14 + 84 - 74 = 84; a
  // text row 5 pixels higher moves it to 89.
  m_list->setGeometry(4, bars_top + 14 + kListTop - 74, 400, 300);

  // Start.
  setWindowIcon(iconfun::load_icon(&theApp, 128));
  // The list must already exist and stand at its final top left corner, because only its width and
  // height are worked out here.
  LayoutControls();
  m_mode->init_with_icon(219, 1);
  {
    // Lives only to the end of this block, which covers the slow part: reading the file details of
    // every row.
    CMyWaitCursor wait;
    m_list->init_once(g_world ? g_world->get_device() : nullptr, 80, 80, 16, 30);
    m_list->set_property(1, 1, 0, 1);
    m_strategy->init_with_icon(282, 0);
    FillList();
    ShowTotals();
    m_list->set_mode(0);
  }

  connect(m_strategy, &QAbstractButton::clicked, this, &CDlgTexFileMan::OnStrategy);
  connect(m_view, &QAbstractButton::clicked, this, &CDlgTexFileMan::OnView);
  connect(m_search, &QAbstractButton::clicked, this, &CDlgTexFileMan::OnSearch);
  connect(m_mode, &QAbstractButton::clicked, this, &CDlgTexFileMan::OnViewModeMenu);
  // The item index is dropped; OnView works on the first selected item.
  connect(m_list, &CImageListCtrl::item_double_clicked, this, [this](int) { OnView(); });
  connect(m_list, &CImageListCtrl::item_right_clicked, this, &CDlgTexFileMan::OnListRightClick);
  platform::ui::fit_texts(this);
}

void CDlgTexFileMan::FillList() {
  std::vector<std::string> names;
  if (CTexFileMan* man = tex_man()) {
    std::list<CTexFile*> files;
    // The same filter as the count in ShowTotals, so the number shown matches the files collected
    // here.
    man->get_tex_files(files, tff_enabled, 0);
    for (CTexFile* f : files) names.push_back(f->get_abs_tex_filename());
  }
  // The list shows files by name, A to Z without regard to letter case; the
  // whole path only settles files of the same name in different folders.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const auto key = [](const std::string& path) { return QString::fromStdString(filefun::get_pure_filename(path, 1)); };
    if (const int c = key(a).compare(key(b), Qt::CaseInsensitive)) return c < 0;
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  m_list->init_with_files(names);
  FillAllRows();
}

void CDlgTexFileMan::FillAllRows() {
  for (int i = 0; i < m_list->get_item_count(); ++i) FillRow(i);
  m_list->fit_columns();
}

// Columns 1 and 2 come from the file on disk, columns 3 to 6 from the texture in memory, so the
// two sizes can differ for one file. Widths are not updated here; the caller follows with
// fit_columns.
void CDlgTexFileMan::FillRow(int index) {
  const std::string file = m_list->get_filename(index);
  file_status st;
  m_list->set_cell(index, 1, filefun::get_file_status(file, st) ? TexMemText(st.size) : "Unknow");
  CTexFileMan* man = tex_man();
  const CTexFile* tex = man ? man->find_tex_file_from_absolute_filename(file) : nullptr;
  // Without a texture for this path only the disk size is written, and the remaining cells are
  // left as they were.
  if (!tex) return;
  char buf[64];
  platform::imageio::ImageInfo info;
  if (imgfun::get_d3d_supported_img_file_info(file, info)) {
    std::snprintf(buf, sizeof buf, "%dx%d", info.width, info.height);
    m_list->set_cell(index, 2, buf);
  } else {
    m_list->set_cell(index, 2, "Unknow");
  }
  const gfx::SurfaceDesc& d = tex->get_sur_desc();
  // The casts give the values the type that %d expects.
  std::snprintf(buf, sizeof buf, "%dx%d", int(d.width), int(d.height));
  m_list->set_cell(index, 3, buf);
  m_list->set_cell(index, 4, CTexStrategy::get_fmt_name(d.format));
  m_list->set_cell(index, 5, std::to_string(tex->get_mipcount()));
  m_list->set_cell(index, 6, TexMemText(tex->get_size_in_byte()));
}

// Takes the bar's position and height from controls already laid out, so it must run after the
// constructor has placed both bars. Without a manager the used total and the count are 0.
void CDlgTexFileMan::ShowTotals() {
  const std::int64_t available = get_total_video_mem_in_bytes();
  m_available->setText(QString::fromStdString(TexMemText(available)));
  CTexFileMan* man = tex_man();
  // Every file counts in the used total, enabled or not; the count holds the listed ones.
  const std::int64_t used = man ? man->get_total_mem_of_tex_files(tff_all, 0) : 0;
  m_used->setText(QString::fromStdString(TexMemText(used)));
  const QRect full = m_full_bar->geometry();
  m_used_bar->setGeometry(m_used_bar->x(), m_used_bar->y(), UsedMemBarWidth(full.width(), used, available),
                          full.height());
  std::list<CTexFile*> files;
  if (man) man->get_tex_files(files, tff_enabled, 0);
  m_count->setText(QString::number(files.size()));
}

// Refills the cells in place without rebuilding the list, so items keep their order.
void CDlgTexFileMan::OnStrategy() {
  CDlgDevTexStrategy dlg(this);
  dlg.exec();
  // Whatever was chosen: the textures may have been rebuilt.
  FillAllRows();
  ShowTotals();
  if (g_world) g_world->update_all_views();
}

void CDlgTexFileMan::OnView() {
  // The index is taken before the viewer opens and used again for the refill after it returns.
  // Without a selection nothing opens.
  const int index = m_list->get_first_sel_index();
  if (index < 0) return;
  PopImageViewer(m_list->get_filename(index), -1);
  // The viewer's format page may have changed the texture.
  FillRow(index);
  // Measures this row alone, which avoids going through the whole list but does not narrow a
  // column.
  m_list->fit_columns(index);
  ShowTotals();
}

void CDlgTexFileMan::OnSearch() {
  // A set, so that a texture reached from several selected rows is passed once; rows whose file
  // the manager does not find are left out.
  std::set<CTexFile*> files;
  if (CTexFileMan* man = tex_man())
    for (int i : m_list->get_selected_indices())
      if (CTexFile* f = man->find_tex_file_from_absolute_filename(m_list->get_filename(i))) files.insert(f);
  SelectModelsUsingTexture(g_world, files);
}

void CDlgTexFileMan::OnViewModeMenu() { PopImgListModeMenu(m_list, m_mode); }

void CDlgTexFileMan::OnListRightClick(int, QPoint) {
  if (m_list->get_first_sel_index() < 0) return;
  // The menus are registered before pop_menu asks for one by id. The command it returns leads to
  // the same handlers as the buttons.
  register_popup_menus();
  const int cmd = menufun::pop_menu(QCoreApplication::instance(), IDR_POPUP_MENUS, POPUP_TEXTURE_MAN, m_list, 0, {}, {});
  if (cmd == ID_TEXMAN_VIEW) OnView();
  if (cmd == ID_TEXMAN_SEARCH) OnSearch();
}

void CDlgTexFileMan::done(int r) {
  m_list->stop_thread();
  QDialog::done(r);
}

void CDlgTexFileMan::keyPressEvent(QKeyEvent* e) {
  // No OK button: Enter closes as OK, Escape as Cancel.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void CDlgTexFileMan::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayoutControls();
}

void CDlgTexFileMan::LayoutControls() {
  // A resize can arrive before the constructor has made the list; there is nothing to lay out
  // then.
  if (!m_list) return;
  const QRect client = rect();
  const QPoint tl = m_list->geometry().topLeft();
  // QRect::right() is the width minus 1: in a 760 pixel wide dialog the list at x 4 gets 759 - 4 -
  // 4 = 751 pixels. The lower bound of 0 keeps a very small window from giving a negative size.
  m_list->setGeometry(tl.x(), tl.y(), std::max(0, client.right() - 4 - tl.x()), std::max(0, client.bottom() - 4 - tl.y()));
}
