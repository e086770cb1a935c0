#pragma once
// Small shared pieces of the controller's code: the room indices and platform codes it compares
// with, and the writes of globals and array cells that every event repeats.
#include "game/GameCode.h"
#include "game/RoomOrder.h"

namespace controller {

// os_type codes the game tests.
constexpr double kOsIos = 3.0;
constexpr double kOsAndroid = 4.0;
constexpr double kOsWin8Phone = 7.0;
constexpr double kOsWin8Native = 9.0;
constexpr double kOsXboxOne = 15.0;

// A global set to a real or to another value.
inline void SetGlobal(int slot, const gm::Value& value) { gm::Put(gm::Global(slot), value); }
// Cell i of a global array.
inline void SetGlobalAt(int slot, int32_t index, const gm::Value& value) { gm::PutAt(gm::Global(slot), index, value); }
inline double GlobalAt(int slot, int32_t index) { return gm::AtReal(gm::Global(slot), index); }

}  // namespace controller
