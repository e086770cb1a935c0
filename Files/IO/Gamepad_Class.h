#pragma once
// The gamepad slots: four controller slots, then eight joystick slots, each a CGamepad holding
// the current and previous values of its buttons and axes, a button threshold and an axis dead
// zone. The input back end's device reports fill and empty the slots (announced to scripts as
// asynchronous system events), UpdateGamepads reads every connected slot once per step, and the
// gamepad built-ins read the slots through the script constants' mapping. Beside them, the first
// two joysticks drive the joystick events of the step (HandleJoystick). Main thread only.
#include <cstdint>
#include <vector>

struct InputDeviceEvent;

// The asynchronous system event that announces pads.
constexpr int32_t kGamepadSystemEvent = 75;
constexpr int kControllerSlots = 4;
constexpr int kJoystickSlots = 8;
constexpr int kControllerButtons = 16, kControllerAxes = 4;
constexpr int kJoystickButtons = 128, kJoystickAxes = 40;
// Slot indices: an axis read as a button, its negative direction, and a negated axis.
constexpr int32_t kAxisAsButton = 0x1000;
constexpr int32_t kNegativeDirection = 0x2000;
constexpr int32_t kNegateAxis = 0x8000;

class CGamepad {
 public:
  CGamepad(int buttonCount, int axisCount);

  // The current values become the previous ones and the new ones (button count and axis count
  // values) are copied in.
  void Update(const float* buttons, const float* axes);
  void ClearValues();
  // Stores the flag; a change queues "gamepad discovered" or "gamepad lost" with the slot's index,
  // and a pad now disconnected has its values cleared.
  void SetConnected(bool connected);
  bool IsConnected() const { return m_connected; }
  // Keeps at most 511 bytes, cut on a character boundary; null changes nothing.
  void SetDescription(const char* text);
  const char* GetDescription() const { return m_description; }
  // The count, or 0 while disconnected.
  int GetButtonCount() const { return m_connected ? m_buttonCount : 0; }
  int GetAxisCount() const { return m_connected ? m_axisCount : 0; }
  // A slot index (kAxisAsButton bits read an axis); false or 0 for one outside the slot.
  bool IsButtonDown(int32_t index) const;
  bool IsButtonPressed(int32_t index) const;
  bool IsButtonReleased(int32_t index) const;
  float GetButtonValue(int32_t index) const;
  // An axis index (kNegateAxis negates; kAxisAsButton reads a button), with the dead zone applied.
  float GetAxisValue(int32_t index) const;
  // Each clamped to 0..1.
  void SetVibration(float left, float right);
  float VibrationLeft() const { return m_vibrationLeft; }
  float VibrationRight() const { return m_vibrationRight; }
  // The pad's light; this platform has none to set.
  void SetColour(uint32_t) {}

  float threshold = 0.5f;
  float deadZone = 0.0f;

 private:
  float ButtonOrAxis(int32_t index, bool current) const;

  bool m_connected = false;
  int m_buttonCount;
  int m_axisCount;
  std::vector<float> m_previousButtons, m_buttons, m_axes, m_previousAxes;
  float m_vibrationLeft = 0.0f, m_vibrationRight = 0.0f;
  char m_description[512] = {};
};

// Makes the slot table (12 slots, or 4 with "-nodirectinput") when there is none; the pads
// attached now are found by the first UpdateGamepads.
void Gamepad_Init();
// The one entry point of the input back end's device reports.
void Gamepad_OnDevice(const InputDeviceEvent& event);
// Once per step (IO_Update): device changes, then every connected slot's values.
void UpdateGamepads();
// After a restart: "gamepad discovered" for every connected slot, in slot order.
void Gamepad_AnnounceConnected();
// Frees every slot and the table and stops the input back end (IO_End), so a restarted run
// finds the pads again.
void Gamepad_Shutdown();
// The slot count (0 before Gamepad_Init) and a slot, null outside the table.
int Gamepad_SlotCount();
CGamepad* Gamepad_Slot(int32_t slot);
// The slot index of a script button or axis constant for a slot.
int32_t Gamepad_MapButton(int32_t slot, int32_t code);
int32_t Gamepad_MapAxis(int32_t slot, int32_t code);
// Whether controllers can be reported at all (the controller slots can connect).
bool XInput_IsLoaded();
// Logs "!!!!! xinput1_3.dll not found. Gamepad support disabled" once per run when they cannot.
void XInput_WarnMissing();
// The joystick events of the step.
void HandleJoystick();

// The first two joysticks (ids 1 and 2): whether present, their position 0..65535 (32767 centred),
// point of view in hundredths of a degree (65535 centred) and button bits; false when absent.
struct JoystickPosition {
  uint32_t x = 32767, y = 32767, z = 32767, r = 32767, u = 32767, v = 32767;
  uint32_t pov = 65535;
  uint32_t buttons = 0;
  int32_t buttonCount = 0, axisCount = 0;
  bool hasPov = false;  // a Z, R, U or V axis, or a hat
};
bool Joystick_Read(int32_t id, JoystickPosition* out);
// The joystick's product name; null when there is no such joystick.
const char* Joystick_Name(int32_t id);
