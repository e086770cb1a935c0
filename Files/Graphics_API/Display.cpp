/*
 * Builds a table of the machine's hardware graphics adapters with their desktops, work areas and
 * display modes, and answers display, mouse, multisample and vertical-sync requests.
 * GR_D3D_EnumerateAdapters fills the table from the graphics system; the Intel check, the mode
 * search and the visible rectangles read it, so they find nothing until it has run. The desktop
 * getters bypass the table and ask the graphics system on each call. Mouse requests go to the
 * window backend, and sync and multisample settings are handed to the device code.
 */
#include "Files/Graphics_API/Display.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Platform/MemoryManager.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"
#include "host/window/Window.h"

namespace {

// Records point at one another through master and nextInGroup, so the array must not be moved or
// copied while those links are in use.
AdapterInfo* g_adapters = nullptr;
int32_t g_adapterCount = 0;
bool g_vanillaGraphics = false;

// The first adapter's desktop as the graphics system reports it now.
bool FirstDesktop(DeviceAdapterInfo& info) {
  // Index 0 is the system's ordinal, not a table index: when ordinal 0 is software-only,
  // g_adapters[0] describes a different adapter.
  IGraphicsSystem* system = GR_D3D_System();
  return system && system->AdapterInfo(0, info) && info.desktopKnown;
}

}  // namespace

// Each record owns its mode list, so the lists are freed before the table. Pointers handed out by
// GR_D3D_Adapter and GR_D3D_FindMode dangle afterwards.
void GR_D3D_FreeAdapters() {
  for (int32_t i = 0; i < g_adapterCount; ++i) MEM_FREE(g_adapters[i].modes);
  MEM_FREE(g_adapters);
  g_adapters = nullptr;
  g_adapterCount = 0;
}

void GR_D3D_EnumerateAdapters() {
  GR_D3D_FreeAdapters();
  IGraphicsSystem* system = GR_D3D_System();
  if (!system) return;
  const int32_t n = system->AdapterCount();
  if (n <= 0) return;
  // Sized for every adapter the system reports; skipped ones leave unused records at the end.
  g_adapters = static_cast<AdapterInfo*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(n) * sizeof(AdapterInfo)));
  int32_t filled = 0;
  for (int32_t j = 0; j < n; ++j) {
    AdapterInfo& record = g_adapters[filled];
    memset(&record, 0, sizeof record);
    DeviceAdapterInfo info;
    // A software-only adapter is not counted; its record is reused for the next ordinal.
    if (!system->AdapterInfo(j, info) || !info.hardware) continue;
    memcpy(record.description, info.description, sizeof record.description);
    memcpy(record.deviceName, info.deviceName, sizeof record.deviceName);
    // The copies take the full array size, so a name that fills its array would otherwise have no
    // terminator.
    record.description[sizeof record.description - 1] = '\0';
    record.deviceName[sizeof record.deviceName - 1] = '\0';
    // Clamped first, because a negative size cast to unsigned would become huge: -1 would turn
    // into 4294967295.
    record.groupSize = static_cast<uint32_t>(std::max(0, info.groupSize));
    record.ordinal = j;
    if (info.desktopKnown) {
      record.desktopX = info.desktopX;
      record.desktopY = info.desktopY;
      record.desktopWidth = info.desktop.width;
      record.desktopHeight = info.desktop.height;
      record.desktopBits = info.desktop.bitsPerPixel;
      record.desktopRefresh = info.desktop.refreshRate;
      record.interlaced = info.interlaced ? 1 : 0;
    } else {
      record.desktopWidth = 640;
      record.desktopHeight = 480;
      record.desktopBits = 8;
      record.desktopRefresh = 60;
    }
    if (info.workAreaKnown) {
      record.workLeft = info.workArea.left;
      record.workTop = info.workArea.top;
      record.workRight = info.workArea.right;
      record.workBottom = info.workArea.bottom;
      record.workAreaKnown = true;
    }
    // Only 16- and 32-bit modes are listed, in the system's order.
    const int32_t modeTotal = system->ModeCount(j);
    // Modes are counted first so the list can be allocated at its exact length, then read again to
    // fill it.
    int32_t kept = 0;
    for (int32_t m = 0; m < modeTotal; ++m) {
      DeviceDisplayMode mode;
      if (system->Mode(j, m, mode) && (mode.bitsPerPixel == 16 || mode.bitsPerPixel == 32)) ++kept;
    }
    if (kept > 0) {
      record.modes =
          static_cast<DisplayModeInfo*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(kept) * sizeof(DisplayModeInfo)));
      // The bound on kept protects the allocation should the second pass accept more modes than
      // the first.
      for (int32_t m = 0; m < modeTotal && record.modeCount < kept; ++m) {
        DeviceDisplayMode mode;
        if (!system->Mode(j, m, mode) || (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32)) continue;
        // The stored m is the mode's index in the system's own list, which differs from its
        // position here once other depths have been left out.
        record.modes[record.modeCount++] = DisplayModeInfo{static_cast<uint16_t>(mode.width),
                                                           static_cast<uint16_t>(mode.height),
                                                           static_cast<uint8_t>(mode.bitsPerPixel),
                                                           static_cast<uint8_t>(mode.refreshRate & 0xFF),
                                                           static_cast<uint16_t>(m),
                                                           static_cast<uint32_t>(j)};
      }
    }
    if (record.desktopWidth < record.desktopHeight) record.flags |= AdapterFlag_Portrait;
    if (info.groupSize == 0) {
      record.flags |= AdapterFlag_Secondary;
      record.masterOrdinal = info.masterOrdinal;
    }
    ++filled;
  }
  // Set only after the records are filled; until then the count is 0 and GR_D3D_Adapter returns
  // null.
  g_adapterCount = filled;
  // Each secondary adapter goes to the head of its master's list.
  for (int32_t s = 0; s < g_adapterCount; ++s) {
    AdapterInfo& secondary = g_adapters[s];
    if (!(secondary.flags & AdapterFlag_Secondary)) continue;
    for (int32_t m = 0; m < g_adapterCount; ++m) {
      // masterOrdinal is a system ordinal, so it is matched against the ordinal field and not used
      // as an index. With ordinal 0 skipped, ordinal 1 sits at index 0.
      if (m == s || g_adapters[m].ordinal != secondary.masterOrdinal) continue;
      secondary.master = &g_adapters[m];
      // Inserting at the head reverses the order: secondaries 1 and 2 of master 0 end up as 0, 2,
      // 1.
      secondary.nextInGroup = g_adapters[m].nextInGroup;
      g_adapters[m].nextInGroup = &secondary;
    }
  }
}

int32_t GR_D3D_AdapterCount() { return g_adapterCount; }

AdapterInfo* GR_D3D_Adapter(int32_t index) {
  return index >= 0 && index < g_adapterCount ? &g_adapters[index] : nullptr;
}

void GR_D3D_SetVanillaGraphics(bool on) { g_vanillaGraphics = on; }

// Needs the adapters enumerated and the vanilla setting made beforehand. It only ever turns
// ManualClears on, so a value set elsewhere survives.
void GR_D3D_CheckIntelAdapter() {
  if (g_vanillaGraphics || g_adapterCount == 0) return;
  char lower[512];
  for (size_t i = 0; i < sizeof lower; ++i) {
    // The cast keeps characters above 127 from reaching tolower as negative values, which is
    // undefined.
    lower[i] = static_cast<char>(tolower(static_cast<unsigned char>(g_adapters[0].description[i])));
  }
  lower[sizeof lower - 1] = '\0';
  if (strstr(lower, "intel")) {
    ManualClears = true;
    g_RunnerLog->Output("Switching to manual clears\n");
  }
}

// The result points into the first adapter's mode list and lasts until the adapters are freed or
// enumerated again.
const DisplayModeInfo* GR_D3D_FindMode(int32_t width, int32_t height) {
  if (g_adapterCount == 0) return nullptr;
  const AdapterInfo& adapter = g_adapters[0];
  const DisplayModeInfo* result = nullptr;
  int64_t bestHeight = 999999999, bestWidth = 999999999;
  for (int32_t i = 0; i < adapter.modeCount; ++i) {
    const DisplayModeInfo& mode = adapter.modes[i];
    const int64_t dh = static_cast<int64_t>(mode.height) - height;
    // Modes shorter than the request are passed over: for 1024x768, 1280x720 gives dh = -48 and is
    // skipped, while 1920x1080 gives 312 and qualifies.
    if (dh >= 0 && dh < bestHeight) {
      result = &mode;
      const int64_t dw = static_cast<int64_t>(mode.width) - width;
      if (dw >= 0 && dw < bestWidth) {
        bestHeight = dh;
        bestWidth = dw;
      }
    }
  }
  if (result) return result;
  // Reached only when no mode is tall enough; the mode whose area is closest in proportion wins.
  // For 3840x2160, 1920x1080 scores 0.75 and 2560x1440 about 0.56, so the latter is taken. A zero
  // width makes the ratio infinite and the result null.
  const double area = static_cast<double>(width) * height;
  double best = 99999999.0;
  for (int32_t i = 0; i < adapter.modeCount; ++i) {
    const DisplayModeInfo& mode = adapter.modes[i];
    const double d = std::fabs(1.0 - (static_cast<double>(mode.width) * mode.height) / area);
    if (d < best) {
      best = d;
      // On equal area a 32-bit mode replaces a 16-bit one, and between 32-bit modes the refresh
      // rate nearer 60 wins.
      result = &mode;
    } else if (d == best && result && mode.bitsPerPixel == 32 &&
               (result->bitsPerPixel != 32 || std::abs(mode.refreshRate - 60) < std::abs(result->refreshRate - 60))) {
      result = &mode;
    }
  }
  return result;
}

// Like the three getters below, gives -1 when there is no graphics system or the desktop is
// unknown.
int32_t Display_GetWidth() {
  DeviceAdapterInfo info;
  return FirstDesktop(info) ? info.desktop.width : -1;
}

int32_t Display_GetHeight() {
  DeviceAdapterInfo info;
  return FirstDesktop(info) ? info.desktop.height : -1;
}

int32_t Display_GetColourDepth() {
  DeviceAdapterInfo info;
  return FirstDesktop(info) ? info.desktop.bitsPerPixel : -1;
}

int32_t Display_GetFrequency() {
  DeviceAdapterInfo info;
  return FirstDesktop(info) ? info.desktop.refreshRate : -1;
}

// Exclusive display-mode changes have no counterpart on this platform's window systems.
bool Display_TestAll(int32_t, int32_t, int32_t, int32_t) { return false; }
bool Display_SetAll(int32_t, int32_t, int32_t, int32_t) { return false; }
bool Display_SetSize(int32_t, int32_t) { return false; }
bool Display_SetFrequency(int32_t) { return false; }
bool Display_SetColourDepth(int32_t) { return false; }

int32_t Display_MouseGetX() {
  IWindowBackend* backend = HostWindow_Backend();
  return backend ? backend->GetGlobalMouse().x : 0;
}

int32_t Display_MouseGetY() {
  IWindowBackend* backend = HostWindow_Backend();
  return backend ? backend->GetGlobalMouse().y : 0;
}

void Display_MouseSet(int32_t x, int32_t y) {
  IWindowBackend* backend = HostWindow_Backend();
  // Without focus the request is dropped, so a game in the background does not pull the pointer
  // away from another program.
  if (backend && g_HasFocus) backend->WarpMouseGlobal(x, y);
}

// Hands the caller a newly allocated array of eight doubles per adapter and returns the number of
// adapters, not of doubles. The first four are the overlap with the given rectangle, the last four
// the adapter's work area.
int32_t Display_GetVisibleRects(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double** rects) {
  *rects = nullptr;
  if (g_adapterCount == 0) return 0;
  double* out = static_cast<double*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(g_adapterCount) * 8 * sizeof(double)));
  for (int32_t i = 0; i < g_adapterCount; ++i) {
    const AdapterInfo& a = g_adapters[i];
    double* r = out + i * 8;
    const int32_t left = a.workAreaKnown ? a.workLeft : 0, top = a.workAreaKnown ? a.workTop : 0;
    const int32_t right = a.workAreaKnown ? a.workRight : 0, bottom = a.workAreaKnown ? a.workBottom : 0;
    r[4] = left;
    r[5] = top;
    r[6] = right;
    r[7] = bottom;
    // Strict comparisons, so rectangles that merely touch do not overlap and keep zeros. For x
    // 1800 to 2200, a work area from 0 to 1920 yields 1800 to 1920, and its neighbour from 1920 to
    // 3840 yields 1920 to 2200.
    if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
      r[0] = std::max(x1, left);
      r[1] = std::max(y1, top);
      r[2] = std::min(x2, right);
      r[3] = std::min(y2, bottom);
    }
  }
  *rects = out;
  return g_adapterCount;
}

// Type and swap effect change together because Direct3D allows multisampling only with the discard
// effect. Any other type, such as 3, counts as 0 and selects copy.
void Display_SetMultisample(int32_t type) {
  if (type == 2 || type == 4 || type == 8 || type == 16) {
    GR_D3D_SetMultisampleType(type);
    GR_D3D_SetDefaultSwapEffect(DeviceSwapEffect::Discard);
  } else {
    GR_D3D_SetMultisampleType(0);
    GR_D3D_SetDefaultSwapEffect(DeviceSwapEffect::Copy);
  }
}

// Uses the request form, so the change waits for the next device reset.
void Display_SetVSync(bool on) { GR_D3D_RequestVSync(on); }
