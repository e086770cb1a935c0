#pragma once
// What the progress, file and console scripts share: the platform the console checks see, the
// script equality of values, the null pointer, room names and the debug console.
#include <string>

#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/RoomOrder.h"

// The platform that the game's console checks see. The game leaves it null and the checks read
// the built-in os_type; only code linked into a test program points it at a platform of its own,
// so that the console branch can be run against a fake of the console built-ins.
struct ConsolePlatformSeam {
  double osType;
};
extern const ConsolePlatformSeam* g_consolePlatformSeam;

namespace services {

constexpr double kOsConsole = 15.0;
constexpr double kOsPhone = 3.0;

// os_type as the console checks see it.
double ConsolePlatform(CInstance* self);
// The gate every console path opens with.
inline bool OnConsole(CInstance* self) { return gm::Eq(ConsolePlatform(self), kOsConsole); }

// Script equality: reals within the epsilon, texts by bytes, different kinds never equal.
bool Same(const gm::Value& a, const gm::Value& b);
using gm::IsNoone;
// The built-in pointer_null, and whether a value equals it (a real never does).
gm::Value NullPointer(CInstance* self);
bool IsNullPointer(const gm::Value& value);

// A built-in's condition result.
inline bool CallTrue(const CompiledGameReference& builtin, CInstance* self, CInstance* other,
                     std::initializer_list<gm::Value> args = {}) {
  return gm::Call(builtin, self, other, args).True();
}
inline bool ScriptTrue(int entry, CInstance* self, CInstance* other, std::initializer_list<gm::Value> args = {}) {
  return gm::Script(entry, self, other, args).True();
}

// The text of a value as string() gives it.
std::string TextOf(CInstance* self, CInstance* other, const gm::Value& value);
void DebugMessage(CInstance* self, CInstance* other, const std::string& text);
// A message about saved progress that is damaged or cannot be read: on the debug console as
// DebugMessage, and on standard error, where whoever runs the game sees it without a log.
void WarnMessage(CInstance* self, CInstance* other, const std::string& text);
gm::Value RoomName(CInstance* self, CInstance* other, double room);

// A global set to a value.
inline void SetGlobal(int slot, const gm::Value& value) { gm::Put(gm::Global(slot), value); }
inline gm::Value GlobalValue(int slot) { return gm::Value(gm::Global(slot)); }

}  // namespace services
