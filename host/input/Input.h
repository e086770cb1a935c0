#pragma once
// Game pads and joysticks, and the few keyboard questions the window messages cannot answer:
// a back end reports devices attached and detached through one engine entry point, and answers
// reads of a device's current values; the engine owns every slot, flag and event made of them.
//
// The engine sees only the types of this header. A back end (host/input/sdl/, host/input/null/)
// is chosen at run time by HostInput_Start; everything here runs on the main thread.
#include <cstdint>
#include <memory>

// ---- Devices ----------------------------------------------------------------------------------

// What kind of device a report is about.
enum class InputDeviceKind : uint8_t {
  Controller,  // a pad with the standard layout (two sticks, two triggers, face buttons, pad)
  Joystick,    // any other joystick: numbered axes, hats and buttons
  Count
};

// The subtypes a controller reports, in the numbering scripts see in pad descriptions.
enum class InputControllerType : uint8_t {
  Unknown = 0,
  Gamepad = 1,
  Wheel = 2,
  ArcadeStick = 3,
  FlightStick = 4,
  DancePad = 5,
  Guitar = 6,
  DrumKit = 8,
};

// A device attached or detached. `device` is the back end's id of it, unique for the process
// (a device attached again gets a new id).
struct InputDeviceEvent {
  bool attached = false;
  InputDeviceKind kind = InputDeviceKind::Joystick;
  InputControllerType type = InputControllerType::Unknown;  // controllers only
  int32_t device = -1;
  char name[128] = {};  // UTF-8, empty when unknown
};

// The engine's one entry point for device reports.
using InputDeviceHandler = void (*)(const InputDeviceEvent& event);

// Bits of ControllerReading::buttons: the pad's buttons in the order its slot keeps them.
enum : uint16_t {
  INPUT_PAD_UP = 0x0001,
  INPUT_PAD_DOWN = 0x0002,
  INPUT_PAD_LEFT = 0x0004,
  INPUT_PAD_RIGHT = 0x0008,
  INPUT_PAD_START = 0x0010,
  INPUT_PAD_BACK = 0x0020,
  INPUT_PAD_LEFT_STICK = 0x0040,
  INPUT_PAD_RIGHT_STICK = 0x0080,
  INPUT_PAD_LEFT_SHOULDER = 0x0100,
  INPUT_PAD_RIGHT_SHOULDER = 0x0200,
  INPUT_PAD_A = 0x1000,
  INPUT_PAD_B = 0x2000,
  INPUT_PAD_X = 0x4000,
  INPUT_PAD_Y = 0x8000,
};

// A controller's values now. Triggers 0..255; sticks -32768..32767 with y positive upwards.
struct ControllerReading {
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
};

// A joystick's values now.
constexpr int kInputJoystickAxes = 32;      // numbered axes beyond these are not read
constexpr int kInputJoystickHats = 4;       // hats beyond these are not read
constexpr int kInputJoystickButtons = 128;  // buttons beyond these are not read
constexpr int32_t kInputHatCentred = -1;
struct JoystickReading {
  int32_t axisCount = 0;                        // up to kInputJoystickAxes
  int32_t buttonCount = 0;                      // up to kInputJoystickButtons
  int32_t hatCount = 0;                         // up to kInputJoystickHats
  int16_t axes[kInputJoystickAxes] = {};        // -32768..32767
  int32_t hats[kInputJoystickHats] = {};        // hundredths of a degree clockwise from up, or centred
  uint8_t buttons[kInputJoystickButtons] = {};  // 1 held
};

// ---- Back ends --------------------------------------------------------------------------------

class IInputBackend {
 public:
  virtual ~IInputBackend() = default;
  // Short name for the log ("sdl", "null").
  virtual const char* Name() const = 0;
  // False (with the reason logged) when the back end cannot start; the next one is tried.
  virtual bool Start() = 0;
  virtual void Stop() = 0;

  // True when controllers (pads with the standard layout) can be reported at all.
  virtual bool ControllersAvailable() const = 0;
  // Brings the devices up to date and hands every attach and detach since the last call to the
  // handler, in the order they happened. Devices present at start are reported by the first call.
  virtual void Poll(InputDeviceHandler handler) = 0;
  // The current values of an attached device of that kind; false for an unknown or detached id.
  virtual bool ReadController(int32_t device, ControllerReading& reading) = 0;
  virtual bool ReadJoystick(int32_t device, JoystickReading& reading) = 0;
  // Sets a controller's two motors, 0..65535 each; false when it has none or is unknown.
  virtual bool Rumble(int32_t device, uint16_t low, uint16_t high) = 0;

  // The keyboard now, apart from the window's messages (virtual-key code 0..255); false outside.
  virtual bool KeyHeldNow(int32_t virtualKey) = 0;
  // Whether Num Lock is on.
  virtual bool NumLockOn() = 0;
  // Plays a key going down or up as if typed, through the window's ordinary messages.
  // False when the back end cannot.
  virtual bool SynthesiseKey(int32_t virtualKey, bool down) = 0;
};

// ---- The module ---------------------------------------------------------------------------------

// Chooses the back end once through the host's back-end table (host/Backends.h): the one named
// by QUORVEL_INPUT ("sdl", "null", or "sdl-pad": SDL with one virtual pad, for tests) when set,
// else the first of sdl, null that starts. Logs the
// choice in one runner-log line. Later calls return true at once.
bool HostInput_Start();
// Installs a back end of the caller's (tests); the previous one is stopped. It must be started.
void HostInput_UseBackend(std::unique_ptr<IInputBackend> backend);
// Stops and drops the back end.
void HostInput_Stop();
// The chosen back end; null before HostInput_Start.
IInputBackend* HostInput_Backend();
// The chosen back end, started on first use; the null one when nothing else starts.
IInputBackend& HostInput_Get();
