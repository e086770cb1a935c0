// The game data linked into a program stays read-only: every load works on a copy of its own,
// so a second run in the same process (a restart) reads the same texture-page entries as the
// first, and the linked bytes never change.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGraphics.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

using DataWriter::CContainer;
using DataWriter::CDataWriter;

// The container lives in pages that refuse writes, as a program's read-only section does: a
// write through the loader would end the test with a fault.
class ReadOnlyBytes {
 public:
  explicit ReadOnlyBytes(const std::vector<uint8_t>& bytes) : m_size(bytes.size()) {
    m_pages = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::memcpy(m_pages, bytes.data(), m_size);
    mprotect(m_pages, m_size, PROT_READ);
  }
  ~ReadOnlyBytes() { munmap(m_pages, m_size); }
  ReadOnlyBytes(const ReadOnlyBytes&) = delete;
  ReadOnlyBytes& operator=(const ReadOnlyBytes&) = delete;
  const uint8_t* Data() const { return static_cast<const uint8_t*>(m_pages); }
  size_t Size() const { return m_size; }

 private:
  size_t m_size;
  void* m_pages;
};

const ReadOnlyBytes* g_linked = nullptr;

CompiledGameLink* FillReadOnlyLink(CompiledGameLink* link) {
  link->gameData = g_linked->Data();
  link->gameDataSize = static_cast<int32_t>(g_linked->Size());
  return link;
}

std::vector<uint8_t> GameWithTwoPages() {
  CContainer c;
  c.Set("GEN8", [](CDataWriter& w) {
    DataWriter::GameHeader h;
    h.roomOrder = {0};
    DataWriter::WriteGEN8(w, h);
  });
  // Two entries on page 1 and one on page 0: a second load that read texture ids where the page
  // numbers were would put them on the wrong pages.
  std::vector<DataWriter::TexturePageEntry> entries(3);
  entries[0].page = 1;
  entries[1].page = 0;
  entries[2].page = 1;
  c.Set("TPAG", [entries](CDataWriter& w) { DataWriter::WriteTPAG(w, entries, nullptr); });
  c.Set("TXTR", [](CDataWriter& w) {
    const auto page = [](uint32_t argb) { return DataWriter::MakeRawBlock(8, 8, 0, std::vector<uint32_t>(64, argb)); };
    DataWriter::WriteTXTR(w, {{0, page(0xFF0000FF)}, {0, page(0xFF00FF00)}});
  });
  return c.Build();
}

// One run's load: the entries' pages, as page numbers (found from their texture ids).
std::vector<int32_t> LoadAndReadEntryPages() {
  LoadGameRunOptions options;
  options.fillLink = FillReadOnlyLink;
  options.headless = true;
  LoadGame_SetRunOptions(options);
  std::vector<int32_t> pages;
  if (!RunnerLoadGame() || !LoadGameData()) return pages;
  for (int32_t i = 0; i < TexturePage_EntryCount(); ++i) {
    int32_t page = -1;
    for (int32_t p = 0; p < TexturePage_PageCount(); ++p) {
      if (TexturePage_PageTexture(p) == TexturePage_Entry(i)->texture) page = p;
    }
    pages.push_back(page);
  }
  return pages;
}

TEST(LinkedDataTest, ARestartInProcessReadsTheSameEntriesAndLeavesTheLinkedBytesAlone) {
  CRecordingGraphics graphics;
  RunnerLogCapture log;
  const std::vector<uint8_t> game = GameWithTwoPages();
  const ReadOnlyBytes linked(game);
  g_linked = &linked;

  GameHeader_Reset();
  const std::vector<int32_t> first = LoadAndReadEntryPages();
  FreeGameData();
  GR_Texture_FreeAll();
  GameHeader_Reset();
  const std::vector<int32_t> second = LoadAndReadEntryPages();
  FreeGameData();
  GR_Texture_FreeAll();
  GameHeader_Reset();
  LoadGame_SetRunOptions(LoadGameRunOptions());
  // The loads set the working folder from the program's path: later tests start without it.
  File_SetWorkingDirectory(nullptr);
  LoadSave_ResetForTest();

  EXPECT_EQ(first, (std::vector<int32_t>{1, 0, 1})) << LoadGame_LastError();
  EXPECT_EQ(second, first);
  EXPECT_EQ(std::memcmp(linked.Data(), game.data(), game.size()), 0);
  EXPECT_FALSE(log.Contains("what!!!!"));
  g_linked = nullptr;
}

}  // namespace
