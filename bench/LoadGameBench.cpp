// Loading a game data container of realistic size on the null device: the header pre-pass and
// the full chunk walk over four 1024 x 1024 PNG texture pages (a few MiB, image-like content)
// and a few thousand records (sprites with their frames, backgrounds, fonts with glyphs, page
// entries), every page made into a texture and every entry patched. The floor is libpng alone
// decoding the same pages into fresh pixel blocks; the ratio is the load's time over the
// floor's (the aim is at most 1.3). The same again over the game's own data file as the build
// made it: its pages, sprites, backgrounds, fonts, sounds, objects and rooms.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "bench/BenchSupport.h"
#include "host/gpu/null/NullDevice.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

constexpr int kPages = 4;
constexpr int kPageSide = 1024;
constexpr int kSprites = 2500;
constexpr int kFramesPerSprite = 3;
constexpr int kBackgrounds = 300;
constexpr int kFonts = 8;
constexpr int kGlyphsPerFont = 96;

struct SilentConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// Image-like pixels: soft gradients, flat-coloured tiles of sprite-sized blocks, and some noise,
// so the page compresses about as well as game art does.
std::vector<uint32_t> PagePixels(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> pixels(static_cast<size_t>(kPageSide) * kPageSide);
  std::vector<uint32_t> tileColour(64 * 64);
  for (uint32_t& c : tileColour) c = random() | 0xFF000000u;
  for (int y = 0; y < kPageSide; ++y) {
    for (int x = 0; x < kPageSide; ++x) {
      const uint32_t base = tileColour[(y / 16) * 64 + x / 16];
      const uint32_t noise = random() & 0x0F0F0F;
      const uint32_t gradient = static_cast<uint32_t>((x + y) / 8) & 0x3F;
      pixels[static_cast<size_t>(y) * kPageSide + x] = (base ^ noise) + (gradient << 8);
    }
  }
  return pixels;
}

struct BenchData {
  std::vector<uint8_t> container;
  std::vector<std::vector<uint8_t>> pngs;
};

BenchData Build() {
  using namespace DataWriter;
  BenchData data;
  std::vector<TexturePageImage> pages;
  for (int p = 0; p < kPages; ++p) {
    data.pngs.push_back(EncodePng(kPageSide, kPageSide, PagePixels(static_cast<uint32_t>(p + 1))));
    pages.push_back({0, data.pngs.back()});
  }
  std::vector<TexturePageEntry> entries;
  auto newEntry = [&entries](int i) {
    TexturePageEntry e;
    e.sourceX = static_cast<int16_t>((i % 32) * 32);
    e.sourceY = static_cast<int16_t>((i / 32 % 32) * 32);
    e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = 30;
    e.targetX = e.targetY = 1;
    e.boundingWidth = e.boundingHeight = 32;
    e.page = static_cast<int16_t>(i % kPages);
    entries.push_back(e);
    return static_cast<int32_t>(entries.size() - 1);
  };
  std::vector<SpriteRecord> sprites(kSprites);
  for (int i = 0; i < kSprites; ++i) {
    SpriteRecord& s = sprites[i];
    s.name = "spr_object_" + std::to_string(i);
    s.width = s.height = 32;
    s.bboxRight = s.bboxBottom = 31;
    s.xOrigin = s.yOrigin = 16;
    for (int f = 0; f < kFramesPerSprite; ++f) s.frames.push_back(newEntry(i * kFramesPerSprite + f));
    s.masks = {std::vector<uint8_t>(32 * 4, 0xFF)};
  }
  std::vector<BackgroundRecord> backgrounds(kBackgrounds);
  for (int i = 0; i < kBackgrounds; ++i) {
    backgrounds[i].name = "bg_scene_" + std::to_string(i);
    backgrounds[i].pageEntry = newEntry(static_cast<int>(entries.size()));
  }
  std::vector<FontRecord> fonts(kFonts);
  for (int i = 0; i < kFonts; ++i) {
    fonts[i].name = "fnt_" + std::to_string(i);
    fonts[i].typeface = "Sans";
    fonts[i].pageEntry = newEntry(static_cast<int>(entries.size()));
    for (int g = 0; g < kGlyphsPerFont; ++g) {
      fonts[i].glyphs.push_back({static_cast<uint16_t>(32 + g), static_cast<int16_t>(g * 8), 0, 8, 12, 9, 0, {}});
    }
  }
  CPageEntryLinks links;
  CContainer container;
  container.Set("GEN8", [](CDataWriter& w) { WriteGEN8(w, GameHeader()); });
  container.Set("OPTN", [](CDataWriter& w) { WriteOPTN(w, GameOptions()); });
  container.Set("SPRT", [&](CDataWriter& w) { WriteSPRT(w, sprites, links, false); });
  container.Set("BGND", [&](CDataWriter& w) { WriteBGND(w, backgrounds, links, false); });
  container.Set("FONT", [&](CDataWriter& w) { WriteFONT(w, fonts, links, DefaultFontCharacterTable()); });
  container.Set("TPAG", [&](CDataWriter& w) { WriteTPAG(w, entries, &links); });
  container.Set("TXTR", [&](CDataWriter& w) { WriteTXTR(w, pages); });
  data.container = container.Build();
  return data;
}

// libpng alone: each page decoded into a block of 32-bit pixels of its own; like the textures of
// a load, all pages stay decoded until the last one is.
void DecodePages(const std::vector<std::vector<uint8_t>>& pngs) {
  std::vector<std::unique_ptr<uint32_t[]>> decoded;
  for (const std::vector<uint8_t>& png : pngs) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, png.data(), png.size());
    image.format = PNG_FORMAT_BGRA;
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[static_cast<size_t>(image.width) * image.height]);
    png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.get());
    decoded.push_back(std::move(pixels));
  }
}

// Loads the container once per iteration against libpng decoding its pages.
void LoadAgainstPngDecode(benchmark::State& state, const BenchData& data) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  static SilentConsole s_silent;
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;
  std::vector<uint8_t> copy(data.container.size());
  const uint32_t size = static_cast<uint32_t>(copy.size());

  double loadNs = 0, floorNs = 0;
  bool loaded = true;
  for (auto _ : state) {
    std::memcpy(copy.data(), data.container.data(), copy.size());  // the loader patches its data
    const double l = bench::TimeNs(
        [&] { loaded = GetHeaderInformation(copy.data(), size) && LoadGameChunks(copy.data(), size) && loaded; });
    const double f = bench::TimeNs([&] { DecodePages(data.pngs); });
    loadNs += l;
    floorNs += f;
    state.SetIterationTime(l * 1e-9);
    for (int32_t page = 0; page < TexturePage_PageCount(); ++page) GR_Texture_Free(TexturePage_PageTexture(page));
    FreeGameData();
    Script_DeleteTable();
    GameHeader_Reset();
  }
  if (!loaded) state.SkipWithError(LoadGame_LastError());
  state.counters["container_MiB"] = static_cast<double>(size) / (1 << 20);
  state.counters["load_ms"] = loadNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["libpng_ms"] = floorNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio"] = loadNs / floorNs;
  g_RunnerLog = previous;
  GR_D3D_Shutdown();
}

void BM_LoadGameAgainstPngDecode(benchmark::State& state) { LoadAgainstPngDecode(state, Build()); }

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The game's own data file as the build made it, with its page PNGs cut from its "TXTR" chunk.
BenchData TheGame() {
  BenchData data;
  std::ifstream in(GAME_DATA_FILE, std::ios::binary);
  data.container.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const uint8_t* const bytes = data.container.data();
  const size_t size = data.container.size();
  for (size_t at = 8; at + 8 <= size;) {
    const size_t length = U32(bytes + at + 4);
    if (std::memcmp(bytes + at, "TXTR", 4) == 0) {
      const uint32_t count = U32(bytes + at + 8);
      std::vector<size_t> starts;
      for (uint32_t i = 0; i < count; ++i) starts.push_back(U32(bytes + U32(bytes + at + 12 + 4 * i) + 4));
      starts.push_back(at + 8 + length);
      for (uint32_t i = 0; i < count; ++i) data.pngs.emplace_back(bytes + starts[i], bytes + starts[i + 1]);
    }
    at += 8 + length;
  }
  return data;
}

void BM_LoadTheGameAgainstPngDecode(benchmark::State& state) {
  const BenchData data = TheGame();
  if (data.pngs.empty()) {
    state.SkipWithError(GAME_DATA_FILE " has no pages");
    return;
  }
  LoadAgainstPngDecode(state, data);
}

BENCHMARK(BM_LoadGameAgainstPngDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
#ifdef GAME_DATA_FILE
BENCHMARK(BM_LoadTheGameAgainstPngDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
#endif

}  // namespace
