/*
 * Gathers window messages in g_io.pending as they arrive and publishes them once per step to
 * g_io.live, IO_KeyState and IO_MouseState. IO_Update clears the mouse's one-step flags, then
 * either lets IO_PlaybackStep fill the live state or applies the pending input, polls the pads and
 * updates the virtual buttons; recording comes last, so that a block holds the finished step. Held
 * flags carry over between steps, while applying uses up the pressed, released and wheel flags. A
 * change meant to outlast the next apply has to reach the pending half as well as the live one.
 */
#include "Files/IO/IO_Main.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_MainState.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/VirtualButtons.h"
#include "host/window/Window.h"

InputModuleState g_io;

namespace {

// The cast turns a negative key into a huge unsigned number, so one comparison rejects both ends:
// -1 becomes 4294967295 and is refused, 255 passes.
bool KeyOutOfRange(int32_t key) { return uint32_t(key) > 255u; }
bool ButtonOutOfRange(int32_t button) { return button < 1 || button > kMouseButtons; }

// Writes the mouse's record at once, not through the pending state. The next apply replaces x and
// y with the pending mouse position but leaves state alone, so the down value stays until button 1
// goes up or the records are cleared.
void SetPointerZero(int32_t state, int32_t x, int32_t y) {
  PointerRecord& record = g_io.pointers[0];
  record.state = state;
  record.x = x;
  record.y = y;
  record.fifth = 0;
}

// Values set before the first step (by script or by messages) are carried into the pending state,
// so that the first update does not overwrite them.
void CopyLiveToPendingOnce() {
  // Only the first apply gets past this line. On a later one the copy would replace the messages
  // gathered since the last step with the previous step's values.
  if (!g_io.firstApply) return;
  g_io.firstApply = false;
  PendingInput& pending = g_io.pending;
  const LiveInput& live = g_io.live;
  pending.lastChar = live.lastChar;
  std::memcpy(pending.string, live.string, sizeof pending.string);
  pending.lastKey = live.lastKey;
  pending.key = live.key;
  std::memcpy(pending.held, IO_KeyState.down, sizeof pending.held);
  std::memcpy(pending.pressed, IO_KeyState.pressed, sizeof pending.pressed);
  std::memcpy(pending.released, IO_KeyState.released, sizeof pending.released);
  pending.mouseButton = live.mouseButton[0];
  pending.mouseLastButton = live.mouseLastButton[0];
  std::memcpy(pending.mouseHeld, IO_MouseState.down[0], sizeof pending.mouseHeld);
  std::memcpy(pending.mousePressed, IO_MouseState.pressed[0], sizeof pending.mousePressed);
  std::memcpy(pending.mouseReleased, IO_MouseState.released[0], sizeof pending.mouseReleased);
  pending.wheelUp = IO_MouseState.wheelUp[0];
  pending.wheelDown = IO_MouseState.wheelDown[0];
}

void ReadCursor() {
  // Without a backend the last cursor position stays. It is in screen pixels, apart from the
  // client-pixel position that mouse messages bring.
  if (IWindowBackend* const backend = HostWindow_Backend()) {
    const WindowPoint point = backend->GetGlobalMouse();
    g_io.live.cursorX = point.x;
    g_io.live.cursorY = point.y;
  }
}

// Sixteen key flags at once: every step moves all 256 keys' flags, and a plain memset or memcpy
// of 256 bytes compiles to a string instruction whose start-up costs more than the whole move.
using KeyChunk = uint8_t __attribute__((vector_size(16)));
// The loop in TakePendingKeys has no tail handling, so a key count that is not a multiple of 16
// would make its last chunk run past the arrays.
static_assert(kKeyCodes % sizeof(KeyChunk) == 0);

KeyChunk LoadChunk(const uint8_t* at) {
  KeyChunk chunk;
  // The copy works at any address; reading through a cast KeyChunk pointer would demand 16-byte
  // alignment, which byte arrays do not promise.
  std::memcpy(&chunk, at, sizeof chunk);
  return chunk;
}

void StoreChunk(uint8_t* at, KeyChunk chunk) { std::memcpy(at, &chunk, sizeof chunk); }

// The step's key flags become the pending ones (down those held, pressed and released those that
// came since the last step), and the pending presses and releases start again from none.
void TakePendingKeys() {
  PendingInput& pending = g_io.pending;
  KeyChunk none = {};
  // Hidden from the optimiser: stores of a known zero become one memset of both pending arrays,
  // which compiles to that string instruction again.
  asm("" : "+m"(none));
  for (size_t at = 0; at < size_t(kKeyCodes); at += sizeof(KeyChunk)) {
    // held is copied but not cleared: a key stays down over many steps until its key-up message
    // resets it.
    StoreChunk(IO_KeyState.down + at, LoadChunk(pending.held + at));
    StoreChunk(IO_KeyState.pressed + at, LoadChunk(pending.pressed + at));
    StoreChunk(IO_KeyState.released + at, LoadChunk(pending.released + at));
    // Must follow the copies above, or the step would lose its presses and releases.
    StoreChunk(pending.pressed + at, none);
    StoreChunk(pending.released + at, none);
  }
}

// Covers every device, and has to run before IO_ApplyPendingInput, which ORs into pressed and
// released: a flag left over would show for a second step.
void ClearMouseStepFlags() {
  std::memset(IO_MouseState.pressed, 0, sizeof IO_MouseState.pressed);
  std::memset(IO_MouseState.released, 0, sizeof IO_MouseState.released);
  std::memset(IO_MouseState.wheelUp, 0, sizeof IO_MouseState.wheelUp);
  std::memset(IO_MouseState.wheelDown, 0, sizeof IO_MouseState.wheelDown);
}

}  // namespace

// ---- Hand-offs ------------------------------------------------------------------------------------

void IO_OnKeyDown(int code, int, bool repeat) {
  const int32_t key = IO_MapKey(code);
  // Checked after mapping, because IO_SetKeyMap limits only the index and an entry may hold a
  // value outside 0..255.
  if (KeyOutOfRange(key)) return;
  PendingInput& pending = g_io.pending;
  // Remembers the key that was current before this message. Down 65, then down 66, leaves
  // previousKey 65 and key 66, so that IO_OnKeyUp can fall back to 65.
  if (pending.previousKey != pending.key) pending.previousKey = pending.key;
  pending.lastKey = key;
  pending.key = key;
  // Has to test held before the next line sets it. A repeat for a key whose flags were cleared
  // meanwhile makes it held again, but does not count as a new press.
  if (pending.held[key] != 1 && !repeat) pending.pressed[key] = 1;
  pending.held[key] = 1;
}

void IO_OnKeyUp(int code, int) {
  const int32_t key = IO_MapKey(code);
  if (KeyOutOfRange(key)) return;
  PendingInput& pending = g_io.pending;
  // Releasing a key other than the current one leaves key alone. With 66 current and previousKey
  // 65, releasing 66 gives 65 if that is still held, otherwise 0.
  if (key == pending.key) {
    const int32_t previous = pending.previousKey;
    const bool previousHeld = !KeyOutOfRange(previous) && pending.held[previous] == 1;
    pending.key = (previousHeld && previous != key) ? previous : 0;
  }
  pending.held[key] = 0;
  // pressed is left as it is, so a key tapped between two steps shows both pressed and released in
  // the next one, with down 0.
  pending.released[key] = 1;
}

void IO_OnChar(int unit) {
  PendingInput& pending = g_io.pending;
  pending.lastChar = uint16_t(unit);
  int32_t& length = g_io.stringLength;
  // Typing fills at most 1023 units. At 1023 the unit at index 1022 moves to index 0, and the new
  // character lands at index 1, giving length 2.
  if (length >= kKeyboardStringMax - 1) {
    // A full buffer starts again from its last unit.
    pending.string[0] = length > 0 ? pending.string[length - 1] : 0;
    length = 1;
    pending.string[1] = 0;
  }
  if (unit == 8) {
    // Keeps the rule that string[length] is the terminator; on an empty text there is nothing to
    // remove.
    if (length > 0) pending.string[--length] = 0;
    return;
  }
  if (unit < 32) return;
  pending.string[length++] = uint16_t(unit);
  pending.string[length] = 0;
}

void IO_OnMouseDown(int button, int x, int y) {
  if (ButtonOutOfRange(button)) return;
  PendingInput& pending = g_io.pending;
  ++g_io.mouseDownMessages;
  pending.mouseLastButton = button;
  pending.mouseButton = button;
  // A second down message without an up in between does not count as a new press.
  if (pending.mouseHeld[button] == 0) pending.mousePressed[button] = 1;
  pending.mouseHeld[button] = 1;
  if (button == 1) SetPointerZero(int32_t(kPointerLeftDown), x, y);
}

void IO_OnMouseUp(int button, int x, int y) {
  if (ButtonOutOfRange(button)) return;
  PendingInput& pending = g_io.pending;
  // Any release sets this to 0, even while another button is held; there is no fallback as there
  // is for keys.
  pending.mouseButton = 0;
  pending.mouseHeld[button] = 0;
  // Unlike with keys, the release takes back a press that no step has seen yet: down and up
  // between two steps give released 1 and pressed 0.
  pending.mousePressed[button] = 0;
  pending.mouseReleased[button] = 1;
  if (button == 1) SetPointerZero(0, x, y);
}

void IO_OnWheelUp(int, int, int, bool* handled) {
  // A flag, not a count: several notches between two steps read as one.
  g_io.pending.wheelUp = 1;
  if (handled) *handled = true;
}

void IO_OnWheelDown(int, int, int, bool* handled) {
  g_io.pending.wheelDown = 1;
  if (handled) *handled = true;
}

void IO_SetPendingMousePosition(int x, int y) {
  g_io.pending.mouseX = x;
  g_io.pending.mouseY = y;
}

void IO_RegisterPauseEvent() { g_io.pauseRequested = true; }

bool IO_TakePauseRequest() {
  const bool requested = g_io.pauseRequested;
  // Reading uses up the request, and several requests made before it count as one.
  g_io.pauseRequested = false;
  return requested;
}

// ---- Life cycle -----------------------------------------------------------------------------------

void IO_Init() {
  // Empties only the previous-frame copy; the live pointer records keep their values, unlike in
  // IO_ClearInputStateBlock.
  std::fill(std::begin(g_io.previousPointers), std::end(g_io.previousPointers), PointerRecord{});
  IO_Clear();
  IO_ResetKeyMap();
  IO_OpenRecordFile();
  IO_AllocVirtualButtonTable();
  Gamepad_Init();
}

void IO_Clear() {
  g_io.live.string[0] = 0;
  std::memcpy(g_io.pending.string, g_io.live.string, sizeof g_io.pending.string);
  // Goes to 0 together with both strings, because IO_OnChar writes its next unit at this index.
  g_io.stringLength = 0;
  IO_ClearKeys();
  PendingInput& pending = g_io.pending;
  // Only device 0 is reset from here on, the one device that the pending state feeds.
  g_io.live.mouseLastButton[0] = g_io.live.mouseButton[0] = 0;
  pending.mouseLastButton = pending.mouseButton = 0;
  IO_MouseState.wheelUp[0] = IO_MouseState.wheelDown[0] = 0;
  pending.wheelUp = pending.wheelDown = 0;
  std::memset(IO_MouseState.down[0], 0, sizeof IO_MouseState.down[0]);
  std::memset(IO_MouseState.pressed[0], 0, sizeof IO_MouseState.pressed[0]);
  std::memset(IO_MouseState.released[0], 0, sizeof IO_MouseState.released[0]);
  std::memset(pending.mouseHeld, 0, sizeof pending.mouseHeld);
  std::memset(pending.mousePressed, 0, sizeof pending.mousePressed);
  std::memset(pending.mouseReleased, 0, sizeof pending.mouseReleased);
}

void IO_ClearInputStateBlock() {
  std::fill(std::begin(g_io.pointers), std::end(g_io.pointers), PointerRecord{});
  std::fill(std::begin(g_io.previousPointers), std::end(g_io.previousPointers), PointerRecord{});
}

void IO_CopyInputStateToPrevious() { std::memcpy(g_io.previousPointers, g_io.pointers, sizeof g_io.pointers); }

void IO_Update() {
  ClearMouseStepFlags();
  if (g_io.playback) {
    // Applying pending input overwrites these arrays, but playback may not: once the file has
    // ended no block is read, and the last block's presses would otherwise repeat in every step.
    std::memset(IO_KeyState.pressed, 0, sizeof IO_KeyState.pressed);
    std::memset(IO_KeyState.released, 0, sizeof IO_KeyState.released);
    IO_PlaybackStep();
  } else {
    IO_ApplyPendingInput();
    UpdateGamepads();
    IO_UpdateVirtualButtons();
  }
  if (g_io.recording) IO_RecordStep();
}

void IO_ApplyPendingInput() {
  CopyLiveToPendingOnce();
  ReadCursor();
  PendingInput& pending = g_io.pending;
  LiveInput& live = g_io.live;
  // One pending position feeds the window position, device 0 and pointer record 0, which therefore
  // agree after each apply.
  live.windowMouseX = live.deviceMouseX[0] = g_io.pointers[0].x = pending.mouseX;
  live.windowMouseY = live.deviceMouseY[0] = g_io.pointers[0].y = pending.mouseY;
  g_io.pointers[0].fifth = 0;
  live.lastChar = pending.lastChar;
  // The units up to the terminator: those after it carry no meaning.
  const size_t units = size_t(std::clamp(g_io.stringLength + 1, 1, kKeyboardStringUnits));
  std::memcpy(live.string, pending.string, units * sizeof live.string[0]);
  live.key = pending.key;
  live.lastKey = pending.lastKey;
  TakePendingKeys();
  live.mouseButton[0] = pending.mouseButton;
  live.mouseLastButton[0] = pending.mouseLastButton;
  std::memcpy(IO_MouseState.down[0], pending.mouseHeld, sizeof pending.mouseHeld);
  IO_MouseState.wheelUp[0] = pending.wheelUp;
  IO_MouseState.wheelDown[0] = pending.wheelDown;
  for (int button = 1; button <= kMouseButtons; ++button) {
    // ClearMouseStepFlags emptied these flags at the start of the step, so the OR leaves just the
    // pending ones.
    IO_MouseState.pressed[0][button] |= pending.mousePressed[button];
    IO_MouseState.released[0][button] |= pending.mouseReleased[button];
  }
  // Used up here, after the copies, so that each notch, press or release shows in one step only.
  pending.wheelUp = pending.wheelDown = 0;
  std::memset(pending.mousePressed, 0, sizeof pending.mousePressed);
  std::memset(pending.mouseReleased, 0, sizeof pending.mouseReleased);
}

void IO_End() {
  Gamepad_Shutdown();
  IO_CloseRecordFile();
  IO_FreeVirtualButtonTable();
}

// ---- Keys -----------------------------------------------------------------------------------------

void IO_KeyClear(int32_t key) {
  if (KeyOutOfRange(key)) return;
  IO_KeyState.down[key] = IO_KeyState.pressed[key] = IO_KeyState.released[key] = 0;
  // Without this the next apply would bring the flags back. A key still physically down becomes
  // held again with its next auto-repeat, but not pressed.
  g_io.pending.held[key] = g_io.pending.pressed[key] = g_io.pending.released[key] = 0;
}

void IO_ClearKeys() {
  g_io.live.key = g_io.live.lastKey = 0;
  g_io.live.lastChar = 0;
  // previousKey may keep its old value: IO_OnKeyUp uses it only while its held flag is 1, and all
  // of those are cleared below.
  g_io.pending.key = g_io.pending.lastKey = 0;
  g_io.pending.lastChar = 0;
  std::memset(&IO_KeyState, 0, sizeof IO_KeyState);
  std::memset(g_io.pending.held, 0, sizeof g_io.pending.held);
  std::memset(g_io.pending.pressed, 0, sizeof g_io.pending.pressed);
  std::memset(g_io.pending.released, 0, sizeof g_io.pending.released);
}

int32_t IO_MapKey(int32_t key) { return KeyOutOfRange(key) ? key : g_io.keyMap[key]; }

void IO_SetKeyMap(int32_t key, int32_t value) {
  if (!KeyOutOfRange(key)) g_io.keyMap[key] = value;
}

void IO_ResetKeyMap() {
  for (int32_t key = 0; key < kKeyCodes; ++key) g_io.keyMap[key] = key;
}

// ---- Mouse ----------------------------------------------------------------------------------------

void IO_MouseButtonClear(int32_t button, int32_t device) {
  if (ButtonOutOfRange(button) || device < 0 || device >= kMouseDevices) return;
  IO_MouseState.down[device][button] = IO_MouseState.pressed[device][button] = 0;
  IO_MouseState.released[device][button] = 0;
  // The pending state has no arrays for other devices.
  if (device != 0) return;
  g_io.pending.mouseHeld[button] = g_io.pending.mousePressed[button] = g_io.pending.mouseReleased[button] = 0;
}

void IO_GetDeviceMouse(int32_t device, int32_t* x, int32_t* y) {
  // An unknown device yields (0, 0). Both results are written in every case, so x and y must not
  // be null.
  const bool known = device >= 0 && device < kMouseDevices;
  *x = known ? g_io.live.deviceMouseX[device] : 0;
  *y = known ? g_io.live.deviceMouseY[device] : 0;
}

void IO_GetWindowMouse(int device, int32_t* x, int32_t* y) { IO_GetDeviceMouse(device, x, y); }

// Reads the pending half, so code that handles messages without running a step still notices a new
// key.
int32_t IO_PendingLastKey() { return g_io.pending.lastKey; }
uint32_t IO_MouseDownMessages() { return g_io.mouseDownMessages; }
