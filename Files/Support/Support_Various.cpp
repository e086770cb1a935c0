/*
 * Loads comma-separated text into a new grid, and turns hash marks in a text into line breaks.
 * CSV_Load splits the file into lines before it splits lines into fields, so a quoted field cannot
 * span lines.
 */
#include "Files/Support/Support_Various.h"

#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace {

// The lines of text: CR, LF and CR LF end a line; a last line without a line end counts.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    lines.push_back(text.substr(start, at - start));
    // Skips the LF of a CR LF pair, which would otherwise add an empty line.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Inside quotes, a quote ends the quoting only before a comma or the line's end; otherwise it is
// dropped and the next character is taken literally. So "say ""hi""",5 gives the fields say "hi"
// and 5.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  bool fieldStart = true;
  for (size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (at + 1 == line.size() || line[at + 1] == ',') {
        quoted = false;
      } else {
        field += line[++at];
      }
      continue;
    }
    if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      fieldStart = true;
      continue;
    }
    if (c == '"' && fieldStart) {
      quoted = true;
    } else {
      field += c;
    }
    fieldStart = false;
  }
  // Added even when empty, so an empty line has one field and the grid width is at least 1.
  fields.push_back(std::move(field));
  return fields;
}

}  // namespace

int32_t CSV_Load(const char* name) {
  int64_t size = 0;
  void* block = nullptr;
  // A saved file takes precedence over a bundled one of the same name.
  if (LoadSave_SaveFileExists(name)) {
    block = LoadSave_ReadSaveFile(name, &size);
  } else if (LoadSave_BundleFileExists(name)) {
    block = LoadSave_ReadBundleFile(name, &size);
  }
  if (!block) return -1;
  const std::string text(static_cast<const char*>(block), static_cast<size_t>(size));
  MEM_FREE(block);

  const std::vector<std::string> lines = SplitLines(text);
  const int32_t width = lines.empty() ? 1 : static_cast<int32_t>(SplitFields(lines[0]).size());
  const int32_t height = static_cast<int32_t>(lines.size());
  const int32_t handle = DsGrid_New(width, height);
  int32_t count = 0;
  CDS_Grid** grids = DS_GetGrids(&count);
  if (handle < 0 || handle >= count || !grids[handle]) return -1;
  CDS_Grid* grid = grids[handle];

  ScriptValue cell;
  cell.kind = VALUE_UNDEFINED;
  cell.flags = 0;
  cell.i64 = 0;
  for (int32_t row = 0; row < height; ++row) {
    const std::vector<std::string> fields = SplitFields(lines[row]);
    // The first line sets the width: extra fields in later rows are dropped, and short rows leave
    // their remaining cells unset here.
    for (int32_t column = 0; column < width && column < static_cast<int32_t>(fields.size()); ++column) {
      ScriptValue_SetString(&cell, fields[column].c_str());
      grid->SetCell(column, row, cell);
      ScriptValue_FreeToUndefined(&cell);
    }
  }
  return handle;
}

// Works in place because the output never gets ahead of the input. The text a#b\#c becomes a, CR,
// b#c.
int String_HashToNewline(char* text) {
  if (!text) return 0;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in == '\\' && in[1] == '#') {
      *out++ = '#';
      ++in;
    } else {
      *out++ = *in == '#' ? '\r' : *in;
    }
  }
  *out = '\0';
  return UTF8_Length(text);
}
