// Test entry: every test program runs with its own configuration and
// temporary folders, never the user's. GUI test programs also get a
// QApplication (not while only listing tests, which may run without display).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/gfx/sanitizer_options.h"
#include "testsupport/testsupport.h"

#ifdef LF_GUI_TEST_MAIN
#include <QApplication>
#endif

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  lftest::TempDir process_env;
  ::testing::InitGoogleTest(&argc, argv);
#ifdef LF_GUI_TEST_MAIN
  std::unique_ptr<QApplication> app;
  if (!listing) app = std::make_unique<QApplication>(argc, argv);
#endif
  (void)listing;
  int result = RUN_ALL_TESTS();
#ifdef LF_GUI_TEST_MAIN
  gfx::keep_gl_driver_loaded();
#endif
  return result;
}

// Qt's D-Bus platform integration and Mesa's GL driver keep small allocations
// for the life of the process; they are not ours to free and would fail every
// widget and drawing test under the leak checker.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libGLX_mesa.so\n"
         "leak:libLLVM\n"
         // llvmpipe's generated code has no symbols; its one allocation shows
         // up under the nearest library in the stack.
         "leak:libubsan.so\n";
}
