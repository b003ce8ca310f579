// Path strings: splitting and joining with both separators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file/filefun.h"

namespace {

struct SplitCase {
  const char* path;
  const char* folder;      // get_file_path
  const char* name;        // get_pure_filename(.., 0)
  const char* name_ext;    // get_pure_filename(.., 1)
  const char* ext_dot;     // get_file_ext(.., 1)
  const char* ext;         // get_file_ext(.., 0)
  const char* drive;       // get_drive
  int pure;                // is_pure_filename
};

const SplitCase kSplit[] = {
    {"/home/u/scene.lfd", "/home/u/", "scene", "scene.lfd", ".lfd", "lfd", "/", 0},
    {"C:\\work\\tex\\a.JPG", "C:/work/tex/", "a", "a.JPG", ".JPG", "JPG", "C:/", 0},
    {"rel\\mixed/b.tar.gz", "rel/mixed/", "b.tar", "b.tar.gz", ".gz", "gz", "/", 0},
    {"x.bmp", "", "x", "x.bmp", ".bmp", "bmp", "/", 1},
    {"C:x.bmp", "C:", "x", "x.bmp", ".bmp", "bmp", "C:/", 0},
    {"noext", "", "noext", "noext", "", "", "/", 1},
    {"/a/b/noext", "/a/b/", "noext", "noext", "", "", "/", 0},
    {"/a.dir/file", "/a.dir/", "file", "file", "", "", "/", 0},
    {"/a/trailing.", "/a/", "trailing", "trailing.", ".", "", "/", 0},
    {"/a/folder/", "/a/folder/", "", "", "", "", "/", 0},
    {"D:\\folder\\", "D:/folder/", "", "", "", "", "D:/", 0},
    {".hidden", "", "", ".hidden", ".hidden", "hidden", "/", 1},
    {"./x.png", "./", "x", "x.png", ".png", "png", "/", 1},
    {"../up/x.png", "../up/", "x", "x.png", ".png", "png", "/", 1},
    {"/a/..", "/a/", "..", "..", "", "", "/", 0},
    {"/", "/", "", "", "", "", "/", 0},
    {"", "", "", "", "", "", "/", 0},
};

TEST(FilefunPaths, SplitTable) {
  for (const SplitCase& c : kSplit) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(filefun::get_file_path(c.path), c.folder);
    EXPECT_EQ(filefun::get_pure_filename(c.path, 0), c.name);
    EXPECT_EQ(filefun::get_pure_filename(c.path, 1), c.name_ext);
    EXPECT_EQ(filefun::get_file_ext(c.path, 1), c.ext_dot);
    EXPECT_EQ(filefun::get_file_ext(c.path, 0), c.ext);
    EXPECT_EQ(filefun::get_drive(c.path), c.drive);
    EXPECT_EQ(filefun::is_pure_filename(c.path), c.pure);
  }
  EXPECT_EQ(filefun::get_file_path(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(filefun::is_pure_filename(static_cast<const char*>(nullptr)), 0);
}

TEST(FilefunPaths, UpLevelAndLastName) {
  struct Case {
    const char* path;
    const char* up;
    const char* last;
  };
  const Case cases[] = {
      {"/a/b/c/", "/a/b/", "c"},
      {"/a/b/c", "/a/b/", "c"},
      {"C:\\a\\b\\c\\\\", "C:/a/b/", "c"},
      {"/a/b/c.d/  ", "/a/b/", "c.d"},
      {"/a", "/", "a"},
      {"a", "", "a"},
      {"/", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(filefun::get_up_level_path(c.path), c.up);
    EXPECT_EQ(filefun::get_last_path_name(c.path), c.last);
  }
}

TEST(FilefunPaths, RenameExtAndJoin) {
  EXPECT_EQ(filefun::get_rename_ext_file("/s/demo.lfd", "_textures/"), "/s/demo_textures/");
  EXPECT_EQ(filefun::get_rename_ext_file("C:\\s\\demo.lfd", ".ini"), "C:/s/demo.ini");
  EXPECT_EQ(filefun::get_rename_ext_file("/s/noext", ".jpg"), "/s/noext.jpg");
  EXPECT_EQ(filefun::get_rename_ext_file("/s.d/a.b.c", ""), "/s.d/a.b");

  EXPECT_EQ(filefun::join("/a/b", "c.txt"), "/a/b/c.txt");
  EXPECT_EQ(filefun::join("/a/b/", "c.txt"), "/a/b/c.txt");
  EXPECT_EQ(filefun::join("C:\\a\\", "\\sub\\c.txt"), "C:/a/sub/c.txt");
  EXPECT_EQ(filefun::join("", "c.txt"), "c.txt");
  EXPECT_EQ(filefun::normalize_path("a\\b/c\\"), "a/b/c/");

  EXPECT_EQ(filefun::as_folder("/a/b"), "/a/b/");
  EXPECT_EQ(filefun::as_folder("/a/b/"), "/a/b/");
  EXPECT_EQ(filefun::as_folder("C:\\a\\b"), "C:/a/b/");
  EXPECT_EQ(filefun::as_folder(""), "");
}

TEST(FilefunPaths, TypeAndSlashTests) {
  EXPECT_EQ(filefun::is_file_type("/x/Scene.LFD", ".lfd"), 1);
  EXPECT_EQ(filefun::is_file_type("/x/scene.lfd", ".LFD"), 1);
  EXPECT_EQ(filefun::is_file_type("/x/scene.lfd2", ".lfd"), 0);
  EXPECT_EQ(filefun::is_file_type("fd", ".lfd"), 0);
  EXPECT_EQ(filefun::is_end_with_slash("/a/"), 1);
  EXPECT_EQ(filefun::is_end_with_slash("C:\\a\\"), 1);
  EXPECT_EQ(filefun::is_end_with_slash("/a"), 0);
  EXPECT_EQ(filefun::is_end_with_slash(""), 0);
}

}  // namespace
