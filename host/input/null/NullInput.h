#pragma once
// The input back end that needs no devices: no pad is ever attached, no key is held apart from
// the window's messages, Num Lock is off and keys cannot be synthesised.
#include <memory>

#include "host/input/Input.h"

class CNullInput : public IInputBackend {
 public:
  const char* Name() const override { return "null"; }
  bool Start() override { return true; }
  void Stop() override {}
  bool ControllersAvailable() const override { return false; }
  void Poll(InputDeviceHandler) override {}
  bool ReadController(int32_t, ControllerReading&) override { return false; }
  bool ReadJoystick(int32_t, JoystickReading&) override { return false; }
  bool Rumble(int32_t, uint16_t, uint16_t) override { return false; }
  bool KeyHeldNow(int32_t) override { return false; }
  bool NumLockOn() override { return false; }
  bool SynthesiseKey(int32_t, bool) override { return false; }
};

std::unique_ptr<IInputBackend> NullInput_MakeBackend();
