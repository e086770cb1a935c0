#pragma once
// A file layer of its own for a buffer test: the program in ROOT/app, the game file in
// ROOT/game (the program's folder for reads), the per-user folder ROOT/data (XDG_DATA_HOME) with
// the save area ROOT/data/MyGame/, and the runner log recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Support/DataStructuresTestSupport.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

class BufferFileFixture : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"app", "game", "data"}) mkdir(m_root.At(folder).c_str(), 0777);
    LoadSave_ResetForTest();
    File_OverrideExecutablePathForTest(m_root.At("app/runner").c_str());
    File_SetGameFilePath(m_root.At("game/data.win").c_str());
    File_SetGameName("MyGame");
  }
  void TearDown() override {
    LoadSave_ResetForTest();
    File_OverrideExecutablePathForTest(nullptr);
  }

  std::string SaveArea(const std::string& relative) const { return m_root.At("data/MyGame/" + relative); }
  std::string ProgramFolder(const std::string& relative) const { return m_root.At("game/" + relative); }
  void Ship(const std::string& relative, const std::string& bytes) const { m_root.Write("game/" + relative, bytes); }
  void PutInSaveArea(const std::string& relative, const std::string& bytes) const {
    m_root.Write("data/MyGame/" + relative, bytes);
  }
  // True when a runner log line holds the text.
  bool Logged(const std::string& text) const {
    for (const std::string& line : m_log.RunnerLines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  TempFolder m_root;
  ScopedEnv m_dataHome{"XDG_DATA_HOME", m_root.At("data").c_str()};
  ds_test::ConsoleRecorder m_log;
};
