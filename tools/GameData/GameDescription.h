#pragma once
// The game's resources as the generator reads them from game/data/: one line-oriented text file
// per kind (the header, objects, sprites, backgrounds, sounds, fonts, timelines, scripts and the
// variable slots). The reader checks each line on its own (names, numbers, references between
// files) and throws DescriptionError "<file>:<line>: <message>" for the first fault; the
// generator takes the records as they are.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/GameData/RoomDescription.h"

namespace GameData {

// The event kinds of an object, in the order of their numbers (the code table sorts by them).
enum class EventKind {
  Create,
  Destroy,
  Alarm,
  Step,
  Collision,
  Keyboard,
  Mouse,
  Other,
  Draw,
  KeyPress,
  KeyRelease,
  Trigger,
  Count
};
inline constexpr std::array<const char*, static_cast<size_t>(EventKind::Count)> kEventKindNames = {
    "Create", "Destroy", "Alarm", "Step",     "Collision",  "Keyboard",
    "Mouse",  "Other",   "Draw",  "KeyPress", "KeyRelease", "Trigger"};

struct EventDescription {
  EventKind kind = EventKind::Create;
  int32_t subtype = 0;
};

struct ObjectDescription {
  int32_t index = 0;
  std::string name, parent, sprite;  // parent and sprite empty: none
  int32_t depth = 0;
  bool visible = false, solid = false, persistent = false;
  std::vector<EventDescription> events;  // as listed; the code table orders them
  int32_t sourceLine = 0;
};

struct SpriteDescription {
  int32_t index = 0;
  std::string name;
  int32_t width = 16, height = 16, xorigin = 8, yorigin = 8, frames = 1;
  bool fullBox = true;      // false: the box of the image's opaque pixels
  bool gridMarker = false;  // a transparent map-grid marker
  int32_t sourceLine = 0;
};

struct BackgroundDescription {
  int32_t index = 0;
  std::string name;
  int32_t width = 0, height = 0;
  int32_t sourceLine = 0;
};

struct SoundDescription {
  int32_t index = 0;
  std::string name;
  bool streamed = false;  // true: "<name>.ogg" beside the program; false: WAV data in the file
};

struct FontDescription {
  int32_t index = 0;
  std::string name;
  int32_t size = 12;
  bool bold = false;
  int32_t first = 32, last = 127;
  std::vector<uint32_t> extra;  // code points beyond the range
  int32_t sourceLine = 0;
};

struct TimelineDescription {
  int32_t index = 0;
  std::string name;
  std::vector<int32_t> steps;  // ascending
};

struct HeaderDescription {
  std::string name = "Game", displayName = "Game", config = "Default";
  int32_t version = 15, major = 1, windowWidth = 800, windowHeight = 450, steamId = 0;
  uint32_t flags = 0x8BA;
  // Names the game went by before ("former" lines): not in the data file, but handed to the
  // engine through the compiled game's link, so that a save area left under one of them moves.
  std::vector<std::string> formerNames;
};

// A name whose id a function of the table needs: a variable or a built-in function.
struct ReferenceUse {
  std::string function;  // the table entry's name
  bool builtin = false;
  std::string name;
  int32_t sourceLine = 0;
};

struct GameDescription {
  HeaderDescription header;
  std::vector<ObjectDescription> objects;  // by index, no gaps
  std::vector<SpriteDescription> sprites;  // ascending index; gaps are empty slots
  std::vector<BackgroundDescription> backgrounds;
  std::vector<SoundDescription> sounds;
  std::vector<FontDescription> fonts;
  std::vector<TimelineDescription> timelines;
  std::vector<std::string> scripts;  // table order
  int32_t globalSlots = 0, instanceSlots = 0;
  std::vector<std::pair<int32_t, std::string>> instanceVariables;  // slot, name
  std::vector<ReferenceUse> references;
};

// Reads every description file of the folder. Throws DescriptionError naming file and line.
GameDescription ReadGameDescription(const std::filesystem::path& folder);

// The slot of an instance variable, -1 when the description gives it none.
int32_t InstanceSlotOf(const GameDescription& game, const std::string& variable);

}  // namespace GameData
