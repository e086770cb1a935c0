// Text on the null device in a DejaVu Sans file font at 16 pixels, glyphs per second of
// GR_Text_Draw (the body of draw_text): (a) every glyph a glyph-cache miss (a line of 1,000
// distinct characters, more than the cache's cells, so each look-up renders), against FreeType
// loading and rendering the same glyphs alone; (b) a warm cache (a line of 90 characters already
// cached), against the same FreeType floor. The "rate" counter is the engine's glyphs per second
// over FreeType's (the aims: at least 0.8 cold, at least 20 warm).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/Text.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Utf8.h"
#include "bench/BenchSupport.h"
#include "host/gpu/null/NullDevice.h"

namespace {

const char* const kFolder = "/usr/share/fonts/truetype/dejavu/";
const char* const kFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kSize = 16;

// The first count characters of the face's charmap from U+0021 on, as UTF-8 and as glyph indices.
struct Characters {
  std::string utf8;
  std::vector<FT_UInt> indices;
};

Characters FirstCharacters(FT_Face face, size_t count) {
  Characters out;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0 && out.indices.size() < count;
       c = FT_Get_Next_Char(face, c, &index)) {
    if (c <= 0x20 || c > 0xFFFF || c == '#' || c == '\\') continue;
    char bytes[4];
    char* end = bytes;
    UTF8_PutChar(&end, static_cast<uint32_t>(c));
    out.utf8.append(bytes, end);
    out.indices.push_back(index);
  }
  return out;
}

void RunText(benchmark::State& state, size_t distinct) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  LoadSave_ResetForTest();
  LoadSave_AddToWhitelist(WHITELIST_READ, kFolder, true);
  Font_Init();
  const int32_t font = Font_Add(kFile, kSize, false, false, 32, 127);
  if (!Font_Data(font)->GlyphCache()) {
    state.SkipWithError("no DejaVu Sans");
    return;
  }
  GR_Text_SetFont(font);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Init_FreeType(&library);
  FT_New_Face(library, kFile, 0, &face);
  FT_Set_Char_Size(face, 0, kSize * 64, 0, 0);
  const Characters characters = FirstCharacters(face, distinct);
  const bool cold = distinct > static_cast<size_t>(Font_Data(font)->GlyphCache()->CellCount());
  Start_Frame();

  std::string text;
  const auto engine = [&] {
    text = characters.utf8;
    GR_Text_Draw(0, 0, text.data(), -1, -1);
    GraphicsFlush();
    GR_BatchEndFrame();
  };
  const auto plain = [&] {
    for (const FT_UInt index : characters.indices) {
      FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  };
  // One untimed run of each: the warm case's cache fills here.
  engine();
  plain();
  const bench::PairTimes times = bench::TimePair(state, engine, plain);
  const double glyphs = static_cast<double>(characters.indices.size());
  bench::ReportPair(state, times, glyphs, {"draw_text", "freetype", "glyph"});
  state.counters["rate"] = times.plainNs / times.engineNs;
  state.counters["cold"] = cold ? 1 : 0;

  End_Frame(false);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  GR_Text_Shutdown();
  Font_FreeAll();
  LoadSave_ResetForTest();
  GR_D3D_Shutdown();
}

void BM_TextColdCache(benchmark::State& state) { RunText(state, 1000); }
void BM_TextWarmCache(benchmark::State& state) { RunText(state, 90); }
BENCHMARK(BM_TextColdCache)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWarmCache)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
