#pragma once
// The display adapters and their modes: before the device is made, the hardware adapters with
// their desktop mode and their 16- and 32-bit modes are listed, grouped, and the first is
// checked for the vendor that needs manual clears. The desktop queries and the multisample and
// vertical-sync requests of the display built-ins live here too.
//
// Exclusive display modes, interlaced modes and adapter groups have no counterpart on this
// platform: the mode changes answer false, the interlaced flag is always clear, and every
// adapter is its own group. Main thread only.
#include <cstdint>

struct DisplayModeInfo {
  uint16_t width;
  uint16_t height;
  uint8_t bitsPerPixel;  // 16 or 32
  uint8_t refreshRate;   // Hz, low byte
  uint16_t modeNumber;   // index in the system's mode list
  uint32_t adapterOrdinal;
};

struct AdapterInfo {
  uint32_t flags;      // 0x1 portrait, 0x2 secondary adapter of a group
  uint32_t groupSize;  // adapters in its group, 0 for a secondary adapter
  int32_t modeCount;
  char description[512];
  char deviceName[512];
  DisplayModeInfo* modes;  // memory-manager block of modeCount records
  int32_t desktopX, desktopY, desktopWidth, desktopHeight;
  int32_t desktopBits;
  int32_t desktopRefresh;
  uint8_t interlaced;
  int32_t workLeft, workTop, workRight, workBottom;  // 0s when unknown
  bool workAreaKnown;
  int32_t ordinal;
  int32_t masterOrdinal;  // while enumerating
  AdapterInfo* master;
  AdapterInfo* nextInGroup;
};

constexpr uint32_t AdapterFlag_Portrait = 0x1;
constexpr uint32_t AdapterFlag_Secondary = 0x2;

// Fills the adapter array from the graphics system (GR_D3D_System); the old one is freed.
void GR_D3D_EnumerateAdapters();
// Frees the adapter array (shutdown).
void GR_D3D_FreeAdapters();
int32_t GR_D3D_AdapterCount();
// Record i, null out of range.
AdapterInfo* GR_D3D_Adapter(int32_t index);
// "-vanillaGFX" skips the check.
void GR_D3D_SetVanillaGraphics(bool on);
// A first adapter described as Intel switches ManualClears and the batch's workaround on.
void GR_D3D_CheckIntelAdapter();
// The mode of the first adapter the search picks for (width, height); null without modes.
const DisplayModeInfo* GR_D3D_FindMode(int32_t width, int32_t height);

// Desktop queries: the first display's size, colour depth and refresh rate; -1 when unknown.
int32_t Display_GetWidth();
int32_t Display_GetHeight();
int32_t Display_GetColourDepth();
int32_t Display_GetFrequency();
// Display-mode changes and tests: no exclusive modes here, so they answer false.
bool Display_TestAll(int32_t width, int32_t height, int32_t frequency, int32_t depth);
bool Display_SetAll(int32_t width, int32_t height, int32_t frequency, int32_t depth);
bool Display_SetSize(int32_t width, int32_t height);
bool Display_SetFrequency(int32_t frequency);
bool Display_SetColourDepth(int32_t depth);
// The cursor in screen pixels; Display_MouseSet moves it only while the window has the focus.
int32_t Display_MouseGetX();
int32_t Display_MouseGetY();
void Display_MouseSet(int32_t x, int32_t y);
// For each adapter 8 doubles: [0..3] the query rectangle clipped to the adapter's work area
// (0s without overlap), [4..7] the work area. Returns the count; *rects is a new
// memory-manager block (null when there are no adapters), freed by the caller.
int32_t Display_GetVisibleRects(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double** rects);
// Requests applied at the next device reset.
void Display_SetMultisample(int32_t type);
void Display_SetVSync(bool on);
