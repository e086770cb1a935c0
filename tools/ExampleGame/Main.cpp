// examplegame: writes the example game's data file from its readable sources.
//   examplegame SOURCE_FOLDER OUTPUT
// SOURCE_FOLDER holds "game.txt" (the pictures, sprites, objects, rooms and layers, described in
// docs/making-a-game.md) and the scripts, skeletons and atlases it names, in text. Every picture is
// drawn in game.txt as rows of characters, one per pixel; a vector sprite as polygons, made into
// vector data (the ".qxs" form) by the writer. Beside OUTPUT goes its debug side file (OUTPUT with
// its extension replaced by ".qxdebug", where the runner looks for it): each unit's lines and the
// text of its ".asm" file, so that the runner's errors name the file and line. Exit status 0 when
// written, 1 otherwise (the message names the file and line); a call that gives a built-in
// another number of arguments than it takes is a warning on standard error.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/DataWriter/VectorData.h"
#include "tools/DataWriter/WorldChunks.h"

// docs/builtins.md, as the build found it.
extern const char kBuiltinTableText[];

namespace {

// The spatial-index collision option's bit in the options' flags.
constexpr uint64_t kSpatialCollisionOption = 0x4000000;
// The header's info flag that turns the script object model on.
constexpr uint32_t kObjectModelInfoFlag = 0x8000;
constexpr int32_t kFirstInstanceId = 100001;
// The variable kind of the global object's variables in "VARI".
constexpr int32_t kGlobalKind = -5;
// Variables the engine keeps itself, which a script reaches as built-ins: an instance's own, the
// arguments of a function, the event's map of an asynchronous event, the surface the room is drawn
// into, the instance's object and its body's mass, and the mouse's place in the room.
const char* const kBuiltinVariables[] = {"x",
                                         "y",
                                         "hspeed",
                                         "vspeed",
                                         "speed",
                                         "direction",
                                         "image_index",
                                         "image_speed",
                                         "image_xscale",
                                         "image_yscale",
                                         "image_angle",
                                         "visible",
                                         "depth",
                                         "sprite_index",
                                         "id",
                                         "argument0",
                                         "argument1",
                                         "argument2",
                                         "argument3",
                                         "async_load",
                                         "application_surface",
                                         "object_index",
                                         "phy_mass",
                                         "mouse_x",
                                         "mouse_y"};

struct EventKind {
  const char* word;
  int type, subtype;
  const char* unitPart;
  bool namesObject;  // "collision OTHER": the event's subtype is the other object
};
// "network" is the asynchronous networking event (other event 68); "postdraw" runs after the
// room is drawn, in window coordinates (draw event 77); "roomend" as the room is left (other 5);
// "collision OTHER" meets an instance of the object OTHER, the event's subtype.
constexpr EventKind kEventKinds[] = {{"create", 0, 0, "Create", false},     {"step", 3, 0, "Step", false},
                                     {"draw", 8, 0, "Draw", false},         {"network", 7, 68, "Other", false},
                                     {"postdraw", 8, 77, "Draw", false},    {"roomend", 7, 5, "Other", false},
                                     {"collision", 4, 0, "Collision", true}};
// Vector data keeps its points in twentieths of a pixel.
constexpr float kVectorUnitsPerPixel = 20.0f;

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// A code unit's script: its file as game.txt names it and its text.
struct UnitSource {
  std::string file;
  std::string text;
};

// Everything game.txt describes, as the writer's records.
struct ExampleGame {
  std::string folder;
  std::map<char, uint32_t> colours = {{'.', 0x00000000u}};
  std::map<std::string, Picture> pictures;
  std::vector<std::string> pictureOrder;
  std::vector<DataWriter::SpriteRecord> sprites;
  std::vector<std::string> spritePictures;                  // a bitmap sprite's picture; empty for the other kinds
  std::map<int32_t, DataWriter::VectorSpriteDesc> vectors;  // by sprite index
  std::vector<DataWriter::BackgroundRecord> tileSets;
  std::vector<std::string> tileSetPictures;
  std::vector<DataWriter::ObjectRecord> objects;
  std::vector<DataWriter::RoomRecord> rooms;
  std::vector<DataWriter::CodeUnit> units;
  std::vector<UnitSource> sources;  // unit n's script
  std::vector<DataWriter::ScriptRecord> scripts;
  std::vector<std::string> strings;
  std::vector<DataWriter::ShaderRecord> shaders;
  std::string name;  // "game NAME": the caption and the save folder's name; the writer's own without one
  uint64_t optionFlags = 0;
  uint32_t infoFlags = DataWriter::GameHeader().infoFlags;
  int32_t nextInstanceId = kFirstInstanceId;
  int32_t nextLayerId = 1;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataWriter::WriterError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads game.txt line by line; every failure names the file and line.
class CReader {
 public:
  explicit CReader(ExampleGame& game) : m_game(game) {}
  void Read(const std::string& path);

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw DataWriter::WriterError(m_path + ":" + std::to_string(m_number) + ": " + why);
  }
  int32_t Number(const std::string& word) const;
  float Real(const std::string& word) const;
  const std::string& Word(const std::vector<std::string>& words, size_t i) const;
  int32_t IndexOf(const std::vector<std::string>& names, const std::string& name, const char* what) const;
  // A file of the folder, read whole; one that cannot be read stops the build at this line.
  std::string SourceText(const std::string& name) const;
  void Line(const std::vector<std::string>& words, std::istream& rest);
  void Include(const std::string& name);
  void PictureRows(const std::string& name, int32_t width, int32_t height, std::istream& rest);
  void Sprite(const std::vector<std::string>& words);
  void Vector(const std::vector<std::string>& words);
  void Shape(const std::vector<std::string>& words);
  void Skeleton(const std::vector<std::string>& words);
  void AddSprite(const DataWriter::SpriteRecord& sprite, const std::string& picture);
  void Event(const std::vector<std::string>& words);
  void Function(const std::vector<std::string>& words);
  // Assembles the script file into the next code unit; its index.
  int32_t AddUnit(const std::string& unitName, const std::string& script, uint16_t locals, uint16_t args);
  void TileSet(const std::vector<std::string>& words);
  void Animation(const std::vector<std::string>& words);
  void Layer(const std::vector<std::string>& words, std::istream& rest);
  void TilemapRows(DataWriter::RoomLayerRecord& layer, std::istream& rest);
  void Instance(const std::vector<std::string>& words);
  void Shader(const std::vector<std::string>& words);
  void World(const std::vector<std::string>& words);
  void Physics(const std::vector<std::string>& words);

  ExampleGame& m_game;
  std::string m_path;
  int m_number = 0;
  int m_depth = 0;  // of "include" lines, so that a file including itself stops
  std::vector<std::string> m_spriteNames, m_objectNames, m_tileSetNames;
};

int32_t CReader::Number(const std::string& word) const {
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(word, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != word.size()) Fail("\"" + word + "\" is not a whole number");
  return static_cast<int32_t>(value);
}

float CReader::Real(const std::string& word) const {
  size_t used = 0;
  float value = 0.0f;
  try {
    value = std::stof(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != word.size() || !std::isfinite(value)) Fail("\"" + word + "\" is not a number");
  return value;
}

const std::string& CReader::Word(const std::vector<std::string>& words, size_t i) const {
  if (i >= words.size()) Fail(words[0] + ": too few words");
  return words[i];
}

int32_t CReader::IndexOf(const std::vector<std::string>& names, const std::string& name, const char* what) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int32_t>(i);
  }
  Fail(std::string("no ") + what + " named " + name);
}

std::string CReader::SourceText(const std::string& name) const {
  try {
    return ReadFile(m_game.folder + "/" + name);
  } catch (const DataWriter::WriterError& e) {
    Fail(e.what());
  }
}

void CReader::Read(const std::string& path) {
  m_path = path;
  m_number = 0;
  std::istringstream text(ReadFile(path));
  std::string line;
  while (std::getline(text, line)) {
    ++m_number;
    if (const size_t comment = line.find('#'); comment != std::string::npos) line.erase(comment);
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    if (!words.empty()) Line(words, text);
  }
}

void CReader::Line(const std::vector<std::string>& words, std::istream& rest) {
  const std::string& what = words[0];
  if (what == "include") {
    Include(Word(words, 1));
  } else if (what == "game") {
    std::string name = Word(words, 1);  // the rest of the line, its words one space apart
    for (size_t i = 2; i < words.size(); ++i) name += " " + words[i];
    if (name.find_first_of("/\\") != std::string::npos) Fail("a game's name names its save folder: no '/' or '\\'");
    m_game.name = name;
  } else if (what == "option" && Word(words, 1) == "spatial-collision") {
    m_game.optionFlags |= kSpatialCollisionOption;
  } else if (what == "option" && words[1] == "object-model") {
    m_game.infoFlags |= kObjectModelInfoFlag;
  } else if (what == "colour") {
    if (Word(words, 1).size() != 1) Fail("a colour is named by one character");
    m_game.colours[words[1][0]] = static_cast<uint32_t>(Number(Word(words, 2)));
  } else if (what == "string") {
    std::string text = Word(words, 1);  // the rest of the line, its words one space apart
    for (size_t i = 2; i < words.size(); ++i) text += " " + words[i];
    m_game.strings.push_back(text);
  } else if (what == "picture") {
    PictureRows(Word(words, 1), Number(Word(words, 2)), Number(Word(words, 3)), rest);
  } else if (what == "sprite") {
    Sprite(words);
  } else if (what == "vector") {
    Vector(words);
  } else if (what == "shape") {
    Shape(words);
  } else if (what == "skeleton") {
    Skeleton(words);
  } else if (what == "object") {
    DataWriter::ObjectRecord object;
    object.name = Word(words, 1);
    if (words.size() > 2) object.sprite = IndexOf(m_spriteNames, Word(words, 2), "sprite");
    m_game.objects.push_back(object);
    m_objectNames.push_back(object.name);
  } else if (what == "event") {
    Event(words);
  } else if (what == "function") {
    Function(words);
  } else if (what == "room") {
    DataWriter::RoomRecord room;
    room.name = Word(words, 1);
    room.roomFormatVersion = 2;
    room.width = Number(Word(words, 2));
    room.height = Number(Word(words, 3));
    room.speed = Number(Word(words, 4));
    room.colour = words.size() > 5 ? Number(words[5]) : 0;
    m_game.rooms.push_back(room);
  } else if (what == "tileset") {
    TileSet(words);
  } else if (what == "animation") {
    Animation(words);
  } else if (what == "layer") {
    Layer(words, rest);
  } else if (what == "instance") {
    Instance(words);
  } else if (what == "shader") {
    Shader(words);
  } else if (what == "world") {
    World(words);
  } else if (what == "physics") {
    Physics(words);
  } else {
    Fail("unknown line \"" + what + "\"");
  }
}

// "include FILE": the lines of another file of the folder, read here as if written in place (a
// room in a file of its own); its mistakes name that file and its line.
void CReader::Include(const std::string& name) {
  if (m_depth >= 8) Fail("includes nest deeper than 8 files (does a file include itself?)");
  const std::string path = m_path;
  const int number = m_number;
  ++m_depth;
  Read(m_game.folder + "/" + name);
  --m_depth;
  m_path = path;
  m_number = number;
}

// The rows after "picture NAME WIDTH HEIGHT": one character per pixel, from the colour lines.
void CReader::PictureRows(const std::string& name, int32_t width, int32_t height, std::istream& rest) {
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024) Fail("a picture is 1 to 1024 pixels a side");
  Picture picture{width, height, {}};
  for (int32_t row = 0; row < height; ++row) {
    std::string line;
    if (!std::getline(rest, line)) Fail("picture " + name + " ends early");
    ++m_number;
    if (static_cast<int32_t>(line.size()) != width)
      Fail("a row of " + name + " is not " + std::to_string(width) + " wide");
    for (char c : line) {
      const auto colour = m_game.colours.find(c);
      if (colour == m_game.colours.end()) Fail(std::string("no colour named '") + c + "'");
      picture.pixels.push_back(colour->second);
    }
  }
  m_game.pictures[name] = picture;
  m_game.pictureOrder.push_back(name);
}

// "sprite NAME PICTURE [ORIGIN_X ORIGIN_Y]": one frame, its box the whole picture.
void CReader::Sprite(const std::vector<std::string>& words) {
  const auto picture = m_game.pictures.find(Word(words, 2));
  if (picture == m_game.pictures.end()) Fail("no picture named " + words[2]);
  DataWriter::SpriteRecord sprite;
  sprite.name = words[1];
  sprite.width = picture->second.width;
  sprite.height = picture->second.height;
  sprite.bboxRight = sprite.width - 1;
  sprite.bboxBottom = sprite.height - 1;
  sprite.precise = false;
  if (words.size() > 3) {
    sprite.xOrigin = Number(words[3]);
    sprite.yOrigin = Number(Word(words, 4));
  }
  AddSprite(sprite, words[2]);
}

void CReader::AddSprite(const DataWriter::SpriteRecord& sprite, const std::string& picture) {
  for (const std::string& name : m_spriteNames) {
    if (name == sprite.name) Fail("a second sprite named " + name);
  }
  m_game.sprites.push_back(sprite);
  m_game.spritePictures.push_back(picture);
  m_spriteNames.push_back(sprite.name);
}

// "vector NAME WIDTH HEIGHT [ORIGIN_X ORIGIN_Y]": a vector sprite of one frame, WIDTH x HEIGHT
// pixels, drawn by the "shape" lines after it; its box is the whole frame.
void CReader::Vector(const std::vector<std::string>& words) {
  DataWriter::SpriteRecord sprite;
  sprite.name = Word(words, 1);
  sprite.width = Number(Word(words, 2));
  sprite.height = Number(Word(words, 3));
  if (sprite.width <= 0 || sprite.height <= 0 || sprite.width > 1024 || sprite.height > 1024)
    Fail("a vector sprite is 1 to 1024 pixels a side");
  sprite.bboxRight = sprite.width - 1;
  sprite.bboxBottom = sprite.height - 1;
  sprite.precise = false;
  sprite.extended = true;
  sprite.kind = 1;
  if (words.size() > 4) {
    sprite.xOrigin = Number(words[4]);
    sprite.yOrigin = Number(Word(words, 5));
  }
  DataWriter::VectorSpriteDesc vector;
  vector.right = static_cast<float>(sprite.width) * kVectorUnitsPerPixel;
  vector.bottom = static_cast<float>(sprite.height) * kVectorUnitsPerPixel;
  DataWriter::VectorItemDesc shape;
  shape.id = 1;
  shape.subShapes.resize(1);
  vector.items = {shape};
  DataWriter::VectorFrameDesc frame;
  frame.right = vector.right;
  frame.bottom = vector.bottom;
  DataWriter::VectorEntryDesc entry;
  frame.entries = {entry};
  vector.frames = {frame};
  m_game.vectors[static_cast<int32_t>(m_game.sprites.size())] = vector;
  AddSprite(sprite, "");
}

// "shape SPRITE COLOUR X Y X Y X Y...": a convex polygon of the vector sprite, in pixels from its
// top-left, filled with the colour (0xAARRGGBB); later shapes cover earlier ones.
void CReader::Shape(const std::vector<std::string>& words) {
  const auto vector = m_game.vectors.find(IndexOf(m_spriteNames, Word(words, 1), "sprite"));
  if (vector == m_game.vectors.end()) Fail(words[1] + " is not a vector sprite");
  if (words.size() < 9 || words.size() % 2 == 0) Fail("a shape is a colour and three or more points, x y each");
  DataWriter::VectorSubShapeDesc& sub = vector->second.items[0].subShapes[0];
  DataWriter::VectorPart part;
  part.fillStyle = static_cast<int32_t>(sub.fills.size());
  sub.fills.push_back({1, static_cast<uint32_t>(Number(words[2]))});
  for (size_t i = 3; i < words.size(); ++i) {
    part.fillPoints.push_back(static_cast<float>(Number(words[i])) * kVectorUnitsPerPixel);
  }
  // A fan from the first point covers a convex polygon.
  const uint32_t points = static_cast<uint32_t>(part.fillPoints.size() / 2);
  for (uint32_t i = 1; i + 1 < points; ++i) part.fillTriangles.insert(part.fillTriangles.end(), {0, i, i + 1});
  sub.parts.push_back(part);
}

// "skeleton NAME JSON ATLAS PAGE WIDTH HEIGHT ORIGIN_X ORIGIN_Y": a skeleton sprite of the
// folder's skeleton and atlas files, the atlas's page being the picture PAGE (stored as PNG). The
// sprite's box, WIDTH x HEIGHT about the origin (the root bone), is the one the collision code
// searches by; the skeleton's own bounding boxes then decide a touch.
void CReader::Skeleton(const std::vector<std::string>& words) {
  const auto page = m_game.pictures.find(Word(words, 4));
  if (page == m_game.pictures.end()) Fail("no picture named " + words[4]);
  DataWriter::SpriteRecord sprite;
  sprite.name = words[1];
  sprite.width = Number(Word(words, 5));
  sprite.height = Number(Word(words, 6));
  if (sprite.width <= 0 || sprite.height <= 0 || sprite.width > 1024 || sprite.height > 1024)
    Fail("a skeleton sprite's box is 1 to 1024 pixels a side");
  sprite.bboxRight = sprite.width - 1;
  sprite.bboxBottom = sprite.height - 1;
  sprite.xOrigin = Number(Word(words, 7));
  sprite.yOrigin = Number(Word(words, 8));
  sprite.extended = true;
  sprite.kind = 2;
  sprite.precise = false;
  const Picture& picture = page->second;
  sprite.kindData = DataWriter::SkeletonKindData(SourceText(Word(words, 2)), SourceText(Word(words, 3)),
                                                 DataWriter::EncodePng(picture.width, picture.height, picture.pixels),
                                                 picture.width, picture.height);
  AddSprite(sprite, "");
}

// "tileset NAME PICTURE TILE_W TILE_H COLUMNS MS_PER_FRAME": the picture cut into tiles, COLUMNS
// to a row, numbered from 0 left to right and down; its "animation" lines follow.
void CReader::TileSet(const std::vector<std::string>& words) {
  if (!m_game.pictures.count(Word(words, 2))) Fail("no picture named " + words[2]);
  DataWriter::BackgroundRecord set;
  set.name = words[1];
  set.version2Word = 2;  // the record carries the tile-set words
  set.tileWords = {Number(Word(words, 3)), Number(Word(words, 4)), 0, 0, Number(Word(words, 5)), 0, 0};
  const int64_t microseconds = int64_t{Number(Word(words, 6))} * 1000;
  set.tileWords2 = {static_cast<int32_t>(microseconds & 0xFFFFFFFF), static_cast<int32_t>(microseconds >> 32)};
  m_game.tileSets.push_back(set);
  m_game.tileSetPictures.push_back(words[2]);
  m_tileSetNames.push_back(set.name);
}

// "animation TILESET SOURCE...": the next tile of the set shows these source tiles in turn; every
// tile of a set has as many frames.
void CReader::Animation(const std::vector<std::string>& words) {
  DataWriter::BackgroundRecord& set = m_game.tileSets[IndexOf(m_tileSetNames, Word(words, 1), "tile set")];
  const int32_t frames = static_cast<int32_t>(words.size()) - 2;
  if (frames <= 0) Fail("an animation needs a source tile");
  if (set.tileWords[6] > 0 && frames != set.tileWords[5]) Fail("every tile of a set has as many frames");
  set.tileWords[5] = frames;
  ++set.tileWords[6];
  for (size_t i = 2; i < words.size(); ++i) {
    const uint32_t source = static_cast<uint32_t>(Number(words[i]));
    for (int b = 0; b < 4; ++b) set.tileData.push_back(static_cast<uint8_t>(source >> (8 * b)));
  }
}

// "event OBJECT create|step|draw SCRIPT" or "event OBJECT collision OTHER SCRIPT": the script
// file, assembled, runs for that event.
void CReader::Event(const std::vector<std::string>& words) {
  const int32_t object = IndexOf(m_objectNames, Word(words, 1), "object");
  const std::string& kind = Word(words, 2);
  for (const EventKind& event : kEventKinds) {
    if (kind != event.word) continue;
    const int32_t subtype = event.namesObject ? IndexOf(m_objectNames, Word(words, 3), "object") : event.subtype;
    const std::string& script = Word(words, event.namesObject ? 4 : 3);
    const std::string unitName = std::string("ozl_Object_") + words[1] + "_" + event.unitPart + "_" +
                                 (event.namesObject ? words[3] : std::to_string(event.subtype));
    m_game.objects[object].events[event.type].push_back({subtype, {AddUnit(unitName, script, 0, 0)}});
    return;
  }
  Fail("unknown event \"" + kind + "\" (create, step, draw, collision, network, postdraw or roomend)");
}

// The script file in the assembler's text, assembled; its mistakes name it and its line.
int32_t CReader::AddUnit(const std::string& unitName, const std::string& script, uint16_t locals, uint16_t args) {
  std::string text;
  try {
    text = ReadFile(m_game.folder + "/" + script);
    m_game.units.push_back({unitName, DataWriter::Assemble(text, &m_game.strings), locals, args});
  } catch (const DataWriter::WriterError& e) {
    Fail(script + ": " + e.what());
  }
  m_game.sources.push_back({script, text});
  return static_cast<int32_t>(m_game.units.size() - 1);
}

// "function NAME SCRIPT ARGS": a script of the game, called by name ("call.i NAME ARGS") or made
// a function value of the object model ("@@script_ref@@" of its index, asset_get_index(NAME),
// plus 100000). Its unit declares a local, so that the object model's start-up, which runs every
// script without locals once as the game's global code, leaves it alone.
void CReader::Function(const std::vector<std::string>& words) {
  const std::string& name = Word(words, 1);
  const int32_t args = Number(Word(words, 3));
  if (args < 0 || args > 4) Fail("a function takes 0 to 4 arguments (argument0 to argument3)");
  for (const DataWriter::ScriptRecord& script : m_game.scripts) {
    if (script.name == name) Fail("function " + name + " is defined twice");
  }
  const int32_t unit = AddUnit("ozl_Script_" + name, words[2], 1, static_cast<uint16_t>(args));
  m_game.scripts.push_back({name, static_cast<uint32_t>(unit)});
}

// "layer NAME background DEPTH [SPRITE [HSPEED [VSPEED]]]", "layer NAME instances DEPTH" or
// "layer NAME tiles DEPTH TILESET W H" and its rows, in the last room.
void CReader::Layer(const std::vector<std::string>& words, std::istream& rest) {
  if (m_game.rooms.empty()) Fail("a layer belongs to a room: no room before it");
  DataWriter::RoomLayerRecord layer;
  layer.name = Word(words, 1);
  layer.id = m_game.nextLayerId++;
  layer.depth = Number(Word(words, 3));
  if (words[2] == "background") {
    layer.kind = 1;
    if (words.size() > 4) layer.sprite = IndexOf(m_spriteNames, words[4], "sprite");
    layer.htiled = layer.vtiled = true;
    if (words.size() > 5) layer.hspeed = static_cast<float>(Number(words[5]));
    if (words.size() > 6) layer.vspeed = static_cast<float>(Number(words[6]));
  } else if (words[2] == "instances") {
    layer.kind = 2;
  } else if (words[2] == "tiles") {
    layer.kind = 4;
    layer.tileSet = IndexOf(m_tileSetNames, Word(words, 4), "tile set");
    layer.tilemapWidth = Number(Word(words, 5));
    layer.tilemapHeight = Number(Word(words, 6));
    TilemapRows(layer, rest);
  } else {
    Fail("unknown layer kind \"" + words[2] + "\" (background, instances or tiles)");
  }
  m_game.rooms.back().layers.push_back(layer);
}

// The rows after a tiles layer: HEIGHT lines of WIDTH tile numbers ("." an empty cell).
void CReader::TilemapRows(DataWriter::RoomLayerRecord& layer, std::istream& rest) {
  if (layer.tilemapWidth <= 0 || layer.tilemapHeight <= 0 || layer.tilemapWidth > 1024 || layer.tilemapHeight > 1024)
    Fail("a tile map is 1 to 1024 cells a side");
  for (int32_t row = 0; row < layer.tilemapHeight; ++row) {
    std::string line;
    if (!std::getline(rest, line)) Fail("the tile map ends early");
    ++m_number;
    std::istringstream split(line);
    int32_t count = 0;
    for (std::string cell; split >> cell; ++count) {
      layer.cells.push_back(cell == "." ? 0u : static_cast<uint32_t>(Number(cell)));
    }
    if (count != layer.tilemapWidth)
      Fail("a row of the tile map is not " + std::to_string(layer.tilemapWidth) + " cells");
  }
}

// "instance OBJECT X Y LAYER": placed in the last room, on its layer of that name.
void CReader::Instance(const std::vector<std::string>& words) {
  if (m_game.rooms.empty()) Fail("an instance belongs to a room: no room before it");
  DataWriter::RoomRecord& room = m_game.rooms.back();
  const int32_t id = m_game.nextInstanceId++;
  for (DataWriter::RoomLayerRecord& layer : room.layers) {
    if (layer.name == Word(words, 4) && layer.kind == 2) {
      layer.instanceIds.push_back(id);
      room.instances.push_back(
          {Number(Word(words, 2)), Number(Word(words, 3)), IndexOf(m_objectNames, words[1], "object"), id, -1});
      return;
    }
  }
  Fail("no instance layer named " + words[4] + " in room " + room.name);
}

// "shader NAME VERTEX FRAGMENT": a GLSL pair, each stage's text in a file of the folder; the
// runner compiles the record's second pair (its GLSL texts).
void CReader::Shader(const std::vector<std::string>& words) {
  DataWriter::ShaderRecord shader;
  shader.name = Word(words, 1);
  shader.type = 2;  // not the type whose square matrices go over row by row
  for (size_t stage = 0; stage < 2; ++stage) {
    const std::string& file = Word(words, 2 + stage);
    try {
      shader.texts[2 + stage] = ReadFile(m_game.folder + "/" + file);
    } catch (const DataWriter::WriterError& e) {
      Fail(e.what());
    }
    if (shader.texts[2 + stage].find_first_not_of(" \t\r\n") == std::string::npos) Fail(file + " is empty");
  }
  m_game.shaders.push_back(shader);
}

// "world GRAVITY_X GRAVITY_Y METRES_PER_PIXEL": the last room has a physics world, its gravity in
// metres a second a second (whole numbers: the room keeps them so) and its scale.
void CReader::World(const std::vector<std::string>& words) {
  if (m_game.rooms.empty()) Fail("a physics world belongs to a room: no room before it");
  DataWriter::RoomRecord& room = m_game.rooms.back();
  room.physicsWorld = true;
  room.gravityX = static_cast<float>(Number(Word(words, 1)));
  room.gravityY = static_cast<float>(Number(Word(words, 2)));
  room.pixelsToMetres = Real(Word(words, 3));
  if (!(room.pixelsToMetres > 0.0f)) Fail("a world's metres a pixel must be above 0");
}

// "physics OBJECT box|circle DENSITY FRICTION RESTITUTION [GROUP [LINEAR_DAMPING ANGULAR_DAMPING]]":
// the object's instances get a body shaped as its sprite's rectangle, or the circle within it,
// about the sprite's origin. Density 0 makes the body static; a positive group collides with
// itself always, a negative one never.
void CReader::Physics(const std::vector<std::string>& words) {
  DataWriter::ObjectRecord& object = m_game.objects[IndexOf(m_objectNames, Word(words, 1), "object")];
  if (object.sprite < 0) Fail("a physics object needs a sprite: its shape is the sprite's");
  const DataWriter::SpriteRecord& sprite = m_game.sprites[object.sprite];
  const float left = static_cast<float>(-sprite.xOrigin), top = static_cast<float>(-sprite.yOrigin);
  const float right = left + static_cast<float>(sprite.width), bottom = top + static_cast<float>(sprite.height);
  const std::string& shape = Word(words, 2);
  if (shape == "box") {
    object.shapeKind = 1;  // clockwise on the screen
    object.points = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  } else if (shape == "circle") {
    object.shapeKind = 0;  // the centre, then the radius as x
    object.points = {{(left + right) / 2, (top + bottom) / 2}, {std::min(right - left, bottom - top) / 2, 0.0f}};
  } else {
    Fail("unknown shape \"" + shape + "\" (box or circle)");
  }
  object.usesPhysics = true;
  object.density = Real(Word(words, 3));
  object.friction = Real(Word(words, 4));
  object.restitution = Real(Word(words, 5));
  if (object.density < 0.0f || object.friction < 0.0f) Fail("density and friction are not negative");
  if (words.size() > 6) object.collisionGroup = Number(words[6]);
  if (words.size() > 7) {
    object.linearDamping = Real(words[7]);
    object.angularDamping = Real(Word(words, 8));
  }
}

// The code chunks: every unit, the variables and functions they name, their strings.
void SetCode(DataWriter::CContainer& container, const ExampleGame& game) {
  auto layout = std::make_shared<DataWriter::CodeLayout>();
  std::vector<DataWriter::VariableRecord> variables;
  std::vector<std::string> functions;
  // A name may be both a variable and a function (a script keeping its work in a variable of
  // its own name), and both an instance's variable and a global one: each has its own record.
  std::map<std::pair<bool, std::string>, bool> seen;
  std::map<std::string, bool> called;
  int32_t instanceVariables = 0, globalVariables = 0;
  for (const DataWriter::CodeUnit& unit : game.units) {
    for (const DataWriter::CodeReference& reference : unit.code.variables) {
      if (seen[{reference.global, reference.name}]) continue;
      seen[{reference.global, reference.name}] = true;
      if (reference.global) {
        variables.push_back({reference.name, kGlobalKind, globalVariables++});
        continue;
      }
      bool builtin = false;
      for (const char* name : kBuiltinVariables) builtin = builtin || reference.name == name;
      variables.push_back({reference.name, -1, builtin ? -6 : instanceVariables++});
    }
    for (const DataWriter::CodeReference& reference : unit.code.functions) {
      if (!called[reference.name]) functions.push_back(reference.name);
      called[reference.name] = true;
    }
  }
  const std::vector<DataWriter::CodeUnit> units = game.units;
  const DataWriter::VariableCounts counts{static_cast<uint32_t>(globalVariables),
                                          static_cast<uint32_t>(instanceVariables), 0};
  container.Set("CODE",
                [units, layout](DataWriter::CDataWriter& w) { DataWriter::WriteCODE(w, units, true, layout.get()); });
  container.Set("VARI", [variables, layout, counts](DataWriter::CDataWriter& w) {
    DataWriter::WriteVARI(w, *layout, variables, counts);
  });
  container.Set("FUNC",
                [functions, layout](DataWriter::CDataWriter& w) { DataWriter::WriteFUNC(w, *layout, functions); });
  const std::vector<std::string> strings = game.strings;
  container.Set("STRG", [strings](DataWriter::CDataWriter& w) { DataWriter::WriteSTRG(w, strings); });
}

std::vector<uint8_t> Build(const ExampleGame& game) {
  DataWriter::GameHeader header;
  header.bytecodeVersion = 15;
  header.major = 2;
  header.lastInstanceId = static_cast<uint32_t>(game.nextInstanceId);
  header.infoFlags = game.infoFlags;
  if (!game.name.empty()) header.projectName = header.displayName = game.name;
  for (size_t i = 0; i < game.rooms.size(); ++i) header.roomOrder.push_back(static_cast<int32_t>(i));
  // The page entries: the bitmap sprites' frames first, then the tile sets' pictures. Vector and
  // skeleton sprites carry their data in their records.
  std::vector<DataWriter::PageImageSource> images;
  auto sprites = game.sprites;
  for (size_t i = 0; i < sprites.size(); ++i) {
    if (const auto vector = game.vectors.find(static_cast<int32_t>(i)); vector != game.vectors.end()) {
      sprites[i].kindData = DataWriter::VectorKindData(vector->second);
    }
    if (game.spritePictures[i].empty()) continue;
    const Picture& picture = game.pictures.at(game.spritePictures[i]);
    sprites[i].frames = {static_cast<int32_t>(images.size())};
    images.push_back({picture.width, picture.height, picture.pixels});
  }
  auto tileSets = game.tileSets;
  for (size_t i = 0; i < tileSets.size(); ++i) {
    const Picture& picture = game.pictures.at(game.tileSetPictures[i]);
    tileSets[i].pageEntry = static_cast<int32_t>(images.size());
    images.push_back({picture.width, picture.height, picture.pixels});
  }
  // Each picture's outermost pixels repeat around it on the page, so a picture drawn scaled samples
  // only itself at its edges: what one room shows does not change when another adds a picture.
  const std::vector<DataWriter::PackedPage> pages = DataWriter::PackPages(images, 0, DataWriter::PagePacking{});
  std::vector<DataWriter::TexturePageEntry> entries;
  std::vector<DataWriter::TexturePageImage> pageImages;
  for (const DataWriter::PackedPage& page : pages) {
    entries.insert(entries.end(), page.entries.begin(), page.entries.end());
    pageImages.push_back(page.image);
  }
  auto links = std::make_shared<DataWriter::CPageEntryLinks>();
  DataWriter::CContainer c;
  c.Set("GEN8", [header](DataWriter::CDataWriter& w) { DataWriter::WriteGEN8(w, header); });
  const uint64_t flags = game.optionFlags;
  c.Set("OPTN", [flags](DataWriter::CDataWriter& w) {
    DataWriter::GameOptions options;
    options.flags |= flags;
    DataWriter::WriteOPTN(w, options);
  });
  c.Set("BGND", [tileSets, links](DataWriter::CDataWriter& w) { DataWriter::WriteBGND(w, tileSets, *links, true); });
  c.Set("SPRT", [sprites, links](DataWriter::CDataWriter& w) { DataWriter::WriteSPRT(w, sprites, *links, true); });
  const auto objects = game.objects;
  c.Set("OBJT", [objects](DataWriter::CDataWriter& w) { DataWriter::WriteOBJT(w, objects, 15); });
  const auto rooms = game.rooms;
  c.Set("ROOM", [rooms](DataWriter::CDataWriter& w) { DataWriter::WriteROOM(w, rooms, 15); });
  const auto scripts = game.scripts;
  c.Set("SCPT", [scripts](DataWriter::CDataWriter& w) { DataWriter::WriteSCPT(w, scripts); });
  SetCode(c, game);
  if (!game.shaders.empty()) {
    const auto shaders = game.shaders;
    c.Set("SHDR", [shaders](DataWriter::CDataWriter& w) { DataWriter::WriteSHDR(w, shaders); });
  }
  c.Set("TPAG", [entries, links](DataWriter::CDataWriter& w) { DataWriter::WriteTPAG(w, entries, links.get()); });
  c.Set("TXTR", [pageImages](DataWriter::CDataWriter& w) { DataWriter::WriteTXTR(w, pageImages); });
  return c.Build();
}

// The side file's record of a unit: the text of its script after a "#line" directive naming the
// script's file, so that the runner's line numbers are the script's own, and each line that made
// code at the place of its first character. The directive follows a line feed: the runner looks
// for one after a line feed only.
DataWriter::UnitDebugInfo DebugInfoOf(const DataWriter::AssembledCode& code, const UnitSource& source) {
  DataWriter::UnitDebugInfo info;
  const std::string head = "\n#line " + source.file + " 1\n";
  info.source = head + source.text;
  // Where each line starts, counted in characters (UTF-8 sequences) as the runner counts them.
  std::vector<int32_t> lineStarts;
  int32_t characters = 0;
  for (const unsigned char c : info.source) {
    if ((c & 0xC0) != 0x80) ++characters;
    if (c == '\n') lineStarts.push_back(characters);
  }
  // lineStarts[0] ends the blank first line and [1] the directive's: line n starts at [n].
  for (const DataWriter::SourceLine& line : code.lines) {
    if (line.line >= 1 && static_cast<size_t>(line.line) < lineStarts.size()) {
      info.lines.push_back({static_cast<int32_t>(line.at), lineStarts[line.line]});
    }
  }
  return info;
}

std::vector<uint8_t> BuildDebugFile(const ExampleGame& game) {
  std::vector<DataWriter::UnitDebugInfo> units;
  for (size_t i = 0; i < game.units.size(); ++i) units.push_back(DebugInfoOf(game.units[i].code, game.sources[i]));
  return DataWriter::WriteDebugFile(units);
}

// Where the runner looks for the data file's side file: its path with the extension replaced by
// ".qxdebug"; "" when the file's name has no extension.
std::string DebugFilePath(const std::string& output) {
  const size_t dot = output.find_last_of('.');
  const size_t slash = output.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return output.substr(0, dot) + ".qxdebug";
}

// The built-ins' argument counts, read from the table of built-ins (docs/builtins.md, built into
// this program): "| `name` | count | ... |", the count "any" for a built-in that takes any number.
std::map<std::string, int> BuiltinArgumentCounts() {
  std::map<std::string, int> counts;
  std::istringstream table(kBuiltinTableText);
  for (std::string line; std::getline(table, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const size_t nameEnd = line.find('`', 3);
    const size_t countAt = line.find("| ", nameEnd);
    if (nameEnd == std::string::npos || countAt == std::string::npos) continue;
    const std::string count = line.substr(countAt + 2, line.find(' ', countAt + 2) - countAt - 2);
    counts[line.substr(3, nameEnd - 3)] = count == "any" ? -1 : std::atoi(count.c_str());
  }
  return counts;
}

// The line of the source that made the instruction at the offset.
int LineOf(const DataWriter::AssembledCode& code, uint32_t at) {
  int line = 0;
  for (const DataWriter::SourceLine& made : code.lines) {
    if (made.at > at) break;
    line = made.line;
  }
  return line;
}

// A call that gives a built-in of a fixed count another number of arguments: the built-in reads
// what was not given as undefined (draw_text with two draws "undefined"), so the build says so.
void WarnOfArgumentCounts(const ExampleGame& game) {
  const std::map<std::string, int> counts = BuiltinArgumentCounts();
  for (size_t i = 0; i < game.units.size(); ++i) {
    const DataWriter::AssembledCode& code = game.units[i].code;
    for (const DataWriter::CodeReference& call : code.functions) {
      const bool script = std::any_of(game.scripts.begin(), game.scripts.end(),
                                      [&](const DataWriter::ScriptRecord& s) { return s.name == call.name; });
      const auto count = counts.find(call.name);
      if (script || count == counts.end() || count->second < 0 || call.at + 4 > code.bytes.size()) continue;
      const int given = code.bytes[call.at] | (code.bytes[call.at + 1] << 8);  // the call's immediate
      if (given == count->second) continue;
      std::fprintf(stderr, "examplegame: warning: %s/%s:%d: %s takes %d argument%s; this call gives %d\n",
                   game.folder.c_str(), game.sources[i].file.c_str(), LineOf(code, call.at), call.name.c_str(),
                   count->second, count->second == 1 ? "" : "s", given);
    }
  }
}

// Replaces path only once the whole file is written.
void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw DataWriter::WriterError("cannot write " + partial);
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    throw DataWriter::WriterError("cannot replace " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: examplegame SOURCE_FOLDER OUTPUT\n");
    return 1;
  }
  try {
    ExampleGame game;
    game.folder = argv[1];
    CReader(game).Read(game.folder + "/game.txt");
    if (game.rooms.empty()) throw DataWriter::WriterError(game.folder + "/game.txt: no room");
    WarnOfArgumentCounts(game);
    const std::vector<uint8_t> data = Build(game);
    // The side file first: a data file is never beside another build's lines.
    const std::string debugPath = DebugFilePath(argv[2]);
    if (debugPath.empty()) {
      std::fprintf(stderr,
                   "examplegame: warning: %s has no extension, so it gets no debug side file: errors will "
                   "not name the .asm file and line\n",
                   argv[2]);
    } else {
      WriteWhole(debugPath, BuildDebugFile(game));
    }
    WriteWhole(argv[2], data);
  } catch (const DataWriter::WriterError& e) {
    std::fprintf(stderr, "examplegame: %s\n", e.what());
    return 1;
  }
  return 0;
}
