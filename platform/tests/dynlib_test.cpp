/*
 * Exercises dynlib::Library against the real system loader: opening by name, finding symbols,
 * moving, closing and failing to open. The C maths library serves as the known subject, since
 * cos(0) is exactly 1. The last test copies that library beside the test program to show that a
 * bare name is found there.
 */
#include "platform/dynlib/dynlib.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/folders/folders.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using CosFn = double (*)(double);

TEST(Dynlib, LoadsALibraryAndFindsItsFunctions) {
  dynlib::Library lib("libm.so.6");
  ASSERT_TRUE(lib.is_open()) << lib.error();
  CosFn cos_fn = lib.function<CosFn>("cos");
  ASSERT_NE(cos_fn, nullptr) << lib.error();
  EXPECT_DOUBLE_EQ(cos_fn(0.0), 1.0);

  // A failed lookup leaves a message but does not close the library: the move below still hands
  // over an open one.
  EXPECT_EQ(lib.symbol("no_such_symbol_here"), nullptr);
  EXPECT_FALSE(lib.error().empty());

  // Moving hands the library over; the moved-from object holds nothing.
  dynlib::Library moved = std::move(lib);
  EXPECT_FALSE(lib.is_open());
  EXPECT_EQ(lib.symbol("cos"), nullptr);
  ASSERT_TRUE(moved.is_open());
  EXPECT_DOUBLE_EQ(moved.function<CosFn>("cos")(0.0), 1.0);
  moved.close();
  EXPECT_FALSE(moved.is_open());
}

TEST(Dynlib, ReportsWhatCannotBeLoaded) {
  for (const std::string name : {"libno-such-library.so", "/no/such/folder/libx.so", ""}) {
    // A new object for each name, so that an error left by one cannot satisfy the check for the
    // next.
    dynlib::Library lib;
    EXPECT_FALSE(lib.open(name)) << name;
    EXPECT_FALSE(lib.is_open());
    EXPECT_FALSE(lib.error().empty()) << name;
  }
  // Not a library at all.
  dynlib::Library lib;
  EXPECT_FALSE(lib.open("/proc/self/status"));
  EXPECT_FALSE(lib.error().empty());
}

TEST(Dynlib, BareNamesAreLookedForBesideTheProgramFirst) {
  // A copy of the maths library under a name the loader cannot find itself.
  dynlib::Library libm("libm.so.6");
  ASSERT_TRUE(libm.is_open());
  Dl_info info{};
  // dladdr turns the address of cos back into the file it was loaded from, so no library folder is
  // written into the test. It returns 0 on failure.
  ASSERT_NE(::dladdr(libm.symbol("cos"), &info), 0);
  // Copied into a string before the close, as dli_fname points to memory of the loader's.
  const std::string source = info.dli_fname;
  ASSERT_TRUE(fs::exists(source)) << source;
  libm.close();

  const std::string name = "lftest-beside-" + std::to_string(::getpid()) + ".so";
  const fs::path beside = fs::path(folders::module_folder()) / name;
  fs::copy_file(source, beside, fs::copy_options::overwrite_existing);
  // Deletes the copy even when an ASSERT leaves the test early; the error_code form keeps the
  // destructor from throwing.
  struct Remove {
    fs::path p;
    ~Remove() { std::error_code ec; fs::remove(p, ec); }
  } remove{beside};

  dynlib::Library lib(name);
  ASSERT_TRUE(lib.is_open()) << lib.error();
  EXPECT_EQ(lib.path(), beside.string());
  EXPECT_DOUBLE_EQ(lib.function<CosFn>("cos")(0.0), 1.0);
}

}  // namespace
