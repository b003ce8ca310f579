// Loading a library by path and calling its exported functions.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "core/file/dllloader.h"
#include "testsupport/testsupport.h"

namespace {

// The C library's file: it is always there and exports srand, rand and abort.
std::string libc_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&rand), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

class DllLoaderTest : public lftest::TempEnvTest {};

TEST_F(DllLoaderTest, LoadsFindsAndCalls) {
  lftest::MessageBoxRecorder boxes;
  const std::string lib = libc_path();
  ASSERT_FALSE(lib.empty());
  CDllLoader dll;
  ASSERT_EQ(dll.load_dll(lib), 1);
  EXPECT_EQ(dll.path(), lib);
  EXPECT_NE(dll.find_func("srand"), nullptr);
  EXPECT_EQ(dll.find_func("no_such_function_here"), nullptr);

  // srand(1234) through the loader seeds the same sequence as calling it here.
  srand(1234);
  const int expected = rand();
  srand(99);
  EXPECT_EQ(dll.invoke_func("srand", 1, 1, 1234), 1);
  EXPECT_EQ(rand(), expected);

  // An argument count outside 0..4 calls nothing (abort would end the test).
  EXPECT_EQ(dll.invoke_func("abort", 1, 5), 1);
  EXPECT_EQ(dll.invoke_func("abort", 1, -1), 1);

  EXPECT_EQ(dll.invoke_func("no_such_function_here", 0, 0), 0);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(dll.invoke_func("no_such_function_here", 1, 0), 0);
  ASSERT_EQ(boxes.count(), 1u);
  const std::string file = lib.substr(lib.find_last_of('/') + 1);
  EXPECT_EQ(boxes.texts()[0], "no_such_function_here() not found in " + file + "!");

  dll.free_dll();
  EXPECT_FALSE(dll.loaded());
  EXPECT_EQ(dll.path(), "");
  EXPECT_EQ(dll.find_func("srand"), nullptr);
  EXPECT_EQ(dll.invoke_func("srand", 1, 1, 5), 0);
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.texts()[1], "Dll not loaded!");
}

TEST_F(DllLoaderTest, MissingAndBrokenFiles) {
  lftest::MessageBoxRecorder boxes;
  CDllLoader dll;
  EXPECT_EQ(dll.load_dll((dir.path() / "none.so").string()), 0);
  EXPECT_EQ(boxes.count(), 0u) << "a missing file is not reported";
  const std::string junk = dir.write("junk.so", "not a library").string();
  EXPECT_EQ(dll.load_dll(junk), 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], "Error load " + junk);
  EXPECT_FALSE(dll.loaded());
}

}  // namespace
