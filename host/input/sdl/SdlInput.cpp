/*
 * Answers the engine's device and keyboard questions through SDL. Start brings up the joystick
 * subsystem and, where it can, the game controller one. Poll then keeps a map of open devices in
 * step with what is plugged in and tells the handler of each change. Reads and rumble look a
 * device up in that map by its SDL instance id, so a device can be read only after a Poll has
 * opened it. The keyboard calls use no device, only SDL's own keyboard state and event queue. A
 * second back end wraps the first and adds a virtual pad.
 */
#include "host/input/sdl/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "Files/Code/Console.h"
#include "host/window/sdl/SdlEvents.h"

namespace {

// Used for controllers only. SDL types with no counterpart here, such as a throttle, come out as
// Unknown.
InputControllerType TypeOf(SDL_JoystickType type) {
  switch (type) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
      return InputControllerType::Gamepad;
    case SDL_JOYSTICK_TYPE_WHEEL:
      return InputControllerType::Wheel;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
      return InputControllerType::ArcadeStick;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
      return InputControllerType::FlightStick;
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
      return InputControllerType::DancePad;
    case SDL_JOYSTICK_TYPE_GUITAR:
      return InputControllerType::Guitar;
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
      return InputControllerType::DrumKit;
    default:
      return InputControllerType::Unknown;
  }
}

// SDL's hat positions as hundredths of a degree clockwise from up.
int32_t HatAngle(uint8_t hat) {
  // SDL's diagonals are two direction bits together: up (1) with right (2) is SDL_HAT_RIGHTUP (3),
  // giving 4500. A centred hat, or a mix that is no direction, falls to the default.
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return kInputHatCentred;
  }
}

// SDL's y axes grow downwards; the slots keep y positive upwards (-1 - y keeps the full range).
int16_t Upwards(int16_t y) { return int16_t(-1 - y); }

// Triggers come as 0..32767 and are kept as 0..255.
uint8_t TriggerByte(int16_t value) { return uint8_t(std::max<int>(value, 0) * 255 / 32767); }

// Owns one SDL handle. For a controller, the joystick pointer is borrowed from the controller and
// must not be closed by itself.
struct OpenDevice {
  InputDeviceKind kind = InputDeviceKind::Joystick;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // the controller's own joystick for controllers
};

class CSdlInput final : public IInputBackend {
 public:
  // Stop does nothing when the back end was already stopped, so an explicit Stop followed by
  // destruction closes nothing twice.
  ~CSdlInput() override { Stop(); }

  const char* Name() const override { return "sdl"; }

  bool Start() override {
    // SDL counts each subsystem start, and Stop quits once, so a repeated Start must not add to
    // the count.
    if (m_started) return true;
    // Signals are the runner's (HostWindow_CatchStopSignals); a game keeps its pads while
    // another window has the focus, as the system's pad interface does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Starting joysticks also brings up SDL's event subsystem if it is not up yet, and that
    // installs the signal handlers, so the hints must be set before this call.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
      g_RunnerLog->Output("INPUT: [sdl] cannot start the joystick subsystem: %s\n", SDL_GetError());
      return false;
    }
    // Failure here is not fatal: ReportAttached then opens every device, pads included, as a plain
    // joystick.
    m_controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_controllers) g_RunnerLog->Output("INPUT: [sdl] no game controllers: %s\n", SDL_GetError());
    m_started = true;
    return true;
  }

  void Stop() override {
    if (!m_started) return;
    // The handles must be closed while their subsystems still run. The handler hears of no
    // detachments here.
    for (auto& [id, device] : m_open) Close(device);
    m_open.clear();
    if (m_controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    m_controllers = false;
    m_started = false;
  }

  bool ControllersAvailable() const override { return m_controllers; }

  void Poll(InputDeviceHandler handler) override {
    if (!m_started) return;
    // Refreshes the attached states and values that the steps below and later reads rely on.
    // Detachments go first, so a pad replugged between two polls is reported gone before it
    // returns under its new id.
    SDL_JoystickUpdate();
    ReportDetached(handler);
    // A device opened now has its values from SDL's next update: take it at once, so a pad
    // reads right in the step that finds it.
    if (ReportAttached(handler)) SDL_JoystickUpdate();
    // Values are read by query, so the queued joystick and controller events are not needed and
    // would only fill the queue. Keyboard, mouse and window events lie outside this range and
    // stay.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
  }

  bool ReadController(int32_t device, ControllerReading& reading) override {
    const OpenDevice* const open = Find(device, InputDeviceKind::Controller);
    if (!open) return false;
    SDL_GameController* const pad = open->controller;
    reading = ControllerReading{};
    // SDL numbers its buttons differently from the slot bits, so each pair is spelled out: A is
    // SDL's button 0 but bit 0x1000.
    static constexpr struct {
      SDL_GameControllerButton button;
      uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, INPUT_PAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, INPUT_PAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, INPUT_PAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, INPUT_PAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, INPUT_PAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, INPUT_PAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, INPUT_PAD_LEFT_STICK},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, INPUT_PAD_RIGHT_STICK},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, INPUT_PAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, INPUT_PAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, INPUT_PAD_A},
        {SDL_CONTROLLER_BUTTON_B, INPUT_PAD_B},
        {SDL_CONTROLLER_BUTTON_X, INPUT_PAD_X},
        {SDL_CONTROLLER_BUTTON_Y, INPUT_PAD_Y},
    };
    for (const auto& entry : kButtons) {
      if (SDL_GameControllerGetButton(pad, entry.button)) reading.buttons |= entry.bit;
    }
    // The division rounds down: a half-pulled trigger at 16384 gives 127, a full one at 32767
    // gives 255. Negative values count as 0.
    reading.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    reading.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    reading.leftX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    // Plain negation of -32768 would not fit in 16 bits; here it becomes 32767, and 32767 becomes
    // -32768. A raw 0 therefore reads as -1.
    reading.leftY = Upwards(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    reading.rightX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    reading.rightY = Upwards(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
  }

  bool ReadJoystick(int32_t device, JoystickReading& reading) override {
    const OpenDevice* const open = Find(device, InputDeviceKind::Joystick);
    if (!open) return false;
    SDL_Joystick* const stick = open->joystick;
    reading = JoystickReading{};
    // SDL returns a negative count on error, which the clamp turns into 0, and the upper bound
    // keeps the loops inside the fixed arrays.
    reading.axisCount = std::clamp(SDL_JoystickNumAxes(stick), 0, kInputJoystickAxes);
    reading.buttonCount = std::clamp(SDL_JoystickNumButtons(stick), 0, kInputJoystickButtons);
    for (int i = 0; i < reading.axisCount; ++i) reading.axes[i] = SDL_JoystickGetAxis(stick, i);
    for (int i = 0; i < reading.buttonCount; ++i) reading.buttons[i] = SDL_JoystickGetButton(stick, i) ? 1 : 0;
    const int hats = std::clamp(SDL_JoystickNumHats(stick), 0, kInputJoystickHats);
    reading.hatCount = hats;
    // Runs over every slot, not just the hats present, because a slot left at 0 would mean a hat
    // held up.
    for (int i = 0; i < kInputJoystickHats; ++i) {
      reading.hats[i] = i < hats ? HatAngle(SDL_JoystickGetHat(stick, i)) : kInputHatCentred;
    }
    return true;
  }

  bool Rumble(int32_t device, uint16_t low, uint16_t high) override {
    const OpenDevice* const open = Find(device, InputDeviceKind::Controller);
    // A duration of 0 sets no expiry in SDL: the strengths hold until a later call changes them,
    // and 0 for both stops the motors.
    return open && SDL_GameControllerRumble(open->controller, low, high, 0) == 0;
  }

  bool KeyHeldNow(int32_t virtualKey) override {
    if (virtualKey < 0 || virtualKey > 255 || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    // Brings the key state up to date. The events gathered stay queued for the window's own
    // handling.
    SDL_PumpEvents();
    int count = 0;
    const uint8_t* const keys = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < count; ++scancode) {
      // Several scancodes may stand for one virtual key, so a held key that does not match does
      // not end the search.
      if (keys[scancode] && VirtualKeysOf(SDL_Scancode(scancode), virtualKey)) return true;
    }
    return false;
  }

  bool NumLockOn() override { return (SDL_GetModState() & KMOD_NUM) != 0; }

  // Uses the first scancode that stands for the virtual key. The event only joins SDL's queue and
  // leaves SDL's key state alone, so KeyHeldNow does not see a key played this way.
  bool SynthesiseKey(int32_t virtualKey, bool down) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
      const auto code = SDL_Scancode(scancode);
      if (!VirtualKeysOf(code, virtualKey)) continue;
      SDL_Event event{};
      event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.scancode = code;
      event.key.keysym.sym = SDL_GetKeyFromScancode(code);
      event.key.keysym.mod = uint16_t(SDL_GetModState());
      // With no window in focus the event keeps window id 0.
      if (SDL_Window* const focus = SDL_GetKeyboardFocus()) event.key.windowID = SDL_GetWindowID(focus);
      // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value
      // on error.
      return SDL_PushEvent(&event) == 1;
    }
    return false;
  }

 private:
  // Whether a physical key stands for the virtual key, including the left and right variants
  // the window procedure adds to Shift, Control and Alt.
  static bool VirtualKeysOf(SDL_Scancode scancode, int32_t virtualKey) {
    const int32_t own = SdlEvents_VirtualKey(scancode, SDL_GetKeyFromScancode(scancode), nullptr);
    // Without this, asking for virtual key 0 would match every key that has no mapping.
    if (own == 0) return false;
    if (own == virtualKey) return true;
    // The sided codes match one physical key each: left Shift answers to 160 but not to 161.
    switch (scancode) {
      case SDL_SCANCODE_LSHIFT:
        return virtualKey == 160;
      case SDL_SCANCODE_RSHIFT:
        return virtualKey == 161;
      case SDL_SCANCODE_LCTRL:
        return virtualKey == 162;
      case SDL_SCANCODE_RCTRL:
        return virtualKey == 163;
      case SDL_SCANCODE_LALT:
        return virtualKey == 164;
      case SDL_SCANCODE_RALT:
        return virtualKey == 165;
      default:
        return false;
    }
  }

  // Null also for a device that was unplugged but is still in the map until the next Poll. The
  // pointer lasts only until the entry is erased.
  const OpenDevice* Find(int32_t device, InputDeviceKind kind) const {
    const auto found = m_open.find(device);
    if (found == m_open.end() || found->second.kind != kind) return nullptr;
    return SDL_JoystickGetAttached(found->second.joystick) ? &found->second : nullptr;
  }

  static void Close(OpenDevice& device) {
    // Closing a controller releases its joystick too, so only one branch may run. The reset makes
    // a second Close harmless.
    if (device.controller) {
      SDL_GameControllerClose(device.controller);
    } else if (device.joystick) {
      SDL_JoystickClose(device.joystick);
    }
    device = OpenDevice{};
  }

  void ReportDetached(InputDeviceHandler handler) {
    for (auto it = m_open.begin(); it != m_open.end();) {
      if (SDL_JoystickGetAttached(it->second.joystick)) {
        ++it;
        continue;
      }
      // The kind and id are copied before Close clears the entry. The entry is gone before the
      // handler runs, so a read of that id from the handler fails. The handler must not stop the
      // back end, since the loop still holds its place in the map.
      InputDeviceEvent event;
      event.attached = false;
      event.kind = it->second.kind;
      event.device = it->first;
      Close(it->second);
      it = m_open.erase(it);
      if (handler) handler(event);
    }
  }

  // True when a device was opened.
  bool ReportAttached(InputDeviceHandler handler) {
    bool opened = false;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
      // SDL opens devices by index, which shifts as others come and go, so the map is keyed by the
      // instance id, which stays with the device while it is attached.
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
      if (id < 0 || m_open.count(id)) continue;
      InputDeviceEvent event;
      event.attached = true;
      event.device = id;
      OpenDevice device;
      if (m_controllers && SDL_IsGameController(index)) {
        device.controller = SDL_GameControllerOpen(index);
        if (device.controller) {
          device.kind = InputDeviceKind::Controller;
          device.joystick = SDL_GameControllerGetJoystick(device.controller);
          event.type = TypeOf(SDL_JoystickGetDeviceType(index));
          if (const char* name = SDL_GameControllerName(device.controller)) {
            std::snprintf(event.name, sizeof event.name, "%s", name);
          }
        }
      }
      // Also reached when a controller fails to open: the device is then tried as a joystick,
      // which is the kind it has by default.
      if (!device.controller) {
        device.joystick = SDL_JoystickOpen(index);
        if (!device.joystick) {
          g_RunnerLog->Output("INPUT: [%d] cannot be opened: %s\n", int(id), SDL_GetError());
          // Nothing is stored, so the next Poll tries this device again.
          continue;
        }
        if (const char* name = SDL_JoystickName(device.joystick)) {
          std::snprintf(event.name, sizeof event.name, "%s", name);
        }
      }
      event.kind = device.kind;
      // Stored before the handler runs, so the handler can already find the device by its id.
      m_open[id] = device;
      opened = true;
      if (handler) handler(event);
    }
    return opened;
  }

  bool m_started = false;
  // Also tells Stop whether the controller subsystem has to be quit.
  bool m_controllers = false;
  std::map<int32_t, OpenDevice> m_open;
};

// Holds a CSdlInput and forwards to it, so the virtual pad takes the same path through Poll and
// the reads as a real one.
class CSdlInputWithVirtualPad final : public IInputBackend {
 public:
  const char* Name() const override { return "sdl-pad"; }
  bool Start() override {
    if (!m_input.Start()) return false;
    // Needs the joystick subsystem running, hence after Start. The pad has every standard axis and
    // button and no hats, and the first Poll reports it.
    if (SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX,
                                  0) < 0) {
      g_RunnerLog->Output("INPUT: [sdl-pad] cannot attach the virtual pad: %s\n", SDL_GetError());
      // Undoes the start above, so a failed Start leaves nothing running.
      m_input.Stop();
      return false;
    }
    return true;
  }
  void Stop() override { m_input.Stop(); }
  bool ControllersAvailable() const override { return m_input.ControllersAvailable(); }
  void Poll(InputDeviceHandler handler) override { m_input.Poll(handler); }
  bool ReadController(int32_t device, ControllerReading& reading) override {
    return m_input.ReadController(device, reading);
  }
  bool ReadJoystick(int32_t device, JoystickReading& reading) override { return m_input.ReadJoystick(device, reading); }
  bool Rumble(int32_t device, uint16_t low, uint16_t high) override { return m_input.Rumble(device, low, high); }
  bool KeyHeldNow(int32_t virtualKey) override { return m_input.KeyHeldNow(virtualKey); }
  bool NumLockOn() override { return m_input.NumLockOn(); }
  bool SynthesiseKey(int32_t virtualKey, bool down) override { return m_input.SynthesiseKey(virtualKey, down); }

 private:
  CSdlInput m_input;
};

}  // namespace

// The object is returned unstarted: until Start succeeds, Poll does nothing and device reads
// return false.
std::unique_ptr<IInputBackend> SdlInput_MakeBackend() { return std::make_unique<CSdlInput>(); }

std::unique_ptr<IInputBackend> SdlInput_MakeBackendWithVirtualPad() {
  return std::make_unique<CSdlInputWithVirtualPad>();
}
