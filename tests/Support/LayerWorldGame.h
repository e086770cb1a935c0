#pragma once
// A version-2 game container for the layer runs: two rooms of layers and one object, the spatial
// collision option on. Room 0 (persistent): a background layer (id 1, depth 300) scrolling 1 px
// a step, an instance layer (2, depth 100) holding instance 100001 of o_mover at (10, 20), an
// asset layer (3, depth 200) with one sprite and a 2 x 2 tilemap (4, depth 400). Room 1: an
// instance layer (5, depth 0) holding 100002. o_mover's step (code 0) moves it 2 px right and its
// create (code 1) says so on the debug output. The code is bytecode for the runner; a test that
// plays the game in the engine reads the other chunks and runs compiled behaviours for codes 0
// and 1 instead.
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/WorldChunks.h"

constexpr int32_t kLayerWorldStepCode = 0;
constexpr int32_t kLayerWorldCreateCode = 1;
constexpr uint64_t kLayerWorldSpatialOption = 0x4000000;
// What o_mover's create writes on the debug output in the runner.
constexpr const char* kLayerWorldCreateText = "layer world: o_mover created";

inline DataWriter::RoomLayerRecord LayerWorldLayer(const char* name, int32_t id, int32_t kind, int32_t depth) {
  DataWriter::RoomLayerRecord layer;
  layer.name = name;
  layer.id = id;
  layer.kind = kind;
  layer.depth = depth;
  return layer;
}

// The rooms, with `sprite` as the background's, the asset's and o_mover's sprite.
inline std::vector<DataWriter::RoomRecord> LayerWorldRooms(int32_t sprite) {
  DataWriter::RoomRecord first;
  first.name = "rm_first";
  first.persistent = true;
  first.roomFormatVersion = 2;
  first.instances = {{10, 20, 0, 100001, -1}};
  DataWriter::RoomLayerRecord background = LayerWorldLayer("Background", 1, 1, 300);
  background.hspeed = 1.0f;
  background.sprite = sprite;
  DataWriter::RoomLayerRecord instances = LayerWorldLayer("Instances", 2, 2, 100);
  instances.instanceIds = {100001};
  DataWriter::RoomLayerRecord assets = LayerWorldLayer("Assets", 3, 3, 200);
  DataWriter::RoomLayerSpriteRecord placed;
  placed.sprite = sprite;
  placed.x = 5;
  assets.sprites = {placed};
  DataWriter::RoomLayerRecord tiles = LayerWorldLayer("Tiles", 4, 4, 400);
  tiles.tilemapWidth = 2;
  tiles.tilemapHeight = 2;
  tiles.cells = {1, 2, 3, 0x20000004};
  first.layers = {background, instances, assets, tiles};

  DataWriter::RoomRecord second;
  second.name = "rm_second";
  second.roomFormatVersion = 2;
  second.instances = {{50, 60, 0, 100002, -1}};
  DataWriter::RoomLayerRecord others = LayerWorldLayer("Others", 5, 2, 0);
  others.instanceIds = {100002};
  second.layers = {others};
  return {first, second};
}

inline DataWriter::ObjectRecord LayerWorldMover(int32_t sprite) {
  DataWriter::ObjectRecord mover;
  mover.name = "o_mover";
  mover.sprite = sprite;
  mover.events[0] = {{0, {kLayerWorldCreateCode}}};
  mover.events[3] = {{0, {kLayerWorldStepCode}}};
  return mover;
}

inline DataWriter::GameHeader LayerWorldHeader() {
  DataWriter::GameHeader header;
  header.bytecodeVersion = 15;
  header.major = 2;
  header.lastInstanceId = 100100;
  header.lastTileId = 10000100;
  header.roomOrder = {0, 1};
  return header;
}

inline std::vector<uint8_t> LayerWorldGame(int32_t sprite = 0) {
  auto layout = std::make_shared<DataWriter::CodeLayout>();
  DataWriter::CContainer c;
  c.Set("GEN8", [](DataWriter::CDataWriter& w) { DataWriter::WriteGEN8(w, LayerWorldHeader()); });
  c.Set("OPTN", [](DataWriter::CDataWriter& w) {
    DataWriter::GameOptions options;
    options.flags |= kLayerWorldSpatialOption;
    DataWriter::WriteOPTN(w, options);
  });
  c.Set("OBJT", [sprite](DataWriter::CDataWriter& w) { DataWriter::WriteOBJT(w, {LayerWorldMover(sprite)}, 15); });
  c.Set("ROOM", [sprite](DataWriter::CDataWriter& w) { DataWriter::WriteROOM(w, LayerWorldRooms(sprite), 15); });
  const std::vector<DataWriter::CodeUnit> units = {
      {"ozl_Object_o_mover_Step_0", DataWriter::Assemble("push.v self.x\npush.i 2\nadd.i.v\npop.v.v self.x")},
      {"ozl_Object_o_mover_Create_0", DataWriter::Assemble("push.s 0\nconv.s.v\ncall.i show_debug_message 1\npopz.v")}};
  const std::vector<DataWriter::VariableRecord> variables = {{"x", -1, -6}};
  const std::vector<std::string> functions = {"show_debug_message"};
  std::vector<std::string> names = functions;
  names.push_back("x");
  c.Set("CODE", [units, layout, names](DataWriter::CDataWriter& w) {
    DataWriter::WriteCODE(w, units, true, layout.get(), names);
  });
  c.Set("VARI", [variables, layout](DataWriter::CDataWriter& w) {
    DataWriter::WriteVARI(w, *layout, variables, DataWriter::VariableCounts{0, 0, 0});
  });
  c.Set("FUNC", [functions, layout](DataWriter::CDataWriter& w) { DataWriter::WriteFUNC(w, *layout, functions); });
  c.Set("STRG", [](DataWriter::CDataWriter& w) { DataWriter::WriteSTRG(w, {kLayerWorldCreateText}); });
  return c.Build();
}
