/*
 * Writes the given bytes to a font file in a temporary folder, loads it as a font, measures and
 * draws a line if that works, then deletes the font. The graphics and the folder are set up on the
 * first call and kept for later ones. The console and the read whitelist are process-wide, so a
 * call installs its own first; on the way out it puts the old console back and resets the file
 * layer.
 */
#include "Support/FontLoadRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Win32/Window.h"
#include "host/gpu/null/NullDevice.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

struct SilentConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// The graphics started on the null device and a folder the file layer may read, once for the
// process.
const TempFolder& Started() {
  static const TempFolder* const folder = [] {
    g_ClientSize = WindowExtent{640, 480};
    ManualClears = false;
    GR_D3D_UseSystem(Null_CreateGraphicsSystem());
    if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
      std::fprintf(stderr, "the graphics do not start on the null device\n");
      std::abort();
    }
    GR_3D_Reset();
    GR_Draw_ResetColour();
    GR_Batch_SetMethod(VertexBufferMethod_SingleRing);
    Start_Frame();
    Font_Init();
    return new TempFolder;
  }();
  return *folder;
}

}  // namespace

bool FontLoadRun_Once(const uint8_t* bytes, size_t size) {
  static SilentConsole s_silent;
  const TempFolder& folder = Started();
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;
  LoadSave_ResetForTest();
  LoadSave_AddToWhitelist(WHITELIST_READ, (folder.Path() + "/").c_str(), true);
  const std::string path = folder.At("font.ttf");
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // Font_Add opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));

  bool glyphs = false;
  const int32_t index = Font_Add(path.c_str(), 16, false, false, 32, 128);
  if (CFontOZ* const font = Font_Data(index)) {
    glyphs = font->GlyphCount() > 0;
    static const char16_t kLine[] = u"Hello, gW\u00e9\u0416\u4e2d!";
    const auto* const line = reinterpret_cast<const uint16_t*>(kLine);
    // Volatile, so that the compiler has to keep the reads of the glyphs' sizes below.
    volatile int32_t sink = font->TextWidth(line) + font->lineHeight;
    // The array includes its closing zero, so character 0 is looked up too.
    for (const char16_t c : kLine) {
      if (const FontGlyph* const g = font->GetGlyph(static_cast<uint16_t>(c))) sink = sink + g->width + g->height;
    }
    font->DrawString(10, 20, line, 0xFFFFFF, 1.0f);
    GraphicsFlush();
    Font_Delete(index);
  }
  LoadSave_ResetForTest();
  g_RunnerLog = previous;
  return glyphs;
}
