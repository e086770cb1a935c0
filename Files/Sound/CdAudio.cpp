/*
 * Controls a CD drive by sending text commands to the MCI layer and parsing its text answers.
 * Apart from Mci_Command, which passes on a caller's own command, the functions open the device
 * first, and most then check for a disc. The time format is a setting of the device that all of
 * them share, so those that work in milliseconds put it back to tmsf (track, minute, second,
 * frame) before they return.
 */
#include "Files/Sound/CdAudio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/audio/Mci.h"

namespace {

// Enough for the answers read here, such as a mode word or a position like "03:02:15:10".
constexpr size_t kAnswerBytes = 20;
constexpr size_t kCommandAnswerBytes = 256;

// The buffer starts empty, so a command that writes no answer gives an empty string, which the
// callers read as 0 or as no match.
std::string Ask(const char* command) {
  char answer[kAnswerBytes] = "";
  Mci_Layer().Send(command, answer, sizeof answer);
  return answer;
}

void Send(const char* command) { Mci_Layer().Send(command, nullptr, 0); }

int32_t Number(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

std::string Formatted(const char* format, int32_t a) {
  char text[256];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

void Open() { Send("open cdaudio"); }

// Digits at two positions of an answer "tt:mm:ss:ff"; 0 when the answer is shorter.
int32_t TwoDigits(const std::string& answer, size_t at) {
  return answer.size() >= at + 2 ? Number(answer.substr(at, 2)) : 0;
}

}  // namespace

void Cd_Init() {
  // Closes a device left open earlier, so that Open starts afresh.
  Send("close cdaudio");
  Open();
}

bool Cd_Present() {
  Open();
  return Ask("status cdaudio media present") == "true";
}

int32_t Cd_Number() {
  Open();
  return Cd_Present() ? Number(Ask("status cdaudio number of tracks")) : 0;
}

bool Cd_Playing() {
  Open();
  return Cd_Present() && Ask("status cdaudio mode") == "playing";
}

bool Cd_Paused() {
  Open();
  if (!Cd_Present()) return false;
  const std::string mode = Ask("status cdaudio mode");
  // A stopped disc counts as paused too.
  return mode == "paused" || mode == "stopped";
}

int32_t Cd_Track() {
  Open();
  Send("set cdaudio time format tmsf wait");
  return Cd_Present() ? TwoDigits(Ask("status cdaudio position"), 0) : 0;
}

int32_t Cd_Length() {
  Open();
  Send("set cdaudio time format ms wait");
  const int32_t length = Cd_Present() ? Number(Ask("status cdaudio length wait")) : 0;
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t Cd_TrackLength(int32_t track) {
  Open();
  // Cd_Number gives 0 without a disc, so every track is refused then.
  if (track <= 0 || track > Cd_Number()) return 0;
  Send("set cdaudio time format milliseconds wait");
  const int32_t length = Cd_Present() ? Number(Ask(Formatted("status cdaudio length track %d", track).c_str())) : 0;
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t Cd_Position() {
  Open();
  Send("set cdaudio time format milliseconds wait");
  const int32_t position = Cd_Present() ? Number(Ask("status cdaudio position")) : 0;
  Send("set cdaudio time format tmsf wait");
  return position;
}

int32_t Cd_TrackPosition() {
  Open();
  Send("set cdaudio time format tmsf wait");
  if (!Cd_Present()) return 0;
  const std::string answer = Ask("status cdaudio position");
  // In "03:02:15:10" the minutes are at 3 and the seconds at 6: 2 and 15 give 135000 ms. Frames
  // are ignored, so the result is in whole seconds.
  const int32_t minutes = answer.size() >= 5 ? TwoDigits(answer, 3) : 0;
  const int32_t seconds = answer.size() >= 8 ? TwoDigits(answer, 6) : 0;
  return (minutes * 60 + seconds) * 1000;
}

void Cd_Play(int32_t first, int32_t last) {
  Open();
  if (!Cd_Present()) return;
  Send("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first <= 0) first = 1;
  // The end position is where playback stops, so the track after last is named: tracks 2 to 3 of
  // 10 play from 2 to 4. When last is the final track or beyond, no end is given and the disc
  // plays out.
  if (last < Cd_Number()) {
    char command[256];
    std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
    Send(command);
  } else {
    Send(Formatted("play cdaudio from %d", first).c_str());
  }
}

void Cd_Stop() {
  Open();
  if (Cd_Present()) Send("stop cdaudio");
}

void Cd_Pause() {
  Open();
  if (Cd_Present()) Send("pause cdaudio");
}

void Cd_Resume() {
  Open();
  if (Cd_Present()) Send("play cdaudio");
}

void Cd_SetPosition(int32_t ms) {
  Open();
  if (!Cd_Present()) return;
  Send("set cdaudio time format milliseconds wait");
  // A playing disc goes on from the new position, while an idle one only moves there.
  Send(Formatted(Cd_Playing() ? "play cdaudio from %d" : "seek cdaudio to %d", ms).c_str());
  Send("set cdaudio time format tmsf");
}

void Cd_SetTrackPosition(int32_t ms) {
  Open();
  if (!Cd_Present()) return;
  // Cd_Track gives 0 when no track can be read, and then nothing is moved.
  const int32_t track = Cd_Track();
  if (track == 0) return;
  const int32_t minutes = ms / 60000;
  // Within track 3, 125000 ms becomes "3:2:5"; the part below a second is dropped.
  const int32_t seconds = (ms - minutes * 60000) / 1000;
  char position[64];
  std::snprintf(position, sizeof position, "%d:%d:%d", track, minutes, seconds);
  Send("set cdaudio time format tmsf wait");
  const std::string command = std::string(Cd_Playing() ? "play cdaudio from " : "seek cdaudio to ") + position;
  Send(command.c_str());
  Send("set cdaudio time format tmsf");
}

void Cd_OpenDoor() {
  Open();
  Send("set cdaudio door open");
}

void Cd_CloseDoor() {
  Open();
  Send("set cdaudio door closed");
}

std::string Mci_Command(const char* command) {
  char answer[kCommandAnswerBytes] = "";
  // A failed command gives an empty string, whatever was written to the buffer; a null command is
  // sent as empty text.
  if (Mci_Layer().Send(command ? command : "", answer, sizeof answer) != 0) return "";
  return answer;
}
