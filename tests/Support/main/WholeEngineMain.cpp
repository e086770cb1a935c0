// The main of the test programs that link the whole engine: the seams the program entry installs
// (the shell's error reports, the platform's message boxes, the world's answers to the core) are
// installed here too, so every suite sees the engine as the runner runs it.
#include <gtest/gtest.h>

#include "Files/Runner/Runner.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  Runner_InstallSeams();
  return RUN_ALL_TESTS();
}
