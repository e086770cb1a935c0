/*
 * Turns touches on screen rectangles into key and mouse-button state, and draws, saves and
 * restores those rectangles. A table of fixed size is filled from an INI lookup or a saved stream.
 * Each update builds a bit mask of the touched records, compares it with the mask of the update
 * before and merges the differences into the shared input state. A record's place in the table is
 * its bit in the mask, so records must not move. The table has to be allocated before a record can
 * be handed out.
 */
#include "Files/IO/VirtualButtons.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Constant.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/IO_MainState.h"
#include "Files/IO/IO_State.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/SaveStream.h"
#include "Win32/Window.h"

namespace {

struct ButtonTable {
  std::vector<VirtualButton> records;  // empty until IO_Init
  std::string texture;                 // the INI's "TEXTURE", kept but not drawn with
  // Bit j is set when record j was touched in the last update.
  uint32_t previousMask = 0;
};
ButtonTable g_buttons;

bool InUse(const VirtualButton& button) { return (button.flags & VIRTUAL_BUTTON_IN_USE) != 0; }
bool IsVisible(const VirtualButton& button) { return (button.flags & VIRTUAL_BUTTON_VISIBLE) != 0; }

// The buttons are plain white rectangles over the frame, untextured.
constexpr int32_t kTriangleList = 4;
constexpr float kButtonDepth = 0.5f;
constexpr uint32_t kButtonColour = 0xFFFFFFFFu;

// The low 8 bits of a constant's value, 0 when there is no such constant.
int32_t ConstantByte(const char* name) {
  const ScriptValue* const value = Constant_Find(name);
  if (!value || value->Kind() != VALUE_REAL) return 0;
  // The fraction is cut off first: 13.7 gives 13, and 256 wraps to 0.
  return int32_t(int64_t(value->real)) & 0xFF;
}

// Returns 0 for no key. A "VK_" name is looked up as a constant; other text gives its first
// character's code, so "A" is 65 and "a" is 97. "MB_" names are left to ButtonOf.
int32_t KeyOf(const char* text) {
  if (!text || !*text) return 0;
  if (strncasecmp(text, "VK_", 3) == 0) return ConstantByte(text);
  if (strncasecmp(text, "MB_", 3) == 0 || std::isspace(static_cast<unsigned char>(*text))) return 0;
  return static_cast<unsigned char>(*text);
}

int32_t ButtonOf(const char* text) { return (text && strncasecmp(text, "MB_", 3) == 0) ? ConstantByte(text) : 0; }

// A window position in GUI coordinates: the GUI layer follows the window unless a size was set.
void WindowToGui(int32_t x, int32_t y, int32_t* gx, int32_t* gy) {
  // A GUI 640 wide in a client area 1280 wide gives 0.5, so window x 300 becomes 150.
  const double sx =
      (g_DisplayGUI.width > 0 && g_ClientSize.width > 0) ? double(g_DisplayGUI.width) / g_ClientSize.width : 1.0;
  const double sy =
      (g_DisplayGUI.height > 0 && g_ClientSize.height > 0) ? double(g_DisplayGUI.height) / g_ClientSize.height : 1.0;
  *gx = int32_t(x * sx);
  *gy = int32_t(y * sy);
}

// Consumes its input: a pointer that is down has its state cleared even when it hits no button, so
// a second call sees nothing until the copies are filled again.
uint32_t TouchMask() {
  uint32_t mask = 0;
  for (PointerRecord& pointer : g_io.previousPointers) {
    if ((uint32_t(pointer.state) & kPointerDown) == 0) continue;
    int32_t gx = 0, gy = 0;
    WindowToGui(pointer.x, pointer.y, &gx, &gy);
    for (int j = 0; j < kVirtualButtonTouchable && j < int(g_buttons.records.size()); ++j) {
      const VirtualButton& b = g_buttons.records[j];
      // Left and top edges are inside, right and bottom outside, so two adjoining rectangles never
      // share a point. Shifting a 32-bit mask needs kVirtualButtonTouchable to be at most 32.
      if (InUse(b) && b.x <= gx && gx < b.right && b.y <= gy && gy < b.bottom) mask |= 1u << j;
    }
    pointer.state = 0;  // each copy is handled once
  }
  return mask;
}

// Flags are only ever set here, so input already recorded by a real key or mouse survives. A touch
// lasting three updates gives pressed, held, held, and the update after it gives released.
void Apply(uint8_t& pressed, uint8_t& held, uint8_t& released, bool touched, bool flip) {
  pressed |= uint8_t(touched && flip);
  held |= uint8_t(touched && !flip);
  released |= uint8_t(!touched && flip);
}

void WriteS16(IBuffer* buffer, int16_t value) {
  ScriptValue v;
  v.kind = VALUE_REAL;
  v.flags = 0;
  v.real = value;
  buffer->Write(BUFFER_S16, &v);
}

bool ReadS16(IBuffer* buffer, int16_t* out) {
  // Checked first, so a stream that is cut short is told apart from a stored 0.
  if (buffer->GetPosition() + 2 > buffer->GetUsedSize()) return false;
  ScriptValue v;
  v.kind = VALUE_REAL;
  v.flags = 0;
  v.real = 0;
  const bool ok = buffer->Read(BUFFER_S16, &v) == 0 && v.Kind() == VALUE_REAL;
  *out = ok ? int16_t(v.real) : 0;
  ScriptValue_FreeToUndefined(&v);
  return ok;
}

// The order of the fields has to match IO_SaveVirtualButtons; the chain stops at the first one
// that cannot be read.
bool ReadRecord(IBuffer* buffer, VirtualButton* b) {
  return ReadS16(buffer, &b->flags) && ReadS16(buffer, &b->index) && SaveStream_ReadS32(buffer, &b->x) &&
         SaveStream_ReadS32(buffer, &b->y) && SaveStream_ReadS32(buffer, &b->right) &&
         SaveStream_ReadS32(buffer, &b->bottom) && SaveStream_ReadS32(buffer, &b->w) &&
         SaveStream_ReadS32(buffer, &b->h) && SaveStream_ReadS32(buffer, &b->u) && SaveStream_ReadS32(buffer, &b->v) &&
         SaveStream_ReadS32(buffer, &b->key) && SaveStream_ReadS32(buffer, &b->button);
}

}  // namespace

// A second call leaves the existing table alone, so the buttons in it and pointers to them
// survive.
void IO_AllocVirtualButtonTable() {
  if (!g_buttons.records.empty()) return;
  g_buttons.records.assign(kVirtualButtonRecords, VirtualButton{});
  for (int i = 0; i < kVirtualButtonRecords; ++i) g_buttons.records[i].index = int16_t(i);
  g_buttons.previousMask = 0;
}

void IO_FreeVirtualButtonTable() {
  g_buttons.records.clear();
  // clear keeps the memory; this asks for it to be given back.
  g_buttons.records.shrink_to_fit();
  g_buttons.texture.clear();
  g_buttons.previousMask = 0;
}

// Finds a free record but does not claim it: until the caller sets VIRTUAL_BUTTON_IN_USE, the next
// call returns the same one. Null when the table is full or not allocated.
VirtualButton* IO_AllocVirtualButton() {
  for (VirtualButton& b : g_buttons.records) {
    if (!InUse(b)) return &b;
  }
  return nullptr;
}

// The pointer goes into the table's own storage and is dead after IO_FreeVirtualButtonTable.
VirtualButton* IO_VirtualButtonAt(int32_t index) {
  return (index >= 0 && index < int32_t(g_buttons.records.size())) ? &g_buttons.records[index] : nullptr;
}

// Clearing the flags also hides the button. The other fields keep their old values until the
// record is filled again; an index out of range is ignored.
void IO_FreeVirtualButton(int32_t index) {
  if (VirtualButton* const b = IO_VirtualButtonAt(index)) b->flags = 0;
}

void IO_ClearVirtualButtons() {
  for (VirtualButton& b : g_buttons.records) b.flags = 0;
}

void IO_LoadVirtualButtonsIni(const IniLookup& ini) {
  IO_AllocVirtualButtonTable();
  auto readInt = [&ini](const char* section, const char* key) {
    const char* const text = ini(section, key);
    // A missing entry reads as 0, so an INI without NUM_BUTTONS adds no buttons.
    return text ? int32_t(std::strtol(text, nullptr, 10)) : 0;
  };
  const int count = readInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS");
  if (const char* texture = ini("IO_VIRTUAL_BUTTONS", "TEXTURE")) g_buttons.texture = texture;
  for (int n = 0; n < count; ++n) {
    VirtualButton* const b = IO_AllocVirtualButton();
    if (!b) break;  // no later entry can find a record either
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", n);
    b->x = readInt(section, "X");
    b->y = readInt(section, "Y");
    b->w = readInt(section, "W");
    b->h = readInt(section, "H");
    b->u = readInt(section, "U");
    b->v = readInt(section, "V");
    // Both far edges are exclusive: X 10 and W 50 give right 60, and 59 is the last column that
    // counts as a hit.
    b->right = b->x + b->w;
    b->bottom = b->y + b->h;
    b->key = KeyOf(ini(section, "KEY"));
    b->button = ButtonOf(ini(section, "BUTTON"));
    // In use but not visible: the button can react to touches, yet IO_DrawVirtualButtons passes
    // over it until the visible flag is set.
    b->flags = VIRTUAL_BUTTON_IN_USE;
  }
}

void IO_UpdateVirtualButtons() {
  if (g_buttons.records.empty()) return;
  // Without a touchable record in use and nothing touched last step, no flag can change.
  const size_t touchable = std::min(g_buttons.records.size(), size_t(kVirtualButtonTouchable));
  const bool anyInUse = std::any_of(g_buttons.records.begin(), g_buttons.records.begin() + ptrdiff_t(touchable), InUse);
  if (!anyInUse && g_buttons.previousMask == 0) return;
  const uint32_t mask = TouchMask();
  // With records 0 and 1 touched before and 1 and 2 now, bits 0 and 2 differ: record 0 is
  // released, 1 is held and 2 is pressed.
  const uint32_t changed = g_buttons.previousMask ^ mask;
  for (int j = 0; j < kVirtualButtonTouchable && j < int(g_buttons.records.size()); ++j) {
    const VirtualButton& b = g_buttons.records[j];
    if (!InUse(b)) continue;
    const bool touched = (mask >> j) & 1u;
    const bool flip = (changed >> j) & 1u;
    // A key takes precedence; the mouse button is looked at only when key is 0.
    if (b.key != 0) {
      // Records can come from a saved stream with any key value, and this keeps the index inside
      // the key arrays.
      if (b.key < 0 || b.key >= kKeyCodes) continue;
      Apply(IO_KeyState.pressed[b.key], IO_KeyState.down[b.key], IO_KeyState.released[b.key], touched, flip);
    } else if (b.button >= 1 && b.button <= kMouseButtons) {
      Apply(IO_MouseState.pressed[0][b.button], IO_MouseState.down[0][b.button], IO_MouseState.released[0][b.button],
            touched, flip);
    }
  }
  g_buttons.previousMask = mask;
}

void IO_DrawVirtualButtons() {
  // The vertex request below is sized from this count, so it must use the same test as the drawing
  // loop, which writes 6 vertices for each visible button.
  const auto visible = static_cast<int32_t>(std::count_if(g_buttons.records.begin(), g_buttons.records.end(),
                                                          [](const VirtualButton& b) { return IsVisible(b); }));
  if (visible == 0) return;
  // A GUI size not set (or set to 0) follows the window, so no size divides by zero.
  const float windowWidth = static_cast<float>(WindowSize.width);
  const float windowHeight = static_cast<float>(WindowSize.height);
  const float guiWidth = g_DisplayGUI.width > 0 ? static_cast<float>(g_DisplayGUI.width) : windowWidth;
  const float guiHeight = g_DisplayGUI.height > 0 ? static_cast<float>(g_DisplayGUI.height) : windowHeight;
  if (guiWidth <= 0.0f || guiHeight <= 0.0f) return;  // no window to draw in yet
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  const float ox = static_cast<float>(left);
  const float oy = static_cast<float>(top);
  // Maps GUI units onto the surface between two equal margins: with a window 1000 wide, a GUI 500
  // wide and a left margin of 100, x 250 becomes 250 / 500 * 800 + 100 = 500.
  const auto windowX = [&](int32_t x) { return static_cast<float>(x) / guiWidth * (windowWidth - 2.0f * ox) + ox; };
  const auto windowY = [&](int32_t y) { return static_cast<float>(y) / guiHeight * (windowHeight - 2.0f * oy) + oy; };

  DebugOverlay_BeginDraw();
  auto* v = static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleList, nullptr, kLayoutColourUV, 6 * visible));
  for (const VirtualButton& b : g_buttons.records) {
    // Without vertex memory nothing is written, but DebugOverlay_EndDraw still runs to match the
    // begin.
    if (!v) break;
    if (!IsVisible(b)) continue;
    const float x0 = windowX(b.x), y0 = windowY(b.y), x1 = windowX(b.right), y1 = windowY(b.bottom);
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}}) {
      *v++ = VertexColourUV{x, y, kButtonDepth, kButtonColour, 0.0f, 0.0f};
    }
  }
  DebugOverlay_EndDraw();
}

// IO_LoadVirtualButtons and ReadRecord read this layout back in the same order, so a change here
// has to be made there too.
void IO_SaveVirtualButtons(IBuffer* buffer) {
  SaveStream_WriteS32(buffer, kGameSaveMark);
  SaveStream_WriteS32(buffer, int32_t(g_buttons.records.size()));
  for (const VirtualButton& b : g_buttons.records) {
    WriteS16(buffer, b.flags);
    WriteS16(buffer, b.index);
    for (const int32_t value : {b.x, b.y, b.right, b.bottom, b.w, b.h, b.u, b.v, b.key, b.button}) {
      SaveStream_WriteS32(buffer, value);
    }
  }
}

// With apply false the block is only checked and stepped over, leaving the table as it is.
bool IO_LoadVirtualButtons(IBuffer* buffer, bool apply) {
  int32_t mark = 0, count = 0;
  if (!SaveStream_ReadS32(buffer, &mark) || mark != kGameSaveMark || !SaveStream_ReadS32(buffer, &count)) return false;
  if (count < 0) return false;
  // Read everything first, so a stream cut short changes nothing.
  std::vector<VirtualButton> read;
  // The list grows as records arrive, so a count far above what the stream holds ends at the first
  // failed read instead of reserving memory for it.
  for (int32_t i = 0; i < count; ++i) {
    VirtualButton b;
    if (!ReadRecord(buffer, &b)) return false;
    read.push_back(b);
  }
  if (!apply) return true;
  if (g_buttons.records.empty()) IO_AllocVirtualButtonTable();
  // Saved records beyond the table's size are dropped, and table records beyond the saved ones
  // keep their values.
  for (size_t i = 0; i < read.size() && i < g_buttons.records.size(); ++i) g_buttons.records[i] = read[i];
  return true;
}
