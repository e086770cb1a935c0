/*
 * Turns device reports and raw readings from the input back end into per-slot button and axis
 * values that scripts can query. Gamepad_Init must build the table first; each step UpdateGamepads
 * lets the back end report through Gamepad_OnDevice, which binds or frees slots, and then PollSlot
 * scales one reading per connected slot into CGamepad::Update. Pressed and released are
 * differences between the last two updates. The joystick events take another path: they go by the
 * attach-order list in g_pads and read the back end directly, so they need no slot.
 */
#include "Files/IO/Gamepad_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/IO_State.h"
#include "Files/Object/EventPasses.h"
#include "Files/Object/Object.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/GameHeader.h"
#include "host/input/Input.h"

namespace {

constexpr int kTotalSlots = kControllerSlots + kJoystickSlots;
constexpr int32_t kNoDevice = -1;
// The joystick events: the mouse event's subtypes for the first and second joystick.
constexpr int32_t kJoystick1Left = 16, kJoystick1Button0 = 20;
// Button events are numbered from the base plus 1, so the first joystick's eight buttons raise 21
// to 28 and the second's 36 to 43.
constexpr int32_t kJoystick2Left = 31, kJoystick2Button0 = 35;
constexpr int kJoystickEventButtons = 8;

// The controller descriptions by subtype; empty where a subtype keeps the description.
const char* ControllerDescription(InputControllerType type) {
  switch (type) {
    case InputControllerType::Gamepad:
      return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
    case InputControllerType::Wheel:
      return "Xbox 360 Controller (XInput WHEEL)";
    case InputControllerType::ArcadeStick:
      return "Xbox 360 Controller (XInput ARCADE STICK)";
    case InputControllerType::FlightStick:
      return "Xbox 360 Controller (XInput FLIGHT STICK)";
    case InputControllerType::DancePad:
      return "Xbox 360 Controller (XInput DANCE PAD)";
    case InputControllerType::Guitar:
      return "Xbox 360 Controller (XInput GUITAR)";
    case InputControllerType::DrumKit:
      return "Xbox 360 Controller (XInput DRUM KIT)";
    default:
      return nullptr;
  }
}

struct AttachedDevice {
  int32_t device;
  std::string name;
};

struct GamepadModule {
  std::vector<std::unique_ptr<CGamepad>> slots;
  // Zero is not the free mark: Gamepad_Init writes kNoDevice into the entries it makes slots for,
  // and searches stop at slots.size(), so entries beyond the table are not looked at.
  int32_t device[kTotalSlots] = {};       // the back end's device in each slot, or kNoDevice
  std::vector<int> freeJoystickSlots;     // last in, first out
  std::vector<AttachedDevice> joysticks;  // every attached device, in attach order (the first two drive events)
  bool warned = false;
  int joystickEventsKnown = -1;  // -1 not looked at yet, 0 no object has any, 1 some has
};
GamepadModule g_pads;

IInputBackend* Backend() { return HostInput_Backend(); }

// The game's options may switch the controller slots off (bit 2 of the header's controller flags).
bool ControllersEnabled() { return (GameHeader_ControllerFlags() & 0x4u) != 0; }

// A CGamepad does not store its own index, so it is found by address; -1 means the pad is not in
// the table.
int SlotIndexOf(const CGamepad* pad) {
  for (size_t i = 0; i < g_pads.slots.size(); ++i) {
    if (g_pads.slots[i].get() == pad) return int(i);
  }
  return -1;
}

// Each pair is a key, a number and a string, the string being null for a numeric value. The map
// belongs to the queue once the event is queued, so it must not be touched afterwards.
void QueuePadEvent(int slot, bool connected) {
  const int32_t map = DsMap_CreateWithPairs(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                                            "pad_index", double(slot), nullptr);
  Async_QueueEvent(map, kGamepadSystemEvent);
}

int SlotOfDevice(int32_t device) {
  for (int i = 0; i < int(g_pads.slots.size()); ++i) {
    if (g_pads.device[i] == device) return i;
  }
  return -1;
}

void Attach(const InputDeviceEvent& event) {
  // Listed before any slot is looked for, so a device that gets no slot still counts for
  // Joystick_Read and Joystick_Name.
  g_pads.joysticks.push_back({event.device, event.name});
  int slot = -1;
  if (event.kind == InputDeviceKind::Controller) {
    if (!ControllersEnabled()) return;
    for (int i = 0; i < kControllerSlots && i < int(g_pads.slots.size()); ++i) {
      if (g_pads.device[i] == kNoDevice) {
        slot = i;
        break;
      }
    }
    if (slot < 0) return;  // a fifth controller gets no slot
    g_pads.device[slot] = event.device;
    g_pads.slots[slot]->SetDescription(ControllerDescription(event.type));
  } else {
    if (g_pads.freeJoystickSlots.empty()) return;  // a ninth joystick gets no slot
    // After Gamepad_Init the back of the list is the lowest joystick slot, 4; later the slot freed
    // last is handed out first.
    slot = g_pads.freeJoystickSlots.back();
    g_pads.freeJoystickSlots.pop_back();
    g_pads.device[slot] = event.device;
    g_pads.slots[slot]->SetDescription(event.name);
  }
  g_pads.slots[slot]->SetConnected(true);
}

void Detach(const InputDeviceEvent& event) {
  // Ids are positions in this list, so removing the first device makes the former second one
  // joystick 1.
  std::erase_if(g_pads.joysticks, [&event](const AttachedDevice& d) { return d.device == event.device; });
  const int slot = SlotOfDevice(event.device);
  if (slot < 0) return;
  g_pads.device[slot] = kNoDevice;
  g_pads.slots[slot]->SetDescription("");
  g_pads.slots[slot]->SetConnected(false);
  // Controller slots need no list, as Attach searches them from 0 for the first free one.
  if (slot >= kControllerSlots) g_pads.freeJoystickSlots.push_back(slot);
}

// Bits 0 to 15 become 0 or 1, then entries 10 and 11 are overwritten with the analogue triggers.
// The factor is 1/256: a trigger at 128 gives 0.5, which just meets the default threshold, and 255
// gives about 0.996.
void ApplyController(CGamepad& pad, const ControllerReading& reading) {
  float buttons[kControllerButtons];
  for (int i = 0; i < kControllerButtons; ++i) buttons[i] = (reading.buttons >> i) & 1u ? 1.0f : 0.0f;
  buttons[10] = float(reading.leftTrigger) * 0.00390625f;
  buttons[11] = float(reading.rightTrigger) * 0.00390625f;
  const float axes[kControllerAxes] = {float(reading.leftX) / 32768.0f, float(reading.leftY) / 32768.0f,
                                       float(reading.rightX) / 32768.0f, float(reading.rightY) / 32768.0f};
  pad.Update(buttons, axes);
}

// Both arrays start at zero and are passed at full size because Update copies the pad's whole
// button and axis counts; whatever the device does not report therefore reads as 0.
void ApplyJoystick(CGamepad& pad, const JoystickReading& reading) {
  float buttons[kJoystickButtons] = {};
  float axes[kJoystickAxes] = {};
  for (int i = 0; i < reading.buttonCount && i < kJoystickButtons; ++i) buttons[i] = reading.buttons[i] ? 1.0f : 0.0f;
  for (int i = 0; i < reading.axisCount && i < kInputJoystickAxes; ++i) axes[i] = float(reading.axes[i]) / 32768.0f;
  // Each hat becomes a pair of axes from 32 on, sine first and cosine second, its angle being in
  // hundredths of a degree. 9000 gives about (1, 0) and 18000 about (0, -1); a centred hat leaves
  // both at 0. At 4500 both are about 0.707, so two directions count as held under the default
  // threshold. Gamepad_MapButton relies on these axis numbers.
  for (int hat = 0; hat < kInputJoystickHats; ++hat) {
    if (reading.hats[hat] == kInputHatCentred) continue;
    const double angle = reading.hats[hat] * 3.141592 / 18000.0;
    axes[32 + 2 * hat] = float(std::sin(angle));
    axes[33 + 2 * hat] = float(std::cos(angle));
  }
  pad.Update(buttons, axes);
}

void PollSlot(int slot) {
  CGamepad& pad = *g_pads.slots[slot];
  IInputBackend* const backend = Backend();
  bool ok = false;
  if (slot < kControllerSlots) {
    ControllerReading reading;
    ok = backend && backend->ReadController(g_pads.device[slot], reading);
    if (ok) {
      ApplyController(pad, reading);
      // Sent again on every successful read, so a value from SetVibration takes effect at the next
      // poll; 0.5 becomes 32767.
      backend->Rumble(g_pads.device[slot], uint16_t(pad.VibrationLeft() * 65535.0f),
                      uint16_t(pad.VibrationRight() * 65535.0f));
    }
  } else {
    JoystickReading reading;
    ok = backend && backend->ReadJoystick(g_pads.device[slot], reading);
    if (ok) ApplyJoystick(pad, reading);
  }
  // A failed read announces the pad as lost but keeps the device in the slot, so the slot stays
  // taken until Detach frees it. Detach then queues no second event, since the flag is already
  // false.
  if (!ok) {
    pad.SetDescription("");
    pad.SetConnected(false);
  }
}

// An axis of a joystick as the older joystick interface gives it: 0..65535, 32767 centred.
uint32_t Position(int16_t axis) { return uint32_t(int32_t(axis) + 32768) & 0xFFFF; }

// Looks for any subtype that JoystickEvents can raise, 16 to 19, 21 to 28, 31 to 34 or 36 to 43,
// and stops at the first object that has one.
bool AnyJoystickEvent() {
  auto joystickSubtype = [](int32_t s) {
    return (s >= 16 && s <= 19) || (s >= 21 && s <= 28) || (s >= 31 && s <= 34) || (s >= 36 && s <= 43);
  };
  for (int32_t object = 0; object < Object_Count(); ++object) {
    CObjectResource* const data = Object_Exists(object) ? Object_Data(object) : nullptr;
    if (!data) continue;
    for (int32_t subtype = 16; subtype <= 43; ++subtype) {
      if (joystickSubtype(subtype) && data->HasEvent(EVENT_MOUSE, subtype)) return true;
    }
  }
  return false;
}

void JoystickEvents(int32_t id, int32_t left, int32_t button0) {
  JoystickPosition position;
  if (!Joystick_Read(id, &position)) return;
  // Positions from 20000 to 44000 raise nothing. The axes are tested separately, so a stick held
  // in a corner raises two events, and they repeat on every call while it is held.
  if (position.x < 20000) PerformJoystickEvent(left);
  if (position.x > 44000) PerformJoystickEvent(left + 1);
  if (position.y < 20000) PerformJoystickEvent(left + 2);
  if (position.y > 44000) PerformJoystickEvent(left + 3);
  for (int i = 1; i <= kJoystickEventButtons; ++i) {
    if (position.buttons & (1u << (i - 1))) PerformJoystickEvent(button0 + i);
  }
}

}  // namespace

// ---- CGamepad ---------------------------------------------------------------------------------------

CGamepad::CGamepad(int buttonCount, int axisCount)
    : m_buttonCount(buttonCount),
      m_axisCount(axisCount),
      m_previousButtons(size_t(buttonCount)),
      m_buttons(size_t(buttonCount)),
      m_axes(size_t(axisCount)),
      m_previousAxes(size_t(axisCount)) {}

// The old values must be saved before the new ones are copied in. Pressed and released last
// exactly until the next call, so a second call in one step would hide a change from scripts.
void CGamepad::Update(const float* buttons, const float* axes) {
  m_previousButtons = m_buttons;
  m_previousAxes = m_axes;
  std::copy(buttons, buttons + m_buttonCount, m_buttons.begin());
  std::copy(axes, axes + m_axisCount, m_axes.begin());
}

void CGamepad::ClearValues() {
  // The previous values are cleared as well; otherwise a button held when the pad was lost would
  // read as released for as long as the pad stays away.
  for (std::vector<float>* values : {&m_previousButtons, &m_buttons, &m_axes, &m_previousAxes}) {
    std::fill(values->begin(), values->end(), 0.0f);
  }
}

void CGamepad::SetConnected(bool connected) {
  // Without this return, repeated reports of the same state would queue duplicate events.
  if (connected == m_connected) return;
  m_connected = connected;
  QueuePadEvent(SlotIndexOf(this), connected);
  if (!connected) ClearValues();
}

void CGamepad::SetDescription(const char* text) {
  if (!text) return;
  // One byte is kept for the terminator. If the cut at 511 falls inside a three-byte UTF-8
  // character that starts at 510, the loop below steps back to 510 and drops the whole character.
  size_t length = std::min(std::strlen(text), sizeof m_description - 1);
  // Cut on a character boundary: never keep the first bytes of a character.
  while (length > 0 && length < std::strlen(text) && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  std::memcpy(m_description, text, length);
  m_description[length] = '\0';
}

float CGamepad::ButtonOrAxis(int32_t index, bool current) const {
  if (index < 0) return 0.0f;
  if (index & kAxisAsButton) {
    // Strips the flag bits to leave the axis number: 0x3021 gives axis 33 in its negative
    // direction, so a value of -0.7 returns 0.7 and a positive one returns 0.
    const int32_t axis = index & ~(kAxisAsButton | kNegativeDirection | 0x4000);
    if (axis >= m_axisCount) return 0.0f;
    const float value = current ? m_axes[axis] : m_previousAxes[axis];
    if (index & kNegativeDirection) return value < -deadZone ? -value : 0.0f;
    return value > deadZone ? value : 0.0f;
  }
  if (index >= m_buttonCount) return 0.0f;
  return current ? m_buttons[index] : m_previousButtons[index];
}

bool CGamepad::IsButtonDown(int32_t index) const { return ButtonOrAxis(index, true) >= threshold; }

// Both values are measured against the present threshold, so changing the threshold does not by
// itself make a press or a release.
bool CGamepad::IsButtonPressed(int32_t index) const {
  return ButtonOrAxis(index, true) >= threshold && ButtonOrAxis(index, false) < threshold;
}

bool CGamepad::IsButtonReleased(int32_t index) const {
  return ButtonOrAxis(index, true) < threshold && ButtonOrAxis(index, false) >= threshold;
}

float CGamepad::GetButtonValue(int32_t index) const { return ButtonOrAxis(index, true); }

float CGamepad::GetAxisValue(int32_t index) const {
  if (index < 0) return 0.0f;
  // The reverse of ButtonOrAxis: the rest of the index is a button number, and the value is
  // returned without dead zone or sign.
  if (index & kAxisAsButton) {
    const int32_t button = index & ~kAxisAsButton;
    return button < m_buttonCount ? m_buttons[button] : 0.0f;
  }
  const float sign = (index & kNegateAxis) ? -1.0f : 1.0f;
  const int32_t axis = index & ~kNegateAxis;
  if (axis >= m_axisCount) return 0.0f;
  float v = m_axes[axis];
  // Rescales what lies beyond the dead zone so the value grows from 0 at its edge instead of
  // jumping. With a dead zone of 0.2, 0.6 becomes 0.5 and -0.6 becomes -0.5.
  if (deadZone > 0.0f) {
    if (std::fabs(v) < deadZone) return 0.0f;
    v = std::copysign((std::fabs(v) - deadZone) / (1.0f - deadZone), v);
  }
  return sign * v;
}

// Just stores the strengths; PollSlot passes them to the back end, and does so for controller
// slots alone.
void CGamepad::SetVibration(float left, float right) {
  m_vibrationLeft = std::clamp(left, 0.0f, 1.0f);
  m_vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

// ---- The module --------------------------------------------------------------------------------------

void Gamepad_Init() {
  // A table that already exists is kept, with its connected pads; Gamepad_Shutdown has to empty it
  // before a new one can be made.
  if (!g_pads.slots.empty()) return;
  const int count = g_RunOptions.noDirectInput ? kControllerSlots : kTotalSlots;
  for (int i = 0; i < count; ++i) {
    const bool controller = i < kControllerSlots;
    g_pads.slots.push_back(std::make_unique<CGamepad>(controller ? kControllerButtons : kJoystickButtons,
                                                      controller ? kControllerAxes : kJoystickAxes));
    g_pads.device[i] = kNoDevice;
  }
  g_pads.freeJoystickSlots.clear();
  // Pushed from the highest down so that slot 4 is taken first. With four slots the loop does not
  // run, and the empty list makes Attach refuse joysticks a slot.
  for (int slot = count - 1; slot >= kControllerSlots; --slot) g_pads.freeJoystickSlots.push_back(slot);
  g_pads.joysticks.clear();
  HostInput_Start();
}

void Gamepad_OnDevice(const InputDeviceEvent& event) {
  if (event.attached) {
    Attach(event);
  } else {
    Detach(event);
  }
}

void UpdateGamepads() {
  if (g_pads.slots.empty()) return;
  // Polled before the slots are read, so a device attached in this step already gets its first
  // values in it.
  if (IInputBackend* const backend = Backend()) backend->Poll(&Gamepad_OnDevice);
  for (int slot = 0; slot < int(g_pads.slots.size()); ++slot) {
    if (g_pads.device[slot] != kNoDevice && g_pads.slots[slot]->IsConnected()) PollSlot(slot);
  }
}

void Gamepad_AnnounceConnected() {
  for (size_t slot = 0; slot < g_pads.slots.size(); ++slot) {
    // Queued directly, because SetConnected stays silent when the flag does not change.
    if (g_pads.slots[slot]->IsConnected()) QueuePadEvent(int(slot), true);
  }
}

void Gamepad_ReannounceAll() { Gamepad_AnnounceConnected(); }

void Gamepad_Shutdown() {
  // The back end goes too: the next run's start opens the devices again and announces them.
  HostInput_Stop();
  // The pads are destroyed without going through SetConnected, so no "gamepad lost" events are
  // queued.
  g_pads.slots.clear();
  g_pads.freeJoystickSlots.clear();
  g_pads.joysticks.clear();
  // The next HandleJoystick searches the objects again.
  g_pads.joystickEventsKnown = -1;
}

int Gamepad_SlotCount() { return int(g_pads.slots.size()); }

CGamepad* Gamepad_Slot(int32_t slot) {
  return (slot >= 0 && slot < int32_t(g_pads.slots.size())) ? g_pads.slots[slot].get() : nullptr;
}

// Codes below 32768 pass through as raw slot indices; 32769 to 32784 select a table row, and
// anything above gives index 0. Code 32781 is row 12: button 0 on a controller, but 0x1021 on a
// joystick, which is hat axis 33 read as a button. Controller rows 6 and 7 lead to the trigger
// entries 10 and 11.
int32_t Gamepad_MapButton(int32_t slot, int32_t code) {
  static constexpr int32_t kController[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  static constexpr int32_t kJoystick[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x1021, 0x3021, 0x3020, 0x1020};
  if (code < 32768) return code;
  const int32_t row = code - 32769;
  if (row < 0 || row >= 16) return 0;
  return slot < kControllerSlots ? kController[row] : kJoystick[row];
}

int32_t Gamepad_MapAxis(int32_t slot, int32_t code) {
  // 0x8001 and 0x8003 are axes 1 and 3 with kNegateAxis, which flips the controller's vertical
  // axes when GetAxisValue reads them. A raw code cannot carry that flag, since it is below 32768.
  static constexpr int32_t kController[] = {0, 0x8001, 2, 0x8003};
  static constexpr int32_t kJoystick[] = {0, 1, 2, 5};
  if (code < 32768) return code;
  const int32_t row = code - 32785;
  if (row < 0 || row >= 4) return 0;
  return slot < kControllerSlots ? kController[row] : kJoystick[row];
}

bool XInput_IsLoaded() {
  IInputBackend* const backend = Backend();
  return backend && backend->ControllersAvailable();
}

void XInput_WarnMissing() {
  if (XInput_IsLoaded() || g_pads.warned) return;
  g_pads.warned = true;
  g_RunnerLog->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

bool Joystick_Read(int32_t id, JoystickPosition* out) {
  *out = JoystickPosition{};
  if (id < 1 || id > 2 || id > int32_t(g_pads.joysticks.size())) return false;
  const int32_t device = g_pads.joysticks[size_t(id - 1)].device;
  IInputBackend* const backend = Backend();
  if (!backend) return false;
  JoystickReading stick;
  ControllerReading pad;
  // Tried as a joystick first; a device that cannot be read that way is then tried as a
  // controller. Axes the joystick lacks keep the centred default.
  if (backend->ReadJoystick(device, stick)) {
    uint32_t* const axes[] = {&out->x, &out->y, &out->z, &out->r, &out->u, &out->v};
    for (int i = 0; i < 6 && i < stick.axisCount; ++i) *axes[i] = Position(stick.axes[i]);
    out->pov = stick.hats[0] == kInputHatCentred ? 65535u : uint32_t(stick.hats[0]);
    for (int i = 0; i < 32 && i < stick.buttonCount; ++i) out->buttons |= stick.buttons[i] ? 1u << i : 0u;
    out->buttonCount = std::min(stick.buttonCount, 32);
    out->axisCount = std::min(stick.axisCount, 6);
    out->hasPov = stick.axisCount > 2 || stick.hatCount > 0;
    return true;
  }
  if (!backend->ReadController(device, pad)) return false;
  // A controller as a plain joystick: its sticks and its face buttons, y growing downwards.
  out->x = Position(pad.leftX);
  // -1 - y mirrors the full range without overflow: -32768 becomes 32767, whereas its plain
  // negation would not fit in 16 bits.
  out->y = Position(int16_t(-1 - pad.leftY));
  out->z = Position(pad.rightX);
  out->r = Position(int16_t(-1 - pad.rightY));
  // Moves bits 12 to 15 down to 0 to 3, and bits 8 and 9 to 4 and 5, which makes the six buttons
  // counted below. 0x1100 becomes 0x11.
  out->buttons = (pad.buttons >> 12) | ((pad.buttons >> 4) & 0x30u);
  out->buttonCount = 6;
  out->axisCount = 4;
  out->hasPov = true;
  return true;
}

// Accepts every attached device, not just the first two. The text belongs to the list entry, so
// the pointer must not be kept across an attach, a detach or a shutdown.
const char* Joystick_Name(int32_t id) {
  if (id < 1 || id > int32_t(g_pads.joysticks.size())) return nullptr;
  return g_pads.joysticks[size_t(id - 1)].name.c_str();
}

void HandleJoystick() {
  if (g_RunOptions.noDirectInput) return;
  // The search through all objects runs once and its answer is kept until Gamepad_Shutdown, so
  // games without joystick events skip the device reads.
  if (g_pads.joystickEventsKnown < 0) g_pads.joystickEventsKnown = AnyJoystickEvent() ? 1 : 0;
  if (g_pads.joystickEventsKnown == 0) return;
  JoystickEvents(1, kJoystick1Left, kJoystick1Button0);
  JoystickEvents(2, kJoystick2Left, kJoystick2Button0);
}
