#pragma once
// The file built-ins' suites: each test gets its own program folder and save area, the built-ins
// registered once, every file handle and the current INI forgotten afterwards, and the last
// error report at hand.
#include <cstring>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Runner/Error.h"
#include "Support/BuiltinCall.h"
#include "Support/SaveAreaFixture.h"

class FileBuiltinTest : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    int id = -1;
    if (!Code_Function_Find("file_bin_open", &id)) InitFileFunctions();
    Error_Reset();
  }
  void TearDown() override {
    File_FreeTables();
    File_FinishIni();
    Error_Reset();
    SaveAreaTest::TearDown();
  }
  // The last error report's message is text (the report is then forgotten).
  static bool Reported(const char* text) {
    const bool found = std::strstr(Error_LastText(), text) != nullptr;
    Error_Reset();
    return found;
  }
  static bool NothingReported() { return Error_LastText()[0] == '\0'; }
};
