// The window tests run inside one application object, on Qt's offscreen platform
// (set by ctest). Listing the tests needs no application, so ctest can discover them
// without any display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // The expected texts use the full stop as decimal separator, whatever the user's
  // own regional format is.
  setenv("LC_ALL", "en_US.UTF-8", 1);
#ifdef SAGITOR_TEST_SCALE_FACTOR
  // The window on a screen scaled this much.
  setenv("QT_SCALE_FACTOR", SAGITOR_TEST_SCALE_FACTOR, 1);
#endif
  sagitor::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
