/*
 * Hands out the machine identifier as a new text, taken from the test override while one is set
 * and otherwise read afresh from the system file on each call.
 */
#include "Files/IO/Win32/Platform_MachineId.h"

#include <cstdio>
#include <string>

#include "Files/Code/ScriptValue.h"

namespace {

constexpr const char* kMachineIdPath = "/etc/machine-id";
// The file holds 32 hexadecimal digits and a line break; anything longer is not a machine id.
constexpr int kMachineIdMaxBytes = 256;

bool g_overridden = false;
std::string g_override;

std::string ReadSystemMachineId() {
  FILE* const file = std::fopen(kMachineIdPath, "rb");
  if (!file) return {};
  char line[kMachineIdMaxBytes + 1] = {};
  const size_t read = std::fread(line, 1, kMachineIdMaxBytes, file);
  std::fclose(file);
  std::string id(line, read);
  // Without a line break the whole read text is the id; a leading one leaves it empty.
  const size_t end = id.find_first_of("\r\n");
  if (end != std::string::npos) id.resize(end);
  return id;
}

}  // namespace

void Platform_GetMachineId(char** out) {
  const std::string id = g_overridden ? g_override : ReadSystemMachineId();
  *out = VM_StrDup(id.empty() ? kMachineIdUnsupported : id.c_str());
}

void Platform_OverrideMachineIdForTest(const char* id) {
  // An empty override still counts as set and yields the fallback.
  g_overridden = id != nullptr;
  g_override = id ? id : "";
}
