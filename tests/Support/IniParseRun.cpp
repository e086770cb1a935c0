/*
 * Takes the bytes through two rounds of parsing, reading and editing, the second on the serialised
 * result of the first, so the writer's output is tested as input too. The runner log is swapped
 * for a silent console meanwhile and restored at the end.
 */
#include "Support/IniParseRun.h"

#include <string>
#include <vector>

#include "Files/Base/IniFile.h"
#include "Files/Code/Console.h"

namespace {

struct SilentIniConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

void Exercise(IniFile& ini) {
  volatile size_t sink = 0;
  // The names are copied first, so the edits below do not rely on references into sections they
  // change.
  std::vector<std::pair<std::string, std::string>> names;
  for (const IniSection& section : ini.Sections()) {
    for (const IniKey& key : section.keys) names.emplace_back(section.name, key.name);
  }
  for (const auto& [section, key] : names) {
    sink = sink + std::string(ini.ReadString(section.c_str(), key.c_str(), "")).size();
    sink = sink + static_cast<size_t>(ini.ReadInt(section.c_str(), key.c_str(), 0));
  }
  if (!names.empty()) {
    ini.WriteString(names.front().first.c_str(), names.front().second.c_str(), "rewritten");
    ini.WriteString(names.back().first.c_str(), "added", names.back().second.c_str());
    ini.DeleteKey(names.back().first.c_str(), names.back().second.c_str());
    ini.DeleteSection(names.front().first.c_str());
  }
  ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
}

}  // namespace

void IniParseRun_Once(const uint8_t* bytes, size_t size) {
  static SilentIniConsole s_silent;
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  IniFile ini;
  // Passed as a C string, so bytes after the first zero byte do not reach the parser.
  ini.OpenFromString(text.c_str());
  Exercise(ini);
  IniFile again;
  again.OpenFromString(ini.Serialize().c_str());
  Exercise(again);
  g_RunnerLog = previous;
}
