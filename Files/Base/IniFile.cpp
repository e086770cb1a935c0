#include "Files/Base/IniFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "Files/Code/Console.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// The section whose writes are commands rather than values.
constexpr const char* kCommandSection = "SYSTEM_COMMAND";
constexpr const char* kFlushKey = "INI_FILE_FLUSH";
constexpr const char* kFlushValue = "NOW";

// '#' and ';' count as blanks because they start comments.
bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The quote that closes a quoted value in text[start, lineEnd): the first quote after which only
// spaces or tabs come before the end of the line or a comment. Values are written back between
// double quotes without escaping, so a value holding that quote reads back whole this way. When
// no quote stands in such a place, the first one closes the value. npos when there is none.
size_t ClosingQuote(const std::string& text, size_t start, size_t lineEnd, char quote) {
  size_t first = std::string::npos;
  for (size_t at = start; at < lineEnd; ++at) {
    if (text[at] != quote) continue;
    if (first == std::string::npos) first = at;
    size_t after = at + 1;
    while (after < lineEnd && IsSpaceOrTab(text[after])) ++after;
    if (after == lineEnd || text[after] == '#' || text[after] == ';') return at;
  }
  return first;
}

// Text [start, end) without the spaces and tabs at its end.
std::string TrimmedValue(const std::string& text, size_t start, size_t end) {
  while (end > start && IsSpaceOrTab(text[end - 1])) --end;
  return text.substr(start, end - start);
}

}  // namespace

// ---- Opening and parsing ----

bool IniFile::Open(const char* name, bool readNow) {
  m_hasName = name != nullptr;
  m_name = name ? name : "";
  if (readNow && ReadText()) g_RunnerLog->Output("%s file contents: %s\n", m_name.c_str(), m_text.c_str());
  return Parse();
}

bool IniFile::OpenFromString(const char* text) {
  m_text = text ? text : "";
  m_hasText = true;
  return Parse();
}

bool IniFile::ReadText() {
  if (!m_hasName) return false;
  int64_t size = 0;
  void* block = LoadSave_SaveFileExists(m_name.c_str()) ? LoadSave_ReadSaveFile(m_name.c_str(), &size)
                                                        : LoadSave_ReadBundleFile(m_name.c_str(), &size);
  if (!block) return false;
  m_text.assign(static_cast<const char*>(block), static_cast<size_t>(size));
  m_hasText = true;
  MEM_FREE(block);
  return true;
}

void IniFile::SkipBlanks() {
  const size_t length = m_text.size();
  while (m_position < length && IsBlank(m_text[m_position])) {
    const char c = m_text[m_position];
    if (c == '#' || c == ';') {
      // A comment runs to the end of its line and takes the line end (CR LF, LF or CR) with it.
      while (m_position < length && !IsLineEnd(m_text[m_position])) ++m_position;
      if (m_position < length) {
        if (m_text[m_position] == '\r' && m_position + 1 < length && m_text[m_position + 1] == '\n') ++m_position;
        ++m_position;
        ++m_line;
      }
      continue;
    }
    if (c == '\n') ++m_line;
    ++m_position;
  }
}

bool IniFile::ReadSection(std::string* name) {
  SkipBlanks();
  const size_t open = m_text.find('[', m_position);
  if (open == std::string::npos) {
    m_position = m_text.size();
    return false;
  }
  const size_t close = m_text.find(']', open + 1);
  if (close == std::string::npos) {
    m_position = m_text.size();
    return false;
  }
  name->assign(m_text, open + 1, close - open - 1);
  m_position = close + 1;
  return true;
}

bool IniFile::ReadKey(IniKey* key) {
  SkipBlanks();
  const size_t length = m_text.size();
  if (m_position >= length || m_text[m_position] == '[') return false;
  const size_t equals = m_text.find('=', m_position);
  if (equals == std::string::npos) {
    m_position = length;
    return false;
  }
  size_t nameEnd = equals;
  while (nameEnd > m_position && IsBlank(m_text[nameEnd - 1])) --nameEnd;
  key->name.assign(m_text, m_position, nameEnd - m_position);

  // A value must start on the line of its '=': only blanks or a comment after it drop the key.
  const int line = m_line;
  m_position = equals + 1;
  SkipBlanks();
  if (m_line != line) return false;

  size_t lineEnd = m_position;
  while (lineEnd < length && !IsLineEnd(m_text[lineEnd])) ++lineEnd;
  if (m_position < length && (m_text[m_position] == '"' || m_text[m_position] == '\'')) {
    const char quote = m_text[m_position];
    const size_t start = m_position + 1;
    const size_t close = ClosingQuote(m_text, start, lineEnd, quote);
    key->value = TrimmedValue(m_text, start, close == std::string::npos ? lineEnd : close);
    // Whatever follows the closing quote on its line is skipped; the line end stays.
    m_position = lineEnd;
    return true;
  }
  size_t end = m_position;
  while (end < lineEnd && m_text[end] != '#' && m_text[end] != ';') ++end;
  key->value = TrimmedValue(m_text, m_position, end);
  m_position = end;
  return true;
}

bool IniFile::Parse() {
  if (!m_hasText && !ReadText()) return false;
  m_position = 0;
  m_line = 0;
  if (m_text.size() >= 3 && m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_position = 3;

  std::string name;
  if (ReadSection(&name)) {
    m_sections.push_front(IniSection{name, {}});
    IniSection* current = &m_sections.front();
    while (m_position < m_text.size()) {
      IniKey key;
      if (ReadKey(&key)) {
        current->keys.push_front(std::move(key));
      } else if (m_position < m_text.size() && m_text[m_position] == '[') {
        // A header without its ']' ends the text: no key may go into a section that is not there.
        if (!ReadSection(&name)) break;
        m_sections.push_front(IniSection{name, {}});
        current = &m_sections.front();
      }
    }
  }
  m_text = std::string();
  m_hasText = false;
  return true;
}

// ---- Lookup ----

IniSection* IniFile::FindSection(const char* name) {
  if (!name) return nullptr;
  for (IniSection& section : m_sections) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) {
  IniSection* found = FindSection(section);
  if (!found || !key) return nullptr;
  for (IniKey& entry : found->keys) {
    if (entry.name == key) return &entry;
  }
  return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) {
  const IniKey* found = FindKey(section, key);
  return found ? found->value.c_str() : defaultValue;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) {
  const IniKey* found = FindKey(section, key);
  return found ? static_cast<int>(strtol(found->value.c_str(), nullptr, 10)) : defaultValue;
}

// ---- Changes ----

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  m_dirty = true;
  if (section && strcmp(section, kCommandSection) == 0) {
    if (key && value && strcmp(key, kFlushKey) == 0 && strcmp(value, kFlushValue) == 0) Serialize();
    return true;
  }
  if (!section || !key) return false;
  IniKey* found = FindKey(section, key);
  if (!found) {
    IniSection* owner = FindSection(section);
    if (!owner) {
      m_sections.push_front(IniSection{section, {}});
      owner = &m_sections.front();
    }
    owner->keys.push_front(IniKey{key, {}});
    found = &owner->keys.front();
  }
  found->value = value ? value : "";
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* owner = FindSection(section);
  if (!owner || !key) return false;
  for (auto before = owner->keys.before_begin(), at = owner->keys.begin(); at != owner->keys.end(); before = at++) {
    if (at->name == key) {
      owner->keys.erase_after(before);
      m_dirty = true;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(const char* name) {
  if (!name) return false;
  for (auto before = m_sections.before_begin(), at = m_sections.begin(); at != m_sections.end(); before = at++) {
    if (at->name == name) {
      m_sections.erase_after(before);
      m_dirty = true;
      return true;
    }
  }
  return false;
}

// ---- Writing ----

std::string IniFile::Serialize() {
  size_t length = 0;
  for (const IniSection& section : m_sections) {
    length += section.name.size() + 4;
    for (const IniKey& key : section.keys) length += key.name.size() + key.value.size() + 5;
  }
  std::string text;
  text.reserve(length);
  for (const IniSection& section : m_sections) {
    text += '[';
    text += section.name;
    text += "]\r\n";
    for (const IniKey& key : section.keys) {
      text += key.name;
      text += "=\"";
      text += key.value;
      text += "\"\r\n";
    }
  }
  if (m_dirty && m_hasName) LoadSave_WriteSaveFileReporting("INI", m_name.c_str(), text.data(), int64_t(text.size()));
  m_dirty = false;
  return text;
}

// ---- The options file ----

bool IniFile_Open(const char* path, IniLookup* lookup) {
  auto ini = std::make_shared<IniFile>();
  if (!ini->Open(path, true)) return false;
  *lookup = [ini](const char* section, const char* key) -> const char* {
    const IniKey* found = ini->FindKey(section, key);
    return found ? found->value.c_str() : nullptr;
  };
  return true;
}
