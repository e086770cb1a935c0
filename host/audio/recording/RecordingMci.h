#pragma once
// An MCI layer for tests: keeps every command text, answers the MP3 aliases' status with a mode
// the test sets, and fakes a CD drive with a disc of a given number of tracks (or none).
#include <map>
#include <string>
#include <vector>

#include "host/audio/Mci.h"

class CRecordingMci final : public IMciLayer {
 public:
  int Send(const char* command, char* answer, size_t answerBytes) override;
  std::string ErrorText(int code) override { return "error " + std::to_string(code); }

  std::vector<std::string> commands;
  // The disc: 0 tracks means none (and "media present" answers "false"); no drive answers
  // nothing at all.
  bool drive = true;
  int tracks = 0;
  std::string cdMode = "stopped";
  std::string cdPosition = "01:00:00:00";
  int lengthMs = 0;
  // The answer to "status <alias> mode".
  std::string mp3Mode = "playing";
};
