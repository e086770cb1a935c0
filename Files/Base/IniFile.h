#pragma once
// INI text: the engine's one reader and writer of "[section]" headers and "key=value" lines. It
// serves the runner shell's "options.ini", the input module's virtual-button sections and the
// ini_* built-ins, with which games keep their saved progress. The text is parsed once into lists
// of sections and keys; the file is written back whole (into the save area), and only when the
// INI changed and is serialised. Names and values are bytes compared exactly (case matters).
// Main thread only.
#include <forward_list>
#include <string>

#include "Files/Options/OptionsIni.h"

struct IniKey {
  std::string name;
  std::string value;
};

struct IniSection {
  std::string name;
  // New keys go to the head: after parsing, the key that came last in the text is first.
  std::forward_list<IniKey> keys;
};

class IniFile {
 public:
  // No name, no text, no sections, clean.
  IniFile() = default;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Keeps name (the file's name as the game gives it; the file layer resolves it). With readNow
  // the text is read at once and logged as "%s file contents: %s\n"; then it is parsed. True when
  // a text was found; a missing file leaves an empty INI that keeps the name.
  bool Open(const char* name, bool readNow);
  // Parses a copy of text; the INI has no name and is never written to a file.
  bool OpenFromString(const char* text);
  // Reads the file when no text is held (the save-area copy when there is one, else the program
  // folder's), parses it and lets the text go. False when there was no text.
  bool Parse();

  // First section (key of the first section) of that name, or null; null names find nothing.
  IniSection* FindSection(const char* name);
  IniKey* FindKey(const char* section, const char* key);
  // The value, or defaultValue when the key is missing.
  const char* ReadString(const char* section, const char* key, const char* defaultValue);
  // The value through the standard text-to-integer conversion, or defaultValue.
  int ReadInt(const char* section, const char* key, int defaultValue);

  // Sets a value (null stores ""), creating the section and key at the heads of their lists when
  // missing; marks the INI dirty. Section "SYSTEM_COMMAND" stores nothing: key "INI_FILE_FLUSH"
  // with value "NOW" serialises at once (so writes the file). False for a null section or key.
  bool WriteString(const char* section, const char* key, const char* value);
  // Unlink and free the first key (section) of that name; true when there was one (the INI is
  // then dirty).
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* name);

  // The whole text: "[name]" CR LF per section, key="value" CR LF per key, in list order. When
  // dirty and named, the text is written as the name in the save area (a failure is logged with
  // the file's name and the reason). Clears the dirty flag.
  std::string Serialize();

  bool IsDirty() const { return m_dirty; }
  bool HasName() const { return m_hasName; }
  const std::string& Name() const { return m_name; }
  const std::forward_list<IniSection>& Sections() const { return m_sections; }

 private:
  bool ReadText();
  void SkipBlanks();
  bool ReadSection(std::string* name);
  bool ReadKey(IniKey* key);

  std::string m_name;
  bool m_hasName = false;
  std::forward_list<IniSection> m_sections;
  // Parser state, alive only while a text is held.
  std::string m_text;
  bool m_hasText = false;
  size_t m_position = 0;
  int m_line = 0;
  bool m_dirty = false;
};

// The options file's reader for the runner shell: opens the file at path (read at once) and, when
// it was found, makes *lookup answer its keys (the value text, null when missing) for as long as
// the lookup lives. False when the file could not be read.
bool IniFile_Open(const char* path, IniLookup* lookup);
