// File choosers through the dialog seam, their filter strings, and the
// texts of the overwrite question.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "core/file/filter_man.h"
#include "core/filedlg/filedlg.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using platform::ui::FileDialogMode;

namespace {

class FileDlg : public lftest::TempEnvTest {};

// A filter string alternates descriptions and patterns, each ended by a bar. add_filter puts the
// pattern in brackets after the description, and parse must give the same pairs back.
TEST(FilterMan, BuildsTheFilterStringAndReadsItBack) {
  filter_man f;
  EXPECT_EQ(f.get_first_filter(), "");
  f.add_filter("lfd场景", "*.lfd");
  f.add_all_file();
  EXPECT_EQ(f.get_final_str(), "lfd场景 (*.lfd)|*.lfd|All Files (*.*)|*.*|");
  EXPECT_EQ(f.get_first_filter(), "*.lfd");

  auto filters = filter_man::parse(f.get_final_str() + "|");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "lfd场景 (*.lfd)");
  EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.lfd"});
  EXPECT_EQ(filters[1].description, "All Files (*.*)");
  EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*.*"});

  // The blank after the semicolon is trimmed from the pattern. "Bad" has an empty pattern, so
  // reading stops there and "Ignored" is not returned.
  auto images = filter_man::parse("Images (*.bmp;*.jpg)|*.bmp; *.jpg|Bad||Ignored|*.x|");
  ASSERT_EQ(images.size(), 1u) << "an empty pattern list ends the filters";
  EXPECT_EQ(images[0].patterns, (std::vector<std::string>{"*.bmp", "*.jpg"}));
  EXPECT_TRUE(filter_man::parse("").empty());
  // A description with no pattern after it yields no filter.
  EXPECT_TRUE(filter_man::parse("Dangling description").empty());
}

// Index 0 is the scene filter and index 1 all files; the save tests below choose between them by
// these numbers.
filter_man scene_filters() {
  filter_man f;
  f.add_filter("lfd场景", "*.lfd");
  f.add_all_file();
  return f;
}

TEST_F(FileDlg, OpenDialogRequestAndAnswers) {
  lftest::FileDialogScript script;
  // Answers are queued before the dialog is requested, and each dialog takes the next one. A
  // cancelled dialog returns an empty path.
  script.cancel();
  const std::string folder = dir.path().string() + "/";
  // The first argument selects the dialog: 1 opens a file, 0 saves one.
  EXPECT_EQ(filedlg::pop_file_dlg(1, scene_filters(), nullptr, folder.c_str()), "");
  ASSERT_EQ(script.requests().size(), 1u);
  const auto& r = script.requests()[0];
  EXPECT_EQ(r.mode, FileDialogMode::Open);
  EXPECT_EQ(r.folder, folder);
  EXPECT_EQ(r.file_name, "");
  EXPECT_EQ(r.filter_index, 0);
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].description, "lfd场景 (*.lfd)");

  script.accept({"/some/where/a.lfd"});
  EXPECT_EQ(filedlg::pop_file_dlg(1, scene_filters(), nullptr, nullptr), "/some/where/a.lfd");
  EXPECT_EQ(script.requests()[1].folder, "");

  // A stored folder with backslashes; a path naming a file proposes its name.
  script.cancel();
  script.cancel();
  std::string win = dir.path().string() + "\\";
  filedlg::pop_file_dlg(1, scene_filters(), nullptr, win.c_str());
  EXPECT_EQ(script.requests()[2].folder, folder);
  // The path is split at its last separator: the folder is where the dialog starts, and the rest
  // becomes the proposed name.
  filedlg::pop_file_dlg(0, scene_filters(), nullptr, (folder + "demo.lfd").c_str());
  EXPECT_EQ(script.requests()[3].folder, folder);
  EXPECT_EQ(script.requests()[3].file_name, "demo.lfd");
  EXPECT_EQ(script.requests()[3].mode, FileDialogMode::Save);
}

TEST_F(FileDlg, SaveAppendsTheChosenFiltersExtension) {
  lftest::MessageBoxRecorder boxes;
  lftest::FileDialogScript script;
  const std::string base = dir.path().string() + "/";
  // The second argument is the index of the filter the user picked, which decides the extension
  // added to a bare name.
  script.accept({base + "scene"}, 0);
  EXPECT_EQ(filedlg::pop_file_dlg(0, scene_filters(), nullptr, nullptr), base + "scene.lfd");
  script.accept({base + "scene"}, 1);
  EXPECT_EQ(filedlg::pop_file_dlg(0, scene_filters(), nullptr, nullptr), base + "scene") << "*.* adds nothing";
  // A name that already has an extension keeps it, even if it differs from the filter's.
  script.accept({base + "scene.txt"}, 0);
  EXPECT_EQ(filedlg::pop_file_dlg(0, scene_filters(), nullptr, nullptr), base + "scene.txt");
  // Index 1 is the BMP filter in the image save dialog, which lists JPEG first.
  script.accept({base + "shot"}, 1);
  EXPECT_EQ(filedlg::pop_save_dlg_img(nullptr), base + "shot.bmp");
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(FileDlg, SaveAsksBeforeReplacing) {
  lftest::MessageBoxRecorder boxes;
  lftest::FileDialogScript script;
  const std::string taken = dir.write("taken.lfd", "x").string();
  const std::string fresh = (dir.path() / "fresh.lfd").string();
  // "No" shows the dialog again with the refused name; then a new name.
  script.accept({dir.path().string() + "/taken"}, 0);
  script.accept({fresh}, 0);
  boxes.answer(platform::ui::Answer::No);
  EXPECT_EQ(filedlg::pop_file_dlg(0, scene_filters(), nullptr, nullptr), fresh);
  ASSERT_EQ(boxes.count(), 1u);
  // The user typed "taken", but the question names taken.lfd: the extension is added before
  // checking whether the file exists. Otherwise an existing file could be replaced without asking.
  EXPECT_EQ(boxes.texts()[0], taken + " 已存在。\n要替换它吗?");
  EXPECT_EQ(boxes.boxes()[0].buttons, platform::ui::Buttons::YesNo);
  ASSERT_EQ(script.requests().size(), 2u);
  EXPECT_EQ(script.requests()[1].file_name, "taken.lfd");
  EXPECT_EQ(script.requests()[1].folder, dir.path().string() + "/");

  script.accept({taken}, 0);
  boxes.answer(platform::ui::Answer::Yes);
  EXPECT_EQ(filedlg::pop_file_dlg(0, scene_filters(), nullptr, nullptr), taken);
  // An open dialog never asks.
  script.accept({taken}, 0);
  EXPECT_EQ(filedlg::pop_file_dlg(1, scene_filters(), nullptr, nullptr), taken);
  // One question for each of the two saves onto the existing file; opening it added none.
  EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(FileDlg, MultipleSelectionAndImageFilters) {
  lftest::FileDialogScript script;
  // The old entry shows that the list is replaced, not appended to.
  std::vector<std::string> out = {"stale"};
  script.accept({"/a/2.jpg", "/a/1.bmp"});
  // The 1 adds *.atx to the image patterns; the single-file call below passes 0 and gets five
  // patterns instead of six.
  filedlg::pop_open_dlg_img_multi(nullptr, 1, out);
  EXPECT_EQ(out, (std::vector<std::string>{"/a/2.jpg", "/a/1.bmp"}));
  const auto& r = script.requests()[0];
  EXPECT_EQ(r.mode, FileDialogMode::OpenMany);
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].description, "Images (*.bmp;*.jpg;*.tga;*.dds;*.png;*.atx)");
  EXPECT_EQ(r.filters[0].patterns.size(), 6u);
  EXPECT_EQ(r.filters[0].patterns.back(), "*.atx");

  script.cancel();
  filedlg::pop_open_dlg_multi(scene_filters(), nullptr, out);
  // Cancelling empties the list, so the earlier selection can't be mistaken for a new one.
  EXPECT_TRUE(out.empty());

  script.accept({"/a/x.png"});
  EXPECT_EQ(filedlg::pop_open_dlg_img(nullptr, 0), "/a/x.png");
  EXPECT_EQ(script.requests()[2].filters[0].description, "Images (*.bmp;*.jpg;*.tga;*.dds;*.png)");
  EXPECT_EQ(script.requests()[2].mode, FileDialogMode::Open);

  script.cancel();
  filedlg::pop_save_dlg_img(nullptr);
  const auto& save = script.requests()[3];
  EXPECT_EQ(save.mode, FileDialogMode::Save);
  ASSERT_EQ(save.filters.size(), 3u);
  EXPECT_EQ(save.filters[0].description, "Jpeg (*.jpg)");
  EXPECT_EQ(save.filters[1].description, "Bmp (*.bmp)");
}

TEST_F(FileDlg, OverwriteQuestionTexts) {
  const fs::path f = dir.write("dst/big.bin", std::string(2500, 'x'));
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March.
  tm.tm_year = 2021 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 7;
  // Lets mktime work out daylight saving itself, so the local time shown matches the fields set
  // here in any time zone.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // The first entry is the access time and the second the modification time, which is the one
  // displayed.
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  EXPECT_EQ(file_overwrite_info_text(f.string()), "2 KB\n修改时间：2021年03月04日，05:06:07");
  EXPECT_EQ(file_overwrite_info_text((dir.path() / "missing").string()), "");
  dir.write("small.bin", std::string(999, 'x'));
  // Below 1024 bytes the whole-number division gives 0 KB.
  EXPECT_EQ(file_overwrite_info_text((dir.path() / "small.bin").string()).substr(0, 5), "0 KB\n");
  // Only the part after the last slash is shown, and the file need not exist.
  EXPECT_EQ(file_overwrite_headline("/x/y/图片.jpg"), "目的文件夹已经包含一个名为 图片.jpg 的文件。");
}

TEST_F(FileDlg, OverwriteQuestionWithoutAnyoneToAnswer) {
  // No QApplication in this program: the file is kept.
  EXPECT_EQ(pop_file_overwrite_dlg("/a", "/b", "t"), fo_btn_no);
  // A handler answers instead; answers out of range count as "no".
  auto old = set_file_overwrite_handler(
      [](const std::string&, const std::string&, const std::string&) { return fo_btn_yes_all; });
  EXPECT_EQ(pop_file_overwrite_dlg("/a", "/b", nullptr), fo_btn_yes_all);
  set_file_overwrite_handler(
      [](const std::string&, const std::string&, const std::string&) { return static_cast<fo_dlg_btn>(9); });
  // 9 is not one of the defined answers, so it falls back to the choice that keeps the file.
  EXPECT_EQ(pop_file_overwrite_dlg("/a", "/b", nullptr), fo_btn_no);
  // The handler is shared by the whole program, so later tests need the previous one back.
  set_file_overwrite_handler(old);
}

}  // namespace
