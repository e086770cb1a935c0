#pragma once
// The keyboard and mouse module's one state record, shared by the files of the module (the
// message hand-offs and update, the script values, recording and playback, the virtual buttons).
// Nothing outside Files/IO includes it. Main thread only.
#include <cstdint>
#include <cstdio>

#include "Files/IO/IO_Input.h"

// keyboard_string: 1024 units and the terminator.
constexpr int kKeyboardStringUnits = 1025;
constexpr int kKeyboardStringMax = 1024;
// Room for the string as UTF-8: three bytes for each of 1024 units and the terminator.
constexpr int kKeyboardStringUtf8Bytes = 3076;
// The touch and mouse pointers a frame keeps.
constexpr int kPointerRecords = 128;

// A pointer (touch or mouse) record; record 0 is the mouse's.
struct PointerRecord {
  int32_t state = 0;  // bit 31 while the pointer is down
  int32_t x = 0;      // window client pixels
  int32_t y = 0;
  int32_t unused = 0;
  int32_t fifth = 0;
};
constexpr uint32_t kPointerDown = 0x80000000u;
constexpr uint32_t kPointerLeftDown = 0x80000003u;

// The state changed only by the window's messages between steps.
struct PendingInput {
  uint8_t held[kKeyCodes] = {};
  uint8_t pressed[kKeyCodes] = {};
  uint8_t released[kKeyCodes] = {};
  int32_t key = 0;
  int32_t lastKey = 0;
  int32_t previousKey = 0;  // the key before the latest key-down that changed `key`
  uint16_t lastChar = 0;
  uint16_t string[kKeyboardStringUnits] = {};
  int32_t mouseButton = 0;
  int32_t mouseLastButton = 0;
  uint8_t mouseHeld[kMouseButtons + 1] = {};
  uint8_t mousePressed[kMouseButtons + 1] = {};
  uint8_t mouseReleased[kMouseButtons + 1] = {};
  uint8_t wheelUp = 0;
  uint8_t wheelDown = 0;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
};

// The state a step reads, besides the key and button arrays of IO_Input.h.
struct LiveInput {
  int32_t key = 0;
  int32_t lastKey = 0;
  uint16_t lastChar = 0;
  uint16_t string[kKeyboardStringUnits] = {};
  int32_t mouseButton[kMouseDevices] = {};
  int32_t mouseLastButton[kMouseDevices] = {};
  int32_t windowMouseX = 0;
  int32_t windowMouseY = 0;
  int32_t deviceMouseX[kMouseDevices] = {};
  int32_t deviceMouseY[kMouseDevices] = {};
  int32_t cursorX = 0;  // screen pixels
  int32_t cursorY = 0;
};

struct InputModuleState {
  // The key map starts as the identity, so messages before IO_Init already keep their codes.
  InputModuleState() {
    for (int32_t key = 0; key < kKeyCodes; ++key) keyMap[key] = key;
  }
  PendingInput pending;
  LiveInput live;
  int32_t stringLength = 0;  // shared by the live and the pending string
  int32_t keyMap[kKeyCodes] = {};
  bool firstApply = true;                           // once per process: values set before the first step survive it
  PointerRecord pointers[kPointerRecords];          // the shell's live records
  PointerRecord previousPointers[kPointerRecords];  // this frame's copy for the button hit test
  char stringUtf8[kKeyboardStringUtf8Bytes] = {};
  // Recording and playback.
  FILE* recordFile = nullptr;
  bool recording = false;
  bool playback = false;
  bool recordFailed = false;
  bool pauseRequested = false;
  uint32_t mouseDownMessages = 0;
};
extern InputModuleState g_io;
