// The services' shared helpers.
#include "game/services/ServicesSupport.h"

#include <cstdio>

#include "GameReferences.h"

// Thin wrappers over the runtime's built-ins for platform, comparison, text and messages; when
// this pointer is set, it replaces os_type for ConsolePlatform alone.
const ConsolePlatformSeam* g_consolePlatformSeam = nullptr;

namespace services {

double ConsolePlatform(CInstance* self) {
  if (g_consolePlatformSeam) return g_consolePlatformSeam->osType;
  return gm::GetReal(self, g_variable_os_type);
}

bool Same(const gm::Value& a, const gm::Value& b) { return ScriptValue_Compare(a.Get(), b.Get(), gm::Epsilon()) == 0; }

gm::Value NullPointer(CInstance* self) { return gm::Get(self, g_variable_pointer_null); }

// The kind is tested first, since the pointer field has a meaning only in a pointer value.
bool IsNullPointer(const gm::Value& value) { return value.Get().Kind() == VALUE_PTR && value.Get().ptr == nullptr; }

std::string TextOf(CInstance* self, CInstance* other, const gm::Value& value) {
  return gm::Call(g_builtin_string, self, other, {value}).Text();
}

void DebugMessage(CInstance* self, CInstance* other, const std::string& text) {
  gm::Call(g_builtin_show_debug_message, self, other, {text.c_str()});
}

void WarnMessage(CInstance* self, CInstance* other, const std::string& text) {
  DebugMessage(self, other, text);
  // The text is passed as an argument and not as the format, so a percent sign in a file name or
  // key is printed as it stands.
  std::fprintf(stderr, "%s\n", text.c_str());
}

gm::Value RoomName(CInstance* self, CInstance* other, double room) {
  return gm::Call(g_builtin_room_get_name, self, other, {room});
}

}  // namespace services
