// Event and key names: the descriptions that error reports use.
#include <gtest/gtest.h>

#include <string>

#include "Files/Object/EventName.h"
#include "Files/Object/Object.h"

namespace {

// Each row feeds a type and subtype pair to Event_Description and compares the whole returned
// text, so spacing and brackets count. Rows cover known numbers as well as gaps and unknown types,
// which must still yield a readable placeholder. The key rows share their names with
// Event_KeyName, which the second test calls directly.
TEST(EventNameTest, Descriptions) {
  Object_FreeAll();  // no objects: collisions name "<undefined>"
  struct Case {
    int32_t type, subtype;
    const char* text;
  };
  // The leading space in the step and collision texts is expected output. Subtypes may be offset:
  // 25 gives User Defined 15 (25 - 10) and 57 gives Boundary View 7 (57 - 50).
  const Case cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 11, "Alarm Event for alarm 11"},
      {3, 1, " Step Event1"},
      {4, 3, " Step Event<undefined>"},
      {5, 65, "Keyboard Event for A-key Key"},
      {5, 53, "Keyboard Event for 5-key Key"},
      {5, 99, "Keyboard Event for Keypad-3 Key"},
      {5, 123, "Keyboard Event for F12 Key"},
      {5, 160, "Keyboard Event for <unknown> Key"},
      {9, 1, "Key Press Event for <any key> Key"},
      {10, 0, "Key Release Event for <no key> Key"},
      {10, 111, "Key Release Event for Keypad / Key"},
      {6, 4, "Mouse Event for Left Pressed"},
      {6, 12, "Mouse Event for <unknown>"},
      {6, 43, "Mouse Event for Joystick 2 Button 8"},
      {6, 61, "Mouse Event for Mouse Wheel Down"},
      {7, 25, "Other Event: User Defined 15"},
      {7, 59, "Other Event: <unknown>"},
      {7, 57, "Other Event: Boundary View 7"},
      {7, 62, "Async Event: HTTP"},
      {7, 72, "Async Event: Save-Load"},
      {7, 64, "Async Event: <unknown>"},
      {8, 64, "Draw Event"},
      {11, 0, "<Unknown Event>"},
      {-1, 0, "<Unknown Event>"},
  };
  for (const Case& k : cases) {
    // Building a std::string makes this compare characters, not pointers; the streamed pair
    // identifies a failing row.
    EXPECT_EQ(std::string(Event_Description(k.type, k.subtype)), k.text) << k.type << "," << k.subtype;
  }
}

// Codes -1 and 256 fall just outside 0 to 255, while 108 is inside it but unnamed; all three give
// the same fallback.
TEST(EventNameTest, KeyNamesOutsideTheTable) {
  EXPECT_STREQ(Event_KeyName(-1), "<unknown>");
  EXPECT_STREQ(Event_KeyName(256), "<unknown>");
  EXPECT_STREQ(Event_KeyName(96), "Keypad-0");
  EXPECT_STREQ(Event_KeyName(112), "F1");
  EXPECT_STREQ(Event_KeyName(46), "<Delete>");
  EXPECT_STREQ(Event_KeyName(108), "<unknown>");
}

}  // namespace
