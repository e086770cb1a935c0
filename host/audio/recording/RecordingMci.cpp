/*
 * Records commands and answers them from public fields that a test sets. Send stores the text
 * first, then treats "cdaudio" as the fake drive and any other second word as an MP3 alias.
 */
#include "host/audio/recording/RecordingMci.h"

#include <cstring>

#include "host/audio/MciCommand.h"

namespace {

int Answer(const std::string& text, char* answer, size_t answerBytes) {
  if (answer && answerBytes > 0) {
    std::strncpy(answer, text.c_str(), answerBytes - 1);
    answer[answerBytes - 1] = '\0';
  }
  return 0;
}

}  // namespace

int CRecordingMci::Send(const char* command, char* answer, size_t answerBytes) {
  // Stored before any check, so refused commands are recorded too; null is kept as an empty text.
  commands.emplace_back(command ? command : "");
  if (answer && answerBytes > 0) answer[0] = '\0';
  const std::vector<std::string> w = MciCommand_Words(command);
  if (w.size() < 2) return kMciUnrecognised;
  if (w[1] != "cdaudio") {
    if (w[0] == "status" && w.size() == 3 && w[2] == "mode") return Answer(mp3Mode, answer, answerBytes);
    if (w[0] == "open") return w.size() == 6 && w[3] == "mpegvideo" ? 0 : kMciUnrecognised;
    // Aliases are not tracked: these verbs succeed even for a name that was never opened.
    for (const char* verb : {"set", "play", "pause", "stop", "seek", "close", "setaudio"}) {
      if (w[0] == verb) return 0;
    }
    return kMciUnrecognised;
  }
  if (!drive) return kMciNoDevice;
  // Cuts off the verb, one blank and the 7 letters of "cdaudio": "status cdaudio mode" loses 6 + 1
  // + 7 = 14 characters and leaves " mode". The comparisons below therefore begin with a blank.
  const std::string rest = std::string(command).substr(std::strlen(w[0].c_str()) + 1 + 7);
  if (w[0] != "status") return 0;
  if (rest == " media present") return Answer(tracks > 0 ? "true" : "false", answer, answerBytes);
  // Without a disc, the other status questions succeed with an empty answer.
  if (tracks == 0) return 0;
  if (rest == " number of tracks") return Answer(std::to_string(tracks), answer, answerBytes);
  if (rest == " mode") return Answer(cdMode, answer, answerBytes);
  if (rest == " position") return Answer(cdPosition, answer, answerBytes);
  // Any other status question gets the length in lengthMs.
  return Answer(std::to_string(lengthMs), answer, answerBytes);
}
