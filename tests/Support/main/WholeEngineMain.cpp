// The main of the test programs that link the whole engine: the seams the program entry installs
// (the shell's error reports, the platform's message boxes, the world's answers to the core) are
// installed here too, so every suite sees the engine as the runner runs it. Nobody answers a
// dialog in a test run, whatever display the machine has: unless a run names a dialog back end,
// the null one answers each at once as cancelled (the runners the suites start inherit this).
// Tests of the dialog window install it themselves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Files/Runner/Runner.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QUORVEL_DIALOG", "null", 0);
  Runner_InstallSeams();
  return RUN_ALL_TESTS();
}
