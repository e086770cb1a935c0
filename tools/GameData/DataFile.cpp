// The container's chunks from the descriptions and the built assets: header and options, sounds
// (the synthesiser's WAV effects) and groups, the art's and the fonts' images,
// scripts, timelines, objects and rooms; the code, variable and function chunks stay empty (the
// code is compiled into the game).
#include "tools/GameData/DataFile.h"

#include <map>

#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/DataWriter/WorldChunks.h"
#include "tools/GameData/GameArt.h"
#include "tools/GameData/GameSources.h"

namespace GameData {
namespace {

constexpr uint64_t kOptionNewAudio = 0x4;
constexpr uint16_t kRoomFlagViews = 1;
// Differs from the -1 that CNames::Of gives for an empty name: an object without a sprite is
// written with sprite -1, one without a parent with parent -100.
constexpr int32_t kNoParent = -100;

// Turns the names used in the descriptions into the indices the data file stores. It copies names
// and indices at construction, so it does not refer back to the list afterwards.
class CNames {
 public:
  template <typename Record>
  explicit CNames(const std::vector<Record>& records) {
    // The index is the record's own number, not its place in the list, so gaps in the numbering
    // are kept. If a name occurs twice, the later record wins.
    for (const Record& record : records) m_index[record.name] = record.index;
  }
  // An empty name means "none" and gives -1. An unknown name throws, with where (file and line)
  // put in front of the message, so callers build where before the lookup.
  int32_t Of(const std::string& name, const std::string& where) const {
    if (name.empty()) return -1;
    const auto found = m_index.find(name);
    if (found == m_index.end()) throw DescriptionError(where + "no resource " + name);
    return found->second;
  }

 private:
  std::map<std::string, int32_t> m_index;
};

DataWriter::GameHeader HeaderOf(const GameDescription& game, const CodeTable& table, size_t roomCount) {
  DataWriter::GameHeader header;
  // BuildDataFile narrows the same value in the same way to choose the object and room layouts;
  // the two must stay equal, or the header would announce a layout the records do not have.
  header.bytecodeVersion = static_cast<uint8_t>(game.header.version);
  header.fileName = game.header.name;
  header.configName = game.header.config;
  header.projectName = game.header.name;
  header.displayName = game.header.displayName;
  header.major = static_cast<uint32_t>(game.header.major);
  header.windowWidth = static_cast<uint32_t>(game.header.windowWidth);
  header.windowHeight = static_cast<uint32_t>(game.header.windowHeight);
  header.infoFlags = game.header.flags;
  header.steamAppId = game.header.steamId;
  // These ids come from BuildCodeTable, which therefore has to run before the header is made.
  header.lastInstanceId = static_cast<uint32_t>(table.lastInstanceId);
  header.lastTileId = static_cast<uint32_t>(table.lastTileId);
  // The room order is simply the list order: three rooms give 0, 1, 2. It fits because the room
  // records are built from the same list.
  for (size_t i = 0; i < roomCount; ++i) header.roomOrder.push_back(static_cast<uint32_t>(i));
  return header;
}

// There is one record per sound, but audio holds just the embedded ones, so a sound's place in
// records is not its place in audio; audioDataIndex links the two.
struct Sounds {
  std::vector<DataWriter::SoundRecord> records;
  std::vector<std::optional<std::vector<uint8_t>>> audio;
};

// Streamed sounds get a record that names an outside file, the others also get their bytes
// embedded. ReadSoundManifest has already made sure that every described sound is listed, so
// built.at finds its entry.
Sounds SoundsOf(const GameDescription& game, const std::filesystem::path& audioManifest) {
  const std::map<std::string, BuiltSound> built = ReadSoundManifest(audioManifest, game);
  Sounds sounds;
  for (const SoundDescription& sound : game.sounds) {
    DataWriter::SoundRecord record;
    record.name = sound.name;
    if (sound.streamed) {
      record.kind = 100;
      record.extension = ".mp3";  // as the game's records have it; the file name decides
      record.fileName = sound.name + ".ogg";
      record.audioDataIndex = -1;
    } else {
      record.kind = 101;
      record.fileName = sound.name + ".wav";
      // Taken before the bytes are appended, so it is the slot they are about to fill. An
      // embedded, a streamed and another embedded sound get 0, -1 and 1.
      record.audioDataIndex = static_cast<int32_t>(sounds.audio.size());
      sounds.audio.emplace_back(ReadWholeFile(built.at(sound.name).file));
    }
    sounds.records.push_back(std::move(record));
  }
  return sounds;
}

// Records are pushed in list order while parents are written as indices, so an object's place in
// the list has to equal its index.
std::vector<DataWriter::ObjectRecord> ObjectsOf(const GameDescription& game, const CodeTable& table) {
  const CNames objects(game.objects), sprites(game.sprites);
  std::vector<DataWriter::ObjectRecord> records;
  for (const ObjectDescription& object : game.objects) {
    const std::string where = "objects.txt:" + std::to_string(object.sourceLine) + ": ";
    DataWriter::ObjectRecord record;
    record.name = object.name;
    record.sprite = sprites.Of(object.sprite, where);
    record.visible = object.visible;
    record.solid = object.solid;
    record.persistent = object.persistent;
    record.depth = object.depth;
    // The empty parent is handled here because the lookup would turn it into -1 instead of
    // kNoParent.
    record.parent = object.parent.empty() ? kNoParent : objects.Of(object.parent, where);
    // The events are taken from the table, not from the object's description, because the table's
    // order is the one the code ids follow: codes[e] belongs to events[e].
    const auto& events = table.objectEvents[static_cast<size_t>(object.index)];
    const auto& codes = table.objectEventCodes[static_cast<size_t>(object.index)];
    for (size_t e = 0; e < events.size(); ++e) {
      // Events are sorted into one list per kind, the kind being the position in record.events.
      // Within a kind they keep the table's order, and each carries a single code id.
      record.events[static_cast<size_t>(events[e].kind)].push_back({events[e].subtype, {codes[e]}});
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<DataWriter::TimelineRecord> TimelinesOf(const GameDescription& game, const CodeTable& table) {
  std::vector<DataWriter::TimelineRecord> records;
  for (const TimelineDescription& timeline : game.timelines) {
    DataWriter::TimelineRecord record;
    record.name = timeline.name;
    for (size_t m = 0; m < timeline.steps.size(); ++m) {
      // A moment's step and its code id are matched by position, so the table needs one id for
      // every step of the timeline.
      record.moments.push_back({timeline.steps[m], {table.timelineCodes[static_cast<size_t>(timeline.index)][m]}});
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<DataWriter::ScriptRecord> ScriptsOf(const GameDescription& game) {
  std::vector<DataWriter::ScriptRecord> records;
  // The scripts open the code table, so script i has code entry i and no lookup in the table is
  // needed.
  for (size_t i = 0; i < game.scripts.size(); ++i) records.push_back({game.scripts[i], static_cast<uint32_t>(i)});
  return records;
}

// Starts from a copy of the described record, then replaces the names with indices and puts in the
// ids. The room must already have been through BuildCodeTable, which settles the order and ids
// copied here.
DataWriter::RoomRecord RoomOf(const GameDescription& game, const RoomDescription& room) {
  const CNames objects(game.objects), backgrounds(game.backgrounds);
  DataWriter::RoomRecord record = room.record;
  record.name = room.name;
  record.caption = std::string();
  // Added to the flags the description gave, which stay set.
  record.flags |= kRoomFlagViews;
  record.roomFormatVersion = 0;
  record.creationCode = room.roomCodeId;
  // Stops at the shorter of the two lists: surplus names are ignored, and slots without a name
  // keep the index they came with. An empty name sets the slot to -1.
  for (size_t b = 0; b < record.backgrounds.size() && b < room.backgroundNames.size(); ++b) {
    record.backgrounds[b].index = backgrounds.Of(room.backgroundNames[b], room.file.string() + ":1: ");
  }
  // Emptied first so that the list ends up with exactly the instances resolved below, in their
  // final order; the tiles are treated the same way.
  record.instances.clear();
  for (const InstanceDescription& instance : room.instances) {
    const std::string where = room.file.string() + ":" + std::to_string(instance.sourceLine) + ": ";
    DataWriter::RoomInstanceRecord out;
    out.x = instance.x;
    out.y = instance.y;
    out.objectIndex = objects.Of(instance.object, where);
    out.id = instance.id;
    out.creationCode = instance.codeId;
    out.xscale = instance.xscale;
    out.yscale = instance.yscale;
    out.colour = instance.colour;
    out.rotation = instance.rotation;
    record.instances.push_back(out);
  }
  record.tiles.clear();
  for (const TileDescription& tile : room.tiles) {
    DataWriter::RoomTileRecord out = tile.record;
    out.background = backgrounds.Of(tile.background, room.file.string() + ":" + std::to_string(tile.sourceLine) + ": ");
    record.tiles.push_back(out);
  }
  return record;
}

}  // namespace

// The table and the rooms must come from the same BuildCodeTable call, since the rooms' creation
// codes are entry numbers in that table.
std::vector<uint8_t> BuildDataFile(const GameDescription& game, const CodeTable& table,
                                   const std::vector<RoomDescription>& rooms, const AssetSources& assets) {
  GameArt art = BuildGameArt(game, assets);
  // Fonts are built after the art because their numbering continues from it: with 3 art pages and
  // 500 entries, the first font page is 3 and the first font entry 500. Appending them right
  // below, behind the art's own, is what makes those numbers true.
  GameFonts::GameFontSet fonts = BuildFonts(game, assets.fontList, static_cast<int16_t>(art.pages.size()),
                                            static_cast<int32_t>(art.entries.size()));
  art.entries.insert(art.entries.end(), fonts.entries.begin(), fonts.entries.end());
  for (DataWriter::TexturePageImage& page : fonts.pages) art.pages.push_back(std::move(page));
  Sounds sounds = SoundsOf(game, assets.audioManifest);
  std::vector<DataWriter::RoomRecord> roomRecords;
  for (const RoomDescription& room : rooms) roomRecords.push_back(RoomOf(game, room));
  const DataWriter::GameHeader header = HeaderOf(game, table, rooms.size());
  const std::vector<DataWriter::ObjectRecord> objects = ObjectsOf(game, table);
  const std::vector<DataWriter::TimelineRecord> timelines = TimelinesOf(game, table);
  const std::vector<DataWriter::ScriptRecord> scripts = ScriptsOf(game);
  const bool version2 = game.header.major >= 2;
  // Object and room records take their layout from the header's bytecode version, as the runner
  // reads them: from 6 on a room carries its physics fields.
  const auto bytecodeVersion = static_cast<uint8_t>(game.header.version);

  // Shared by the sprite, background and font writers, which refer to page entries, and by the
  // TPAG writer, which writes the entries themselves. It has to outlive container.Build().
  DataWriter::CPageEntryLinks links;
  DataWriter::CContainer container;
  container.Set("GEN8", [&](DataWriter::CDataWriter& w) { DataWriter::WriteGEN8(w, header); });
  container.Set("OPTN", [&](DataWriter::CDataWriter& w) {
    DataWriter::GameOptions options;
    options.flags |= kOptionNewAudio;
    DataWriter::WriteOPTN(w, options);
  });
  container.Set("EXTN", [](DataWriter::CDataWriter& w) { DataWriter::WriteEXTN(w, {}); });
  container.Set("SOND", [&](DataWriter::CDataWriter& w) { DataWriter::WriteSOND(w, sounds.records); });
  container.Set("AGRP", [](DataWriter::CDataWriter& w) {
    DataWriter::WriteAGRP(w, std::vector<std::string>(std::begin(kAudioGroups), std::end(kAudioGroups)));
  });
  container.Set("SPRT", [&](DataWriter::CDataWriter& w) { DataWriter::WriteSPRT(w, art.sprites, links, version2); });
  container.Set("BGND",
                [&](DataWriter::CDataWriter& w) { DataWriter::WriteBGND(w, art.backgrounds, links, version2); });
  container.Set("SCPT", [&](DataWriter::CDataWriter& w) { DataWriter::WriteSCPT(w, scripts); });
  container.Set("FONT", [&](DataWriter::CDataWriter& w) {
    DataWriter::WriteFONT(w, fonts.records, links, DataWriter::DefaultFontCharacterTable());
  });
  container.Set("TMLN", [&](DataWriter::CDataWriter& w) { DataWriter::WriteTMLN(w, timelines); });
  container.Set("OBJT", [&](DataWriter::CDataWriter& w) { DataWriter::WriteOBJT(w, objects, bytecodeVersion); });
  container.Set("ROOM", [&](DataWriter::CDataWriter& w) { DataWriter::WriteROOM(w, roomRecords, bytecodeVersion); });
  // By now art.entries and art.pages hold the fonts' entries and pages too, so TPAG and TXTR cover
  // both.
  container.Set("TPAG", [&](DataWriter::CDataWriter& w) { DataWriter::WriteTPAG(w, art.entries, &links); });
  container.Set("TXTR", [&](DataWriter::CDataWriter& w) { DataWriter::WriteTXTR(w, art.pages); });
  container.Set("AUDO", [&](DataWriter::CDataWriter& w) { DataWriter::WriteAUDO(w, sounds.audio); });
  std::vector<uint8_t> bytes = container.Build();
  // Can be asked only after Build, when the chunks that refer to page entries and the one that
  // holds them have all been written.
  if (!links.Resolved()) throw DescriptionError("the data file names a page entry that was never written");
  return bytes;
}

// Handles the sounds that SoundsOf leaves out of the embedded audio. The manifest gets the same
// checks here, so a bad one throws before any track is written.
void WriteMusicFiles(const GameDescription& game, const std::filesystem::path& audioManifest,
                     const std::filesystem::path& folder) {
  const std::map<std::string, BuiltSound> built = ReadSoundManifest(audioManifest, game);
  for (const SoundDescription& sound : game.sounds) {
    if (!sound.streamed) continue;
    const std::vector<uint8_t> track = ReadWholeFile(built.at(sound.name).file);
    // The name is built from the sound's name, whatever the manifest calls the file, because
    // SoundsOf puts this same "<name>.ogg" into the sound's record. The string just carries the
    // raw bytes.
    WriteIfChanged(folder / (sound.name + ".ogg"), std::string(track.begin(), track.end()));
  }
}

}  // namespace GameData
