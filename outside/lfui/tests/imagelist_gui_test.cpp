#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTreeView>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "outside/lfui/imagelist.h"
#include "platform/imageio/imageio.h"
#include "testsupport/namefit.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// A w x h BMP of one colour (0xRRGGBB).
std::string bmp_bytes(int w, int h, std::uint32_t rgb) {
  std::vector<std::uint32_t> px(std::size_t(w) * h, 0xFF000000u | rgb);
  const auto bytes = platform::imageio::encode_bmp24(px.data(), w, h, std::size_t(w), true);
  return std::string(bytes.begin(), bytes.end());
}

QRgb centre(const QImage& img) { return img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFFu; }

bool all_settled(const CImageListCtrl& list) {
  for (int i = 0; i < list.get_item_count(); ++i)
    if (list.get_thumb_state(i) == CImageListCtrl::THUMB_WAITING) return false;
  return true;
}

std::vector<std::string> names_of(const CImageListCtrl& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.get_item_count(); ++i) out.push_back(fs::path(list.get_filename(i)).filename().string());
  return out;
}

// Removes the decode hook whatever happens in the test.
struct HookScope {
  explicit HookScope(CImageListCtrl::DecodeHook h) { CImageListCtrl::set_decode_hook(std::move(h)); }
  ~HookScope() { CImageListCtrl::set_decode_hook(nullptr); }
};

class ImageListTest : public lftest::TempEnvTest {
 protected:
  std::string folder(const std::string& rel) const { return (dir.path() / rel).string() + "/"; }
};

TEST_F(ImageListTest, FilterPatternsSplitAtEitherSeparatorAndIgnoreCase) {
  const std::string img = bmp_bytes(4, 4, 0x00FF00);
  for (const char* n : {"b.BMP", "a.bmp", "c.Png", "d.tga", "e.txt", "f.jpgx"}) dir.write(std::string("f/") + n, img);
  fs::create_directories(dir.path() / "f" / "sub.bmp");  // a folder is never an item

  CImageListCtrl list;
  struct Case {
    const char* filter;
    std::vector<std::string> expect;
  } cases[] = {
      {"*.BMP", {"a.bmp", "b.BMP"}},
      {"*.bmp, *.png;*.TGA", {"a.bmp", "b.BMP", "c.Png", "d.tga"}},
      {" *.jpg ;;*.PNG,", {"c.Png"}},
      {"", {"a.bmp", "b.BMP", "c.Png", "d.tga", "e.txt", "f.jpgx"}},
  };
  for (const Case& c : cases) {
    list.set_filter(c.filter);
    EXPECT_EQ(list.init_with_path(folder("f"), 0), int(c.expect.size())) << c.filter;
    EXPECT_EQ(names_of(list), c.expect) << c.filter;
    EXPECT_EQ(list.get_cur_path(), folder("f"));
  }
  list.stop_thread();
}

TEST_F(ImageListTest, EmptyOrMissingFolderListsNothingNotTheCurrentFolder) {
  dir.write("cwd/a.bmp", bmp_bytes(4, 4, 0xFF0000));
  const fs::path old = fs::current_path();
  fs::current_path(dir.path() / "cwd");
  CImageListCtrl list;
  list.set_filter("*.bmp");
  EXPECT_EQ(list.init_with_path("", 0), 0);
  EXPECT_EQ(list.init_with_path(folder("no_such"), 0), 0);
  EXPECT_EQ(list.get_cur_path(), "");
  EXPECT_FALSE(list.is_thread_running());
  fs::current_path(old);
}

TEST_F(ImageListTest, FilesKeepTheirOrderAndMissingOnesGetThePlaceholder) {
  const std::string red = dir.write("a/red.bmp", bmp_bytes(64, 32, 0xFF0000)).string();
  const std::string blue = dir.write("b/blue.bmp", bmp_bytes(8, 8, 0x0000FF)).string();
  const std::string missing = (dir.path() / "a" / "gone.bmp").string();
  // An animated texture shows its first frame.
  const std::string atx = dir.write("b/anim.atx",
                                    "[LFD_ATX_SETTING]\nver=1.000000\ntime_scale=1.000000\nfile_count=1\n"
                                    "file0=blue.bmp\ntime0=100\n")
                              .string();
  lftest::MessageBoxRecorder boxes;
  CImageListCtrl list;
  list.init_once(nullptr, 16, 16, 16, 30);
  list.init_with_files({blue, missing, red, atx, ""});
  ASSERT_EQ(list.get_item_count(), 5);
  EXPECT_EQ(list.get_filename(0), blue);
  EXPECT_EQ(list.get_filename(1), missing);
  EXPECT_EQ(list.get_filename(2), red);
  EXPECT_EQ(list.get_cur_path(), "");
  ASSERT_TRUE(lftest::wait_until([&]() { return all_settled(list); }));

  EXPECT_EQ(list.get_thumb_state(0), CImageListCtrl::THUMB_LOADED);
  EXPECT_EQ(centre(list.get_thumbnail(0)), 0x0000FFu);
  EXPECT_EQ(list.get_thumb_state(1), CImageListCtrl::THUMB_FAILED);
  EXPECT_EQ(list.get_thumbnail(1), CImageListCtrl::placeholder(16, 16));
  EXPECT_EQ(list.get_thumbnail(2).size(), QSize(16, 8));  // scaled to fit, aspect kept
  EXPECT_EQ(centre(list.get_thumbnail(2)), 0xFF0000u);
  EXPECT_EQ(list.get_thumb_state(3), CImageListCtrl::THUMB_LOADED);
  EXPECT_EQ(centre(list.get_thumbnail(3)), 0x0000FFu);
  EXPECT_EQ(list.get_thumb_state(4), CImageListCtrl::THUMB_FAILED);
  EXPECT_EQ(list.find_from_filename(red), 2);
  EXPECT_EQ(list.find_from_filename(dir.path().string() + "/x.bmp"), -1);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ImageListTest, UnreadableFileGetsThePlaceholderAndNoMessageBox) {
  dir.write("u/broken.jpg", "not a picture");
  dir.write("u/short.bmp", bmp_bytes(8, 8, 0xFF0000).substr(0, 60));
  lftest::MessageBoxRecorder boxes;
  CImageListCtrl list;
  list.init_once(nullptr, 20, 20, 16, 30);
  list.set_filter("*.jpg;*.bmp");
  ASSERT_EQ(list.init_with_path(folder("u"), 0), 2);
  ASSERT_TRUE(lftest::wait_until([&]() { return all_settled(list); }));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list.get_thumb_state(i), CImageListCtrl::THUMB_FAILED);
    EXPECT_EQ(list.get_thumbnail(i), CImageListCtrl::placeholder(20, 20));
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ImageListTest, FolderChangeMidLoadShowsNoThumbnailOfTheOldFolder) {
  dir.write("old/a.bmp", bmp_bytes(8, 8, 0xFF0000));
  dir.write("new/a.bmp", bmp_bytes(8, 8, 0x00FF00));
  std::atomic<int> entered_old{0}, entered_new{0};
  HookScope hook([&](const std::string& path, const std::function<void()>& wait_for_stop) {
    // Both loaders are held in their first decode until the control stops them.
    if (path.find("/old/") != std::string::npos) ++entered_old;
    if (path.find("/new/") != std::string::npos) ++entered_new;
    wait_for_stop();
  });
  CImageListCtrl list;
  list.set_filter("*.bmp");
  list.init_with_path(folder("old"), 0);
  ASSERT_TRUE(lftest::wait_until([&]() { return entered_old == 1; }));

  // The old loader is released by the refill, finishes its decode and posts
  // its picture; the new loader is then held before its own.
  list.init_with_path(folder("new"), 0);
  ASSERT_TRUE(lftest::wait_until([&]() { return entered_new == 1; }));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(list.get_thumb_state(0), CImageListCtrl::THUMB_WAITING);
  EXPECT_TRUE(list.get_thumbnail(0).isNull());
}

TEST_F(ImageListTest, ChangedItemFileDropsThePictureOfItsOldFile) {
  const std::string red = dir.write("c/red.bmp", bmp_bytes(8, 8, 0xFF0000)).string();
  const std::string green = dir.write("c/green.bmp", bmp_bytes(8, 8, 0x00FF00)).string();
  CImageListCtrl list;
  list.init_with_files({red});
  ASSERT_TRUE(lftest::wait_until([&]() { return all_settled(list); }));
  list.change_item_file(0, green, 1);
  EXPECT_EQ(list.get_item_text(0), "green.bmp");
  ASSERT_TRUE(lftest::wait_until([&]() { return all_settled(list); }));
  EXPECT_EQ(centre(list.get_thumbnail(0)), 0x00FF00u);
}

TEST_F(ImageListTest, DestroyingTheControlWhileTheLoaderIsHeldEndsCleanly) {
  dir.write("h/a.bmp", bmp_bytes(8, 8, 0xFF0000));
  dir.write("h/b.bmp", bmp_bytes(8, 8, 0xFF0000));
  std::atomic<int> entered{0};
  HookScope hook([&](const std::string&, const std::function<void()>& wait_for_stop) {
    ++entered;
    wait_for_stop();
  });
  auto list = std::make_unique<CImageListCtrl>();
  list->init_with_path(folder("h"), 0);
  ASSERT_TRUE(lftest::wait_until([&]() { return entered == 1; }));
  list.reset();  // joins the loader; its last picture is never delivered
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(entered, 1);

  // stop_thread may run twice, and on a control that never started one.
  CImageListCtrl idle;
  idle.stop_thread();
  idle.stop_thread();
}

TEST_F(ImageListTest, SelectionModesAndSignals) {
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) dir.write(std::string("s/") + n, bmp_bytes(4, 4, 0));
  CImageListCtrl list;
  list.set_filter("*.bmp");
  list.init_with_path(folder("s"), 0);
  QSignalSpy changed(&list, &CImageListCtrl::selection_changed);

  list.set_property(1, 1, 0, 1);  // several selectable
  list.select_item(2, 1);
  list.select_item(0, 1);
  EXPECT_EQ(list.get_selected_indices(), (std::vector<int>{0, 2}));
  EXPECT_EQ(list.get_first_sel_index(), 0);
  EXPECT_GE(changed.count(), 2);

  // Refilling with keep_selection finds the same files again, also from
  // the folder the list itself names (as the library panels refill).
  list.init_with_path(folder("s"), 1);
  EXPECT_EQ(list.get_selected_indices(), (std::vector<int>{0, 2}));
  EXPECT_EQ(list.init_with_path(list.get_cur_path(), 1), 3);
  EXPECT_EQ(list.get_cur_path(), folder("s"));
  EXPECT_EQ(list.get_selected_indices(), (std::vector<int>{0, 2}));
  list.set_mode(1);  // the mode changes the view, not the selection
  EXPECT_EQ(list.get_mode(), 1);
  EXPECT_EQ(list.get_selected_indices(), (std::vector<int>{0, 2}));
  EXPECT_EQ(list.get_report_column_text(1, 2), "BMP");

  list.set_property(1, 0, 1, 1);  // one at a time
  list.clear_selected_items();
  list.select_item(1, 0);
  list.select_item(2, 0);
  EXPECT_EQ(list.get_selected_indices(), std::vector<int>{2});
  list.clear_selected_items();
  EXPECT_EQ(list.get_first_sel_index(), -1);
  list.select_item(7, 1);  // out of range: nothing
  EXPECT_EQ(list.get_first_sel_index(), -1);
}

// Cells keep the size of their thumbnail whatever the names (a long one
// would push the pictures out of view), growing only with the font. A name
// that fits the caption's two lines shows whole; a longer one is shortened
// with "…" in its middle, the whole name the item's tool tip. The report
// rows show a small icon, the names fitted to their column the same way,
// and the size and type columns beside them.
TEST_F(ImageListTest, NamesOfAnyLengthKeepCellsAndPicturesInView) {
  const std::string long_latin(170, 'x');
  const std::vector<std::string> names = {
      "a.bmp", "grass.png.bmp", "rusty metal plate.bmp",
      "Picture name with spaces number one two three four five six seven eight nine ten eleven twelve.bmp",
      long_latin + ".bmp", "大理石地面抛光贴图第二层大理石地面抛光贴图第二层大理石地面抛光贴图第二层.bmp"};
  for (const std::string& n : names) dir.write("n/" + n, bmp_bytes(48, 48, 0x3366CC));
  struct Case {
    int pixel_size;  // the font's
  };
  for (const Case c : {Case{12}, Case{21}, Case{30}}) {
    SCOPED_TRACE(std::to_string(c.pixel_size) + " px");
    CImageListCtrl list;
    QFont font = list.font();
    font.setPixelSize(c.pixel_size);
    list.setFont(font);
    list.init_once(nullptr, 64, 64, 16, 30);
    list.set_property(1, 1, 0, 1);
    list.set_filter("*.bmp");
    list.resize(600, 400);
    list.init_with_path(folder("none"), 0);
    const QSize empty_cell = list.get_cell_size();
    list.init_with_path(folder("n"), 0);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_TRUE(lftest::wait_until([&]() { return all_settled(list); }));
    // The cells are those of a list without names, at least the thumbnail
    // and its room, and no wider than the font needs for a few words.
    const QSize cell = list.get_cell_size();
    EXPECT_EQ(cell, empty_cell);
    EXPECT_GE(cell.width(), 64 + 16);
    EXPECT_GE(cell.height(), 64 + 30);
    EXPECT_LE(cell.width(), std::max(64 + 16, 12 * QFontMetrics(font).averageCharWidth() + 40));
    QAbstractItemView* view = list.current_view();
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const int item = list.find_from_filename(folder("n") + names[i]);
      ASSERT_GE(item, 0);
      const QModelIndex index = view->model()->index(item, 0);
      view->scrollTo(index);
      ASSERT_TRUE(lftest::wait_until([&]() { return view->viewport()->rect().contains(view->visualRect(index)); }));
      EXPECT_TRUE(lftest::shows_name(view, index, QString::fromStdString(names[i])));
      // The picture stands whole in its cell.
      const QRect r = view->visualRect(index);
      const QImage drawn = view->viewport()->grab().toImage();
      int picture = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) picture += (drawn.pixel(x, y) & 0xFFFFFFu) == 0x3366CCu;
      EXPECT_GE(picture, 48 * 48 * 9 / 10);
    }
    // What fits two lines is never shortened.
    bool shortened = true;
    list.get_caption(list.find_from_filename(folder("n") + "a.bmp"), &shortened);
    EXPECT_FALSE(shortened);
    list.get_caption(list.find_from_filename(folder("n") + long_latin + ".bmp"), &shortened);
    EXPECT_TRUE(shortened);

    // Report rows: a small icon, the name fitted to its column, the size
    // and the type in view beside it.
    list.set_mode(1);
    auto* report = list.current_view();
    QApplication::processEvents();
    const int line = QFontMetrics(font).height();
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i] + " (report)");
      const int item = list.find_from_filename(folder("n") + names[i]);
      const QModelIndex index = report->model()->index(item, 0);
      report->scrollTo(index);
      EXPECT_LE(report->visualRect(index).height(), 2 * line);
      EXPECT_TRUE(lftest::shows_name(report, index, QString::fromStdString(names[i])));
      EXPECT_EQ(report->model()->index(item, 2).data().toString(), QStringLiteral("BMP"));
    }
    auto* header = static_cast<QTreeView*>(report)->header();
    for (int col : {1, 2})
      EXPECT_LE(header->sectionViewportPosition(col) + header->sectionSize(col), report->viewport()->width()) << col;
  }
}

}  // namespace
