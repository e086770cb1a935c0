#pragma once
// A test with its own program folder and save area: the runner lives in ROOT/app (which is also
// the game file's folder, so the program folder), the per-user data folder is ROOT/data (so the
// save area of game "MyGame" is ROOT/data/MyGame/), and ROOT/elsewhere lies outside both. What
// the runner log says is kept instead of printed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Support/LogCapture.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

// What the save-area tests keep of the runner log.
using SaveAreaLog = TextLog;

class SaveAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"app", "data", "elsewhere"}) mkdir(m_root.At(folder).c_str(), 0777);
    LoadSave_ResetForTest();
    File_OverrideExecutablePathForTest(m_root.At("app/runner").c_str());
    File_SetGameFilePath(m_root.At("app/game.win").c_str());
    File_SetGameName("MyGame");
    m_previousLog = g_RunnerLog;
    g_RunnerLog = &m_log;
  }
  void TearDown() override {
    g_RunnerLog = m_previousLog;
    LoadSave_ResetForTest();
    File_OverrideExecutablePathForTest(nullptr);
  }

  // Absolute paths in the three places.
  std::string Program(const std::string& relative) const { return m_root.At("app/" + relative); }
  std::string Save(const std::string& relative) const { return m_root.At("data/MyGame/" + relative); }
  std::string Outside(const std::string& relative) const { return m_root.At("elsewhere/" + relative); }

  // Lays out a file shipped with the program, or one already in the save area.
  void Ship(const std::string& relative, const std::string& bytes) const { m_root.Write("app/" + relative, bytes); }
  void Saved(const std::string& relative, const std::string& bytes) const {
    m_root.Write("data/MyGame/" + relative, bytes);
  }
  // A whole file's bytes, or "<missing>".
  static std::string Read(const std::string& path) { return TempFolder::Read(path); }

  TempFolder m_root;
  ScopedEnv m_dataHome{"XDG_DATA_HOME", m_root.At("data").c_str()};
  SaveAreaLog m_log;
  tagIConsole* m_previousLog = nullptr;
};
