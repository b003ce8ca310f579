// Lists of pictures and of library entries whose names are as long as
// users and files make them (Latin with and without spaces, Chinese): the
// picture browser's thumbnails and report rows and its folder tree, the
// texture manager, the material library, the sky box, sun and interface
// style libraries. Each is opened as a user opens it (menus, buttons and
// tabs clicked with the pointer on the X server). In each, every name is
// whole or shortened with "…" with the whole name at hand, every thumbnail
// stands in view in its cell (its pixels), no window is wider than the
// screen, the tree's folder names can be read, and the browser's buttons
// stay inside it wherever its splitter is dragged; the texture manager's
// details show every title and number of theirs whole. The table runs at the
// usual font and again at 168 DPI on a 1280 x 1024 screen (a second entry
// of ctest).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/texture/texfilelist.h"
#include "editor/panels/texture/texfileman.h"
#include "editor/panels/uidesign/uilib.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/dragbar.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/shelltree.h"
#include "platform/imageio/imageio.h"
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "testsupport/drawntext.h"
#include "testsupport/namefit.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- names

struct Name {
  const char* kind;
  std::string text;
  std::uint32_t rgb;  // the colour of its picture
};

std::string repeated(const std::string& part, std::size_t chars) {
  QString out;
  const QString p = QString::fromStdString(part);
  while (out.size() < qsizetype(chars)) out += p;
  return out.left(qsizetype(chars)).toStdString();
}

// A file name holds at most 255 bytes: a Chinese name of 80 characters
// (240 bytes) leaves room for what the libraries put after it.
const std::vector<Name>& names() {
  static const std::vector<Name> all = {
      {"Latin with spaces",
       repeated("Picture name with spaces number one two three four five six seven eight nine ten ", 150), 0xD02020},
      {"Latin without spaces", repeated("Texture_Marble_Floor_Polished_", 190), 0x20A040},
      {"Chinese", repeated("大理石地面抛光贴图第二层", 80), 0x2040D0},
  };
  return all;
}

// A picture of one colour, w x h.
std::string picture_bytes(int w, int h, std::uint32_t rgb) {
  std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), 0xFF000000u | rgb);
  const auto b = platform::imageio::encode_bmp24(px.data(), w, h, std::size_t(w), true);
  return std::string(b.begin(), b.end());
}

// ---------------------------------------------------------------- the pointer

// A menu entry's caption as read: without its key marks ("(&B)", "&"),
// its shortcut's text and what follows.
QString caption_read(QString text) {
  text = text.section(QLatin1Char('\t'), 0, 0);
  text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
  return text.remove(QLatin1Char('&'));
}

// A click of the pointer on the X server at a point of the widget.
bool click_at(QWidget* w, QPoint at) {
  const QPoint p = w->mapTo(w->window(), at);
  return lftest::move_pointer(w->window()->winId(), p.x(), p.y()) && lftest::click_pointer(1);
}

// The entry of the pop-up menu that shows next, clicked with the pointer
// once it shows (from a timer: the menu may run its own event loop).
void click_popup_entry(const QString& text) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<QElapsedTimer>();
  waited->start();
  QObject::connect(timer, &QTimer::timeout, [timer, text, waited]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* entry = nullptr;
    if (menu && menu->isVisible())
      for (QAction* a : menu->actions())
        if (caption_read(a->text()) == text) entry = a;
    if (!entry && !waited->hasExpired(lftest::kStateWaitMs)) return;
    timer->stop();
    timer->deleteLater();
    if (!entry) {
      ADD_FAILURE() << "no menu showed \"" << text.toStdString() << "\"";
      return;
    }
    EXPECT_TRUE(click_at(menu, menu->actionGeometry(entry).center()));
  });
  timer->start(10);
}

// A menu of the main window's menu bar opened and an entry of it chosen,
// with the pointer.
void choose_from_menu_bar(const QString& menu, const QString& entry) {
  QMenuBar* bar = g_mainframe->menuBar();
  QAction* title = nullptr;
  for (QAction* a : bar->actions())
    if (caption_read(a->text()) == menu) title = a;
  ASSERT_NE(title, nullptr) << menu.toStdString();
  click_popup_entry(entry);
  ASSERT_TRUE(click_at(bar, bar->actionGeometry(title).center()));
}

// Runs fn on the modal dialog of type D that the action opens; false when
// it never showed.
template <class D>
bool in_modal(const std::function<void()>& open, const std::function<void(D*)>& fn) {
  bool done = false;
  lftest::when_modal<D>([&](D* d) {
    fn(d);
    d->reject();
    done = true;
  });
  open();
  return lftest::wait_until([&]() { return done; });
}

// ---------------------------------------------------------------- checks

// The item of the list that shows the name; -1 when none.
int item_of(const CImageListCtrl* list, const std::string& name) {
  for (int i = 0; i < list->get_item_count(); ++i)
    if (list->get_item_text(i) == name) return i;
  return -1;
}

bool settled(const CImageListCtrl* list) {
  for (int i = 0; i < list->get_item_count(); ++i)
    if (list->get_thumb_state(i) == CImageListCtrl::THUMB_WAITING) return false;
  return true;
}

// How many pixels of the picture, inside the rectangle, are of the colour.
int pixels_of(const QImage& img, const QRect& r, std::uint32_t rgb) {
  int n = 0;
  const QColor want(QRgb(0xFF000000u | rgb));
  for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) <= 12 && std::abs(c.green() - want.green()) <= 12 &&
          std::abs(c.blue() - want.blue()) <= 12)
        ++n;
    }
  return n;
}

// A name shown in a list whose tool tips name the item's file: whole or
// shortened with "…", the whole name in the tip's path.
::testing::AssertionResult shows_name_in_path_tip(QAbstractItemView* view, const QModelIndex& index,
                                                 const std::string& name) {
  const QRect cell = view->visualRect(index) & view->viewport()->rect();
  if (cell.isEmpty()) return ::testing::AssertionFailure() << "the item is out of the view";
  QString drawn;
  for (const lftest::DrawnRun& r : lftest::drawn_runs(view->viewport()))
    if (QRectF(cell).contains(r.box.center())) drawn += r.text;
  drawn = drawn.trimmed();
  if (!lftest::is_name_or_shortened(drawn, QString::fromStdString(name)))
    return ::testing::AssertionFailure() << "the item shows \"" << drawn.toStdString() << "\"";
  const QString tip = lftest::tip_text(index.data(Qt::ToolTipRole).toString());
  if (!tip.contains(QString::fromStdString(name)))
    return ::testing::AssertionFailure() << "its tool tip \"" << tip.toStdString() << "\" lacks the whole name";
  return ::testing::AssertionSuccess();
}

enum class Tip { name, path };

// The thumbnails of the names: each cell within the view across, its
// picture drawn in it (most of the picture's pixels, as fitted into the
// thumbnail), its name whole or shortened with the whole name at hand. The
// items show the names followed by `ext`.
void check_thumbnails(CImageListCtrl* list, Tip tip, QSize picture, const std::string& ext) {
  ASSERT_TRUE(lftest::wait_until([list]() { return settled(list); }));
  ASSERT_EQ(list->get_mode(), 0);
  QAbstractItemView* view = list->current_view();
  const QSize thumb(list->get_thumb_width(), list->get_thumb_height());
  const QSize shown = picture.scaled(thumb.boundedTo(picture), Qt::KeepAspectRatio);
  bool hovered = false;
  for (const Name& n : names()) {
    SCOPED_TRACE(n.kind);
    const std::string name = n.text + ext;
    const int i = item_of(list, name);
    ASSERT_GE(i, 0) << "not listed";
    const QModelIndex index = view->model()->index(i, 0);
    view->scrollTo(index);
    lftest::wait_until([&]() { return view->viewport()->rect().contains(view->visualRect(index)); });
    const QRect cell = view->visualRect(index);
    EXPECT_TRUE(view->viewport()->rect().contains(cell))
        << "cell " << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height() << " in a view "
        << view->viewport()->width() << "x" << view->viewport()->height();
    const QImage drawn = view->viewport()->grab().toImage();
    EXPECT_GE(pixels_of(drawn, cell, n.rgb), shown.width() * shown.height() * 8 / 10)
        << "the picture is not in its cell";
    if (tip == Tip::name)
      EXPECT_TRUE(lftest::shows_name(view, index, QString::fromStdString(name)));
    else
      EXPECT_TRUE(shows_name_in_path_tip(view, index, name));
    // The pointer on the first name shows its tip, within the screen.
    if (!hovered) {
      hovered = true;
      const lftest::ShownTip t = lftest::hover_tip(view->viewport(), cell.center());
      EXPECT_TRUE(t.text.contains(QString::fromStdString(name))) << t.text.toStdString();
      EXPECT_TRUE(lftest::tip_fits_screen(t));
    }
  }
}

// The report rows of the names: a small icon showing the picture, the name
// whole or shortened with its tip, and the other columns in view.
void check_report(CImageListCtrl* list, int columns_in_view, const std::string& ext) {
  ASSERT_EQ(list->get_mode(), 1);
  auto* view = qobject_cast<QTreeView*>(list->current_view());
  ASSERT_NE(view, nullptr);
  const int line = view->fontMetrics().height();
  for (const Name& n : names()) {
    SCOPED_TRACE(n.kind);
    const std::string name = n.text + ext;
    const int i = item_of(list, name);
    ASSERT_GE(i, 0) << "not listed";
    const QModelIndex index = view->model()->index(i, 0);
    view->scrollTo(index);
    const QRect row = view->visualRect(index);
    EXPECT_LE(row.height(), 2 * line) << "a row as tall as its picture";
    // The icon: the picture's colour beside the name, and nowhere past
    // an icon's width into the name.
    const QImage drawn = view->viewport()->grab().toImage();
    const QRect icon(row.left(), row.top(), view->iconSize().width() + 8, row.height());
    EXPECT_GE(pixels_of(drawn, icon, n.rgb), view->iconSize().height() / 3) << "no icon";
    EXPECT_EQ(pixels_of(drawn, QRect(icon.right() + 1, row.top(), row.width(), row.height()), n.rgb), 0);
    EXPECT_TRUE(lftest::shows_name(view, index, QString::fromStdString(name)));
  }
  for (int c = 1; c < columns_in_view; ++c) {
    const int right = view->header()->sectionViewportPosition(c) + view->header()->sectionSize(c);
    EXPECT_LE(right, view->viewport()->width()) << "column " << c << " out of view";
    EXPECT_GT(view->header()->sectionSize(c), 0);
  }
}

// Switches the list of a dialog to report rows and back with its mode
// button and menu, as a user does; runs check between.
void in_report_mode(CImageListCtrl* list, QAbstractButton* mode, const std::function<void()>& check) {
  click_popup_entry(QStringLiteral("详细资料"));
  ASSERT_TRUE(click_at(mode, mode->rect().center()));
  ASSERT_TRUE(lftest::wait_until([list]() { return list->get_mode() == 1; }));
  check();
  click_popup_entry(QStringLiteral("列表"));
  ASSERT_TRUE(click_at(mode, mode->rect().center()));
  ASSERT_TRUE(lftest::wait_until([list]() { return list->get_mode() == 0; }));
}

// Every folder the tree shows in its view can be read: the tree draws its
// name whole (never shortened) and scrolls far enough across to show it.
void check_tree(CShellTree* tree) {
  QApplication::processEvents();
  const QRect seen = tree->viewport()->rect();
  const std::vector<lftest::DrawnRun> runs = lftest::drawn_runs(tree->viewport());
  const QScrollBar* across = tree->horizontalScrollBar();
  int rows = 0;
  for (QModelIndex i = tree->indexAt(QPoint(1, 1)); i.isValid(); i = tree->indexBelow(i)) {
    const QRect row = tree->visualRect(i);
    if (row.top() > seen.bottom()) break;
    ++rows;
    const QString name = i.data().toString();
    QString drawn;
    double right = 0;
    for (const lftest::DrawnRun& r : runs)
      if (r.box.center().y() >= row.top() && r.box.center().y() <= row.bottom()) {
        drawn += r.text;
        right = std::max(right, r.ink.right());
      }
    EXPECT_EQ(drawn.toStdString(), name.toStdString()) << "the tree draws a folder's name cut";
    // Where the name ends once the tree is scrolled as far across as it goes.
    const double end = right - (across->maximum() - across->value());
    EXPECT_LE(end, seen.right() + 1.5) << name.toStdString() << ": the tree cannot scroll to its end";
  }
  EXPECT_GT(rows, 0);
}

// The browser's buttons stand inside it, above its list.
void check_buttons(CDlgImgBrower* dlg) {
  const QRect list = dlg->get_list()->geometry();
  for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || !b->objectName().startsWith(QStringLiteral("ctl_"))) continue;
    SCOPED_TRACE(b->text().toStdString());
    EXPECT_TRUE(dlg->rect().contains(b->geometry()))
        << "at " << b->x() << "," << b->y() << " in a dialog " << dlg->width() << "x" << dlg->height();
    EXPECT_FALSE(b->geometry().intersects(list)) << "over the list";
  }
}

// Drags the browser's splitter with the pointer to x of the dialog.
void drag_splitter(CDlgImgBrower* dlg, int x) {
  CDragBar* bar = dlg->get_drag_bar();
  const QPoint from = bar->mapTo(dlg, bar->rect().center());
  const int was = bar->x();
  ASSERT_TRUE(lftest::move_pointer(dlg->winId(), from.x(), from.y()));
  ASSERT_TRUE(lftest::press_pointer(1));
  for (int step = 1; step <= 4; ++step)
    ASSERT_TRUE(lftest::move_pointer(dlg->winId(), from.x() + (x - from.x()) * step / 4, from.y()));
  ASSERT_TRUE(lftest::release_pointer(1));
  ASSERT_TRUE(lftest::wait_until([&]() { return !bar->is_dragging() && bar->x() != was; }));
}

// ---------------------------------------------------------------- the test

class PictureListsTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The installation in the test's folder: its data copied (the
    // libraries below it are the test's), its programs linked.
    const fs::path inst = dir.path() / "inst";
    const fs::path bin = filefun::get_module_path();
    fs::create_directories(inst);
    for (const fs::directory_entry& e : fs::directory_iterator(bin)) {
      if (e.is_directory())
        fs::copy(e.path(), inst / e.path().filename(), fs::copy_options::recursive);
      else
        fs::create_symlink(e.path(), inst / e.path().filename());
    }
    old_install_ = appinfo::set_install_path(inst.string() + "/");

    // The pictures, three folders deep, each folder named as long.
    folder_ = dir.path();
    for (const Name& n : names()) folder_ /= n.text;
    for (const Name& n : names())
      dir.write((folder_ / (n.text + ".bmp")).lexically_relative(dir.path()).string(), picture_bytes(64, 48, n.rgb));

    // A scene whose models wear them: the texture manager lists them.
    const std::string scene = (dir.path() / "names.lfd").string();
    {
      CBaseWorld w;
      int i = 0;
      for (const Name& n : names()) {
        auto m = IModel::create_empty(&w, ("Box" + std::to_string(i)).c_str());
        m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(5.0f, 5.0f, 5.0f), nullptr));
        ITexture* t = m->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
        t->enable_texture(1);
        t->create_tex_file((folder_ / (n.text + ".bmp")).c_str(), nullptr, CTexFileCreateOpt(), 0);
        m->set_wts(MAT::get_pan_matrix(20.0f * float(i++), 5.0f, 0.0f));
        w.model_scene.models.push_back(m);
      }
      ASSERT_EQ(w.save_project(scene, nullptr), 1);
    }

    // Entries of every library under the names, each with its preview.
    for (const Name& n : names()) {
      const std::string preview = picture_bytes(kPreview, kPreview, n.rgb);
      for (const char* lib : {"SysDataE/skybox/", "SysDataE/sun/", "SysDataE/uidesign/"}) {
        const std::string ext = std::string(lib) == "SysDataE/skybox/" ? ".skybox"
                                : std::string(lib) == "SysDataE/sun/"  ? ".sun"
                                                                        : ".ui";
        dir.write("inst/" + std::string(lib) + n.text + ext, "entry");
        dir.write("inst/" + std::string(lib) + n.text + "_textures/preview.jpg", preview);
      }
      dir.write("inst/Userdata/matlib/" + n.text + ".material", "entry");
      dir.write("inst/Userdata/matlib/" + n.text + ".jpg", preview);
    }

    ASSERT_TRUE(start({scene}));
    hide_splash();
    frame = g_mainframe;
  }
  void TearDown() override {
    CDlgImgBrower::set_last_folder("");
    EditorTest::TearDown();
    appinfo::set_install_path(old_install_);
  }

  // Shows the command panel's mode page of the key with a click on its
  // button of the function strip.
  CChildDlg* show_mode(int key) {
    CButtonST* button = frame->GetMainBar()->GetFuncStrip()->GetButton(key);
    EXPECT_TRUE(click_at(button, button->rect().center()));
    CChildDlg* page = nullptr;
    lftest::wait_until([&]() {
      for (const PanelPage& p : g_panel_pages)
        if (p.upper_id == key && p.upper->isVisible()) page = p.upper;
      return page != nullptr;
    });
    return page;
  }

  static constexpr int kPreview = 76;
  CMainFrame* frame = nullptr;
  fs::path folder_;

 private:
  std::string old_install_;
};

TEST_F(PictureListsTest, PictureBrowserShowsEveryNameAndPictureAtAnySplit) {
  CDlgImgBrower::set_last_folder(folder_.string() + "/");
  ASSERT_TRUE(in_modal<CDlgImgBrower>(
      [] { choose_from_menu_bar(QStringLiteral("贴图"), QStringLiteral("图片浏览器")); },
      [&](CDlgImgBrower* dlg) {
        ASSERT_TRUE(lftest::wait_for_server_size(dlg));
        EXPECT_TRUE(lftest::fits_screen_width(dlg));
        ASSERT_EQ(dlg->get_list()->get_cur_path(), folder_.string() + "/");
        {
          SCOPED_TRACE("thumbnails");
          check_thumbnails(dlg->get_list(), Tip::name, QSize(64, 48), ".bmp");
        }
        {
          SCOPED_TRACE("report rows");
          in_report_mode(dlg->get_list(), dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_3231")),
                         [&] { check_report(dlg->get_list(), 3, ".bmp"); });
        }
        // The splitter dragged as far as it goes to either side and back.
        const struct {
          const char* where;
          double at;  // share of the dialog's width
        } splits[] = {{"right", 0.97}, {"left", 0.03}, {"middle", 0.5}};
        for (const auto& s : splits) {
          SCOPED_TRACE(std::string("splitter dragged ") + s.where);
          drag_splitter(dlg, int(dlg->width() * s.at));
          check_buttons(dlg);
          check_tree(dlg->get_tree());
          EXPECT_TRUE(lftest::fits_screen_width(dlg));
        }
        // The chosen folder's name, longer than the tree is wide, is the
        // tool tip of its row.
        CShellTree* tree = dlg->get_tree();
        const QRect row = tree->visualRect(tree->currentIndex()) & tree->viewport()->rect();
        ASSERT_FALSE(row.isEmpty());
        const lftest::ShownTip tip = lftest::hover_tip(tree->viewport(), row.center());
        EXPECT_EQ(tip.text.toStdString(), names().back().text);
        EXPECT_TRUE(lftest::tip_fits_screen(tip));
      }));
}

TEST_F(PictureListsTest, TextureManagerShowsEveryNameAndPicture) {
  ASSERT_TRUE(in_modal<CDlgTexFileMan>(
      [] { choose_from_menu_bar(QStringLiteral("贴图"), QStringLiteral("贴图管理器")); },
      [&](CDlgTexFileMan* dlg) {
        ASSERT_TRUE(lftest::wait_for_server_size(dlg));
        EXPECT_TRUE(lftest::fits_screen_width(dlg));
        {
          SCOPED_TRACE("thumbnails");
          check_thumbnails(dlg->GetList(), Tip::name, QSize(64, 48), ".bmp");
        }
        SCOPED_TRACE("report rows");
        in_report_mode(dlg->GetList(), dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_3232")),
                       [&] { check_report(dlg->GetList(), 1, ".bmp"); });
      }));
}

// The title of the header's section, drawn whole within the section.
::testing::AssertionResult shows_title(QHeaderView* header, int section) {
  const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
  const int left = header->sectionViewportPosition(section);
  const QRectF room(left, 0, header->sectionSize(section), header->height());
  QString drawn;
  for (const lftest::DrawnRun& r : lftest::drawn_runs(header->viewport())) {
    if (!room.contains(r.box.center())) continue;
    drawn += r.text;
    if (r.ink.left() < room.left() - 0.5 || r.ink.right() > room.right() + 0.5)
      return ::testing::AssertionFailure() << "\"" << r.text.toStdString() << "\" reaches past its section";
  }
  if (drawn.trimmed() != title)
    return ::testing::AssertionFailure() << "the section shows \"" << drawn.toStdString() << "\", not \""
                                         << title.toStdString() << "\"";
  return ::testing::AssertionSuccess();
}

// 详细资料 of the texture manager widened to 1270 pixels: every title and
// every number of the columns after the name is drawn whole in view.
TEST_F(PictureListsTest, TextureManagerDetailsShowEveryColumnWhole) {
  ASSERT_TRUE(in_modal<CDlgTexFileMan>(
      [] { choose_from_menu_bar(QStringLiteral("贴图"), QStringLiteral("贴图管理器")); },
      [&](CDlgTexFileMan* dlg) {
        ASSERT_TRUE(lftest::wait_for_server_size(dlg));
        ASSERT_TRUE(lftest::resize_window(dlg->winId(), 1270, dlg->height()));
        ASSERT_TRUE(lftest::wait_until([dlg]() { return dlg->width() == 1270; })) << dlg->width();
        CTexFileListCtrl* list = dlg->GetList();
        in_report_mode(list, dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_3232")), [&] {
          auto* view = qobject_cast<QTreeView*>(list->current_view());
          ASSERT_NE(view, nullptr);
          QHeaderView* header = view->header();
          ASSERT_EQ(list->get_item_count(), static_cast<int>(names().size()));
          for (int c = 1; c < CTexFileListCtrl::kColumns; ++c) {
            SCOPED_TRACE("column " + list->get_report_column_title(c));
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), view->viewport()->width())
                << "out of view";
            EXPECT_TRUE(shows_title(header, c));
            for (int row = 0; row < list->get_item_count(); ++row) {
              const QString cell = QString::fromStdString(list->get_report_column_text(row, c));
              ASSERT_FALSE(cell.isEmpty()) << row;
              // Whole: a cell of these columns has no tip to hold what it leaves out.
              EXPECT_TRUE(lftest::shows_name(view, view->model()->index(row, c), cell)) << row;
            }
          }
        });
      }));
}

TEST_F(PictureListsTest, LibrariesShowEveryNameAndPreview) {
  const QSize preview(kPreview, kPreview);
  {
    SCOPED_TRACE("material library, user tab");
    choose_from_menu_bar(QStringLiteral("脚本"), QStringLiteral("材质库"));
    ASSERT_TRUE(lftest::wait_until([] { return g_matlib_panel && g_matlib_panel->isVisible(); }));
    auto* tabs = g_matlib_panel->findChild<QTabWidget*>(QStringLiteral("ctl_1190"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(click_at(tabs->tabBar(), tabs->tabBar()->tabRect(1).center()));
    ASSERT_TRUE(lftest::wait_until([] { return g_matlib_panel->GetCurTab() == 1; }));
    check_thumbnails(g_matlib_panel->GetUserList(), Tip::path, preview, ".jpg");
    EXPECT_TRUE(lftest::fits_screen_width(g_matlib_panel));
    // Put away again from the menu, as it came: it stands over the panel.
    choose_from_menu_bar(QStringLiteral("脚本"), QStringLiteral("材质库"));
    ASSERT_TRUE(lftest::wait_until([] { return !g_matlib_panel->isVisible(); }));
  }
  const struct {
    const char* where;
    int page;
    int list;
  } pages[] = {{"sky box page", PAGE_SKYBOX, 3222}, {"sun page", PAGE_SUN, 3422}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.where);
    CChildDlg* page = show_mode(p.page);
    ASSERT_NE(page, nullptr);
    auto* list = page->findChild<CImageListCtrl*>(QStringLiteral("ctl_%1").arg(p.list));
    ASSERT_NE(list, nullptr);
    check_thumbnails(list, Tip::path, preview, "");
    EXPECT_TRUE(lftest::fits_screen_width(frame, true));
  }
  {
    SCOPED_TRACE("interface style library");
    CChildDlg* page = show_mode(PAGE_UI_DESIGNER);
    ASSERT_NE(page, nullptr);
    auto* templates = page->findChild<QAbstractButton*>(QStringLiteral("ctl_3601"));
    ASSERT_NE(templates, nullptr);
    ASSERT_TRUE(in_modal<CDlgUiLib>([&] { ASSERT_TRUE(click_at(templates, templates->rect().center())); },
                                    [&](CDlgUiLib* dlg) {
                                      ASSERT_TRUE(lftest::wait_for_server_size(dlg));
                                      EXPECT_TRUE(lftest::fits_screen_width(dlg));
                                      check_thumbnails(dlg->GetList(), Tip::path, preview, "");
                                    }));
  }
}

}  // namespace
