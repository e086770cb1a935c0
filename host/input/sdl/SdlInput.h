#pragma once
// The input back end over SDL2's game-controller and joystick subsystems. Devices SDL knows a
// controller mapping for are reported as controllers, every other one as a joystick. Device
// changes are found by comparing SDL's device list with the open devices at every poll, so they
// do not depend on which pump takes SDL's device events off the queue; the poll drops those
// events itself, so a run without the SDL window never lets them pile up.
#include <memory>

#include "host/input/Input.h"

std::unique_ptr<IInputBackend> SdlInput_MakeBackend();
// The same back end with one SDL virtual game controller attached once it starts: a run that is
// to have a pad without hardware (tests of whole runs).
std::unique_ptr<IInputBackend> SdlInput_MakeBackendWithVirtualPad();
