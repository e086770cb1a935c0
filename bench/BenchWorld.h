#pragma once
// A small game world for the benchmarks that step instances: objects written by the data writer
// and read into the object table, their compiled event functions bound, the object lists built,
// and one room that is the running room while the world lives.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/SpriteTable.h"
#include "bench/BenchSupport.h"
#include "tools/DataWriter/WorldChunks.h"

namespace bench {

// The chunk with that tag in a container built by the writer; an empty chunk at the end when
// there is none.
inline CGameChunk ChunkOf(std::vector<uint8_t>& data, const char* tag) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  for (size_t at = 8; at + 8 <= data.size();) {
    uint32_t length = 0;
    std::memcpy(&length, &data[at + 4], 4);
    if (std::memcmp(&data[at], tag, 4) == 0)
      return CGameChunk(tag, data.data(), size, static_cast<uint32_t>(at + 8), length);
    at += 8 + length;
  }
  return CGameChunk(tag, data.data(), size, size, 0);
}

class CObjectWorld {
 public:
  // The function table must outlive the world; the records name their events' code indices in
  // it.
  CObjectWorld(const std::vector<DataWriter::ObjectRecord>& objects, const CompiledFunctionEntry* functions,
               int functionCount) {
    DataWriter::CDataWriter w;
    const DataWriter::GameHeader header;
    w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    w.Chunk("OBJT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteOBJT(c, objects, header.bytecodeVersion); });
    m_data = w.Finish();
    Code_SetCompiledFunctions(functions, functionCount);
    GEN8_Load(ChunkOf(m_data, "GEN8"));
    Object_Init();
    Object_Load(ChunkOf(m_data, "OBJT"));
    ObjectLists_Build();
    g_RunRoom = &m_room;
    NewRoom = kNewRoomNone;
  }
  ~CObjectWorld() {
    g_RunRoom = nullptr;
    m_room.DeleteAllInstances();
    ObjectLists_Free();
    Object_FreeAll();
    Sprite_FreeAll();
    Code_SetCompiledFunctions(nullptr, 0);
    GameHeader_Reset();
  }
  CObjectWorld(const CObjectWorld&) = delete;
  CObjectWorld& operator=(const CObjectWorld&) = delete;

 protected:
  CRoom m_room;

 private:
  std::vector<uint8_t> m_data;
};

// Seconds that `steps` calls of the world's step take.
template <typename World>
double SecondsOf(World& world, void (World::*step)(), int steps) {
  return TimeNs([&] {
           for (int s = 0; s < steps; ++s) (world.*step)();
         }) *
         1e-9;
}

}  // namespace bench
