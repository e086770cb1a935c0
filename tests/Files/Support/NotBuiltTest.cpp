// The notices of subsystems that are not built yet: each distinct notice once, however many a
// subsystem has.
#include "Files/Support/NotBuilt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the callback with stderr captured and returns what it printed. The parameter is a plain
// function pointer, so a lambda passed here cannot capture anything.
std::string Said(void (*say)()) {
  testing::internal::CaptureStderr();
  say();
  return testing::internal::GetCapturedStderr();
}

TEST(NotBuilt, EveryNoticeOfASubsystemIsSaidOnce) {
  const std::string first = Said([] {
    NotBuilt_Say("SAMPLE", "the first part", "nothing happens");
    NotBuilt_Say("SAMPLE", "the second part", "nothing happens");
    NotBuilt_Say("SAMPLE", "the second part", "nothing else happens");
    NotBuilt_Say("SAMPLE", "the first part", "nothing happens");
  });
  EXPECT_EQ(first,
            "SAMPLE: the first part is not built yet; nothing happens\n"
            "SAMPLE: the second part is not built yet; nothing happens\n"
            "SAMPLE: the second part is not built yet; nothing else happens\n");
  // The notices of the first round are still remembered here, so the repeated one stays silent.
  // The same part under another subsystem counts as new, and null texts print as empty ones.
  const std::string again = Said([] {
    NotBuilt_Say("SAMPLE", "the second part", "nothing happens");
    NotBuilt_Say("OTHER SAMPLE", "the first part", "nothing happens");
    NotBuilt_Say(nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(again, "OTHER SAMPLE: the first part is not built yet; nothing happens\n:  is not built yet; \n")
      << "only what was never said";
}

}  // namespace
