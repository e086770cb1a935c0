/*
 * Turns the numeric type and subtype of an event into a short readable text. Event_Description
 * picks the wording by type and, for key, mouse, other and asynchronous events, asks the matching
 * name function for the subtype's part. Those functions search constant tables by code, while
 * letters, digits, keypad digits and function keys are composed by arithmetic instead. Fixed texts
 * are string literals and stay valid; composed ones sit in two shared static buffers, so a caller
 * that needs one for longer must copy it.
 */
#include "Files/Object/EventName.h"

#include <cstdio>

#include "Files/Object/Object.h"

namespace {

// Composed key names fit in 64 bytes, descriptions in 512; each call overwrites its buffer.
char g_keyText[64];
// Kept apart from g_keyText because a key event's description reads the key name while writing
// here, and snprintf must not have overlapping source and destination.
char g_descriptionText[512];

struct NamedCode {
  int32_t code;
  const char* text;
};

constexpr NamedCode kKeyNames[] = {
    {0, "<no key>"},   {1, "<any key>"},    {8, "<Backspace>"}, {9, "<Tab>"},      {13, "<Enter>"},
    {16, "<Shift>"},   {17, "<Ctrl>"},      {18, "<Alt>"},      {27, "<Escape>"},  {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},    {37, "<Left>"},
    {38, "<Up>"},      {39, "<Right>"},     {40, "<Down>"},     {45, "<Insert>"},  {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"},   {109, "Keypad -"},  {110, "Keypad ."}, {111, "Keypad /"},
};

// The codes are the subtypes that the mouse pass raises: for button 1 held it performs 0 under the
// cursor and 50 globally, for button 1 pressed 4 and 53.
constexpr NamedCode kMouseNames[] = {
    {0, "Left Button"},           {1, "Right Button"},         {2, "Middle Button"},        {3, "No Button"},
    {4, "Left Pressed"},          {5, "Right Pressed"},        {6, "Middle Pressed"},       {7, "Left Released"},
    {8, "Right Released"},        {9, "Middle Released"},      {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},      {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},       {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"},  {22, "Joystick 1 Button 2"}, {23, "Joystick 1 Button 3"}, {24, "Joystick 1 Button 4"},
    {25, "Joystick 1 Button 5"},  {26, "Joystick 1 Button 6"}, {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},      {32, "Joystick 2 Right"},    {33, "Joystick 2 Up"},       {34, "Joystick 2 Down"},
    {36, "Joystick 2 Button 1"},  {37, "Joystick 2 Button 2"}, {38, "Joystick 2 Button 3"}, {39, "Joystick 2 Button 4"},
    {40, "Joystick 2 Button 5"},  {41, "Joystick 2 Button 6"}, {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"},     {51, "Glob Right Button"},   {52, "Glob Middle Button"},  {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"},   {55, "Glob Middle Pressed"}, {56, "Glob Left Released"},  {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},      {61, "Mouse Wheel Down"},
};

// View subtypes are a base plus the view number: view 3 is 43 for outside and 53 for boundary.
constexpr NamedCode kOtherNames[] = {
    {0, "Outside Room"},     {1, "Intersect Boundary"}, {2, "Game Start"},       {3, "Game End"},
    {4, "Room Start"},       {5, "Room End"},           {6, "No More Lives"},    {7, "Animation End"},
    {8, "End Of Path"},      {9, "No More Health"},     {10, "User Defined 0"},  {11, "User Defined 1"},
    {12, "User Defined 2"},  {13, "User Defined 3"},    {14, "User Defined 4"},  {15, "User Defined 5"},
    {16, "User Defined 6"},  {17, "User Defined 7"},    {18, "User Defined 8"},  {19, "User Defined 9"},
    {20, "User Defined 10"}, {21, "User Defined 11"},   {22, "User Defined 12"}, {23, "User Defined 13"},
    {24, "User Defined 14"}, {25, "User Defined 15"},   {30, "Close Button"},    {40, "Outside View 0"},
    {41, "Outside View 1"},  {42, "Outside View 2"},    {43, "Outside View 3"},  {44, "Outside View 4"},
    {45, "Outside View 5"},  {46, "Outside View 6"},    {47, "Outside View 7"},  {50, "Boundary View 0"},
    {51, "Boundary View 1"}, {52, "Boundary View 2"},   {53, "Boundary View 3"}, {54, "Boundary View 4"},
    {55, "Boundary View 5"}, {56, "Boundary View 6"},   {57, "Boundary View 7"}, {58, "Animation Update"},
};

constexpr NamedCode kAsyncNames[] = {
    {60, "Image Loaded"},    {61, "Sound Loaded"},   {62, "HTTP"},         {63, "Dialog"}, {67, "Cloud"},
    {68, "Networking"},      {69, "Steam"},          {70, "Social"},       {71, "Push"},   {72, "Save-Load"},
    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},
};

// Returns the first entry with that code by a linear search, so the tables need no order and may
// have gaps. The result is never null, which lets callers pass it straight to %s.
template <size_t N>
const char* Lookup(const NamedCode (&table)[N], int32_t code) {
  for (const NamedCode& entry : table) {
    if (entry.code == code) return entry.text;
  }
  return "<unknown>";
}

}  // namespace

const char* Event_KeyName(int32_t key) {
  // Relies on these key codes being equal to the ASCII codes of digits and capital letters: 65
  // gives "A-key". Small letters must not be added, since 97 to 105 are keypad digits here.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    std::snprintf(g_keyText, sizeof g_keyText, "%c-key", static_cast<char>(key));
    return g_keyText;
  }
  // 96 is keypad 0, so 99 gives "Keypad-3".
  if (key >= 96 && key <= 105) {
    std::snprintf(g_keyText, sizeof g_keyText, "Keypad-%d", key - 96);
    return g_keyText;
  }
  // 112 is F1, so 116 gives "F5" and 123 gives "F12".
  if (key >= 112 && key <= 123) {
    std::snprintf(g_keyText, sizeof g_keyText, "F%d", key - 111);
    return g_keyText;
  }
  return Lookup(kKeyNames, key);
}

const char* Event_MouseName(int32_t subtype) { return Lookup(kMouseNames, subtype); }
const char* Event_OtherName(int32_t subtype) { return Lookup(kOtherNames, subtype); }
const char* Event_AsyncName(int32_t subtype) { return Lookup(kAsyncNames, subtype); }

const char* Event_Description(int32_t type, int32_t subtype) {
  char* const out = g_descriptionText;
  constexpr size_t kSize = sizeof g_descriptionText;
  switch (type) {
    case EVENT_CREATE:
      return "Create Event";
    case EVENT_DESTROY:
      return "Destroy Event";
    case EVENT_ALARM:
      std::snprintf(out, kSize, "Alarm Event for alarm %d", subtype);
      return out;
    case EVENT_STEP:
      std::snprintf(out, kSize, " Step Event%d", subtype);
      return out;
    case EVENT_COLLISION: {
      // Object_Name gives null for an object without a name.
      const char* const name = Object_Name(subtype);
      // A null pointer for %s is undefined behaviour, hence the empty text. A name too long for
      // the buffer is cut, still with its terminator.
      std::snprintf(out, kSize, " Step Event%s", name ? name : "");
      return out;
    }
    case EVENT_KEYBOARD:
      // Key 65 gives "Keyboard Event for A-key Key". This also overwrites the text of an earlier
      // Event_KeyName call.
      std::snprintf(out, kSize, "%s%s%s", "Keyboard Event for ", Event_KeyName(subtype), " Key");
      return out;
    case EVENT_MOUSE:
      std::snprintf(out, kSize, "%s%s", "Mouse Event for ", Event_MouseName(subtype));
      return out;
    case EVENT_OTHER:
      // Asynchronous events share this type and start at subtype 60: 58 gives "Other Event:
      // Animation Update", 62 gives "Async Event: HTTP".
      if (subtype < 60)
        std::snprintf(out, kSize, "%s%s", "Other Event: ", Event_OtherName(subtype));
      else
        std::snprintf(out, kSize, "Async Event: %s", Event_AsyncName(subtype));
      return out;
    case EVENT_DRAW:
      return "Draw Event";
    case EVENT_KEYPRESS:
      std::snprintf(out, kSize, "%s%s%s", "Key Press Event for ", Event_KeyName(subtype), " Key");
      return out;
    case EVENT_KEYRELEASE:
      std::snprintf(out, kSize, "%s%s%s", "Key Release Event for ", Event_KeyName(subtype), " Key");
      return out;
    default:
      return "<Unknown Event>";
  }
}
