// The game's art as the engine draws it: the real game, loaded on OpenGL (Mesa's software
// renderer behind SDL's offscreen driver; no context is a failure, never a skip), draws every
// sprite frame and background with draw_sprite and draw_background at the contact sheet's places
// into a surface, with a line of each font under them (draw_text). The surface read back must
// match the art build's committed sheet in every picture cell (channels within 2, at most 0.1 %
// of each cell's pixels beyond) and each glyph of each line must be its FONT record's page
// rectangle, laid out at the pen's place. A mismatch writes the drawn sheet and a difference
// picture beside the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/PageImage.h"
#include "Files/Graphics/PngFile.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"
#include "Support/GoldenImage.h"
#include "tools/RunSupport/ContactSheetScene.h"
#include "tools/RunSupport/GameRun.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool Decode(const uint8_t* data, int64_t size, Image* image, std::string* error) {
  PageImage page;
  if (!PageImage_Decode(data, size, &page, error)) return false;
  image->width = page.width;
  image->height = page.height;
  image->pixels.assign(page.pixels.get(), page.pixels.get() + static_cast<size_t>(page.width) * page.height);
  return true;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The page images of the game's linked data file, by page number, straight from its "TXTR"
// chunk (decoded here, apart from the engine's textures).
std::vector<Image> LinkedPages(std::string* error) {
  CompiledGameLink link{};
  CompiledGame_FillLink(&link);
  const uint8_t* const data = link.gameData;
  const int64_t size = link.gameDataSize;
  std::vector<Image> pages;
  for (int64_t at = 8; at + 8 <= size;) {
    const int64_t length = U32(data + at + 4);
    if (std::memcmp(data + at, "TXTR", 4) == 0) {
      const int64_t end = at + 8 + length;
      const uint32_t count = U32(data + at + 8);
      std::vector<int64_t> starts;
      for (uint32_t i = 0; i < count; ++i) starts.push_back(U32(data + U32(data + at + 12 + 4 * i) + 4));
      for (uint32_t i = 0; i < count; ++i) {
        const int64_t next = i + 1 < count ? starts[i + 1] : end;
        Image page;
        if (!Decode(data + starts[i], next - starts[i], &page, error)) return {};
        pages.push_back(std::move(page));
      }
      return pages;
    }
    at += 8 + length;
  }
  *error = "the linked data has no TXTR chunk";
  return {};
}

int PageOfTexture(int texture) {
  for (int page = 0; page < TexturePage_PageCount(); ++page) {
    if (TexturePage_PageTexture(page) == texture) return page;
  }
  return -1;
}

uint32_t Over(uint32_t source, uint32_t destination) {
  const uint32_t a = source >> 24;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (source >> shift) & 0xFF, d = (destination >> shift) & 0xFF;
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The cells of the committed sheet against the drawn one, each on its own: a picture passes with
// at most the allowed share of its pixels beyond the tolerance, so one wrong picture cannot hide
// among the others. The failing cells are named.
std::string CompareCells(const ContactSheetLayout& layout, const Image& drawn, const Image& sheet,
                         std::vector<uint32_t>* difference) {
  std::string report;
  for (const SheetCell& cell : layout.cells) {
    int beyond = 0;
    for (int y = cell.y; y < cell.y + cell.height; ++y) {
      for (int x = cell.x; x < cell.x + cell.width; ++x) {
        const int d = GoldenImage_ChannelDifference(drawn.At(x, y), sheet.At(x, y));
        if (d <= kGoldenChannelTolerance) continue;
        ++beyond;
        (*difference)[static_cast<size_t>(y) * drawn.width + x] = 0xFFFF0000u | (std::min(255, d * 4) << 8);
      }
    }
    if (beyond > kGoldenPixelsBeyondAllowed * cell.width * cell.height) {
      report += cell.name + " frame " + std::to_string(cell.frame) + ": " + std::to_string(beyond) + " of " +
                std::to_string(cell.width * cell.height) + " pixels differ\n";
    }
  }
  return report;
}

std::string CodePoint(uint16_t c) {
  char text[8];
  std::snprintf(text, sizeof text, "U+%04X", c);
  return text;
}

// Each glyph of each font line: the page's glyph rectangles composited in order over the dark
// strip at the pen's places, compared glyph by glyph with what was drawn.
std::string CompareFonts(const ContactSheetLayout& layout, const Image& drawn, const std::vector<Image>& pages,
                         std::vector<uint32_t>* difference) {
  std::string report;
  for (const SheetFontLine& line : layout.fonts) {
    CFontOZ* const font = Font_Data(line.index);
    const int page = font && font->pageItem ? PageOfTexture(font->pageItem->texture) : -1;
    if (page < 0 || page >= static_cast<int>(pages.size())) {
      report += line.font + ": no page of the data file\n";
      continue;
    }
    const Image& source = pages[static_cast<size_t>(page)];
    struct Placed {
      uint16_t character;
      FontGlyph glyph;
      int left;
    };
    std::vector<Placed> placed;
    int pen = line.x;
    for (const char* text = line.text.c_str(); *text;) {
      const uint16_t c = UTF8_NextChar(&text);
      const FontGlyph* const glyph = font->FindGlyph(c);
      if (!glyph) continue;
      placed.push_back({c, *glyph, pen + glyph->offset});
      pen += glyph->shift;
    }
    Image expected = drawn;
    for (int y = line.y - 4; y < line.y - 4 + kSheetFontLineHeight; ++y) {
      for (int x = kSheetMargin; x < layout.width - kSheetMargin; ++x)
        expected.pixels[static_cast<size_t>(y) * expected.width + x] = 0xFF000000u;
    }
    for (const Placed& p : placed) {
      for (int y = 0; y < p.glyph.height; ++y) {
        for (int x = 0; x < p.glyph.width; ++x) {
          uint32_t& out = expected.pixels[static_cast<size_t>(line.y + y) * expected.width + p.left + x];
          out = Over(source.At(font->pageItem->sourceX + p.glyph.x + x, font->pageItem->sourceY + p.glyph.y + y), out);
        }
      }
    }
    for (const Placed& p : placed) {
      int wrong = 0;
      for (int y = line.y; y < line.y + p.glyph.height; ++y) {
        for (int x = p.left; x < p.left + p.glyph.width; ++x) {
          const int d = GoldenImage_ChannelDifference(drawn.At(x, y), expected.At(x, y));
          if (d <= kGoldenChannelTolerance) continue;
          ++wrong;
          (*difference)[static_cast<size_t>(y) * drawn.width + x] = 0xFFFF00FFu;
        }
      }
      if (wrong > 0) {
        report += line.font + ": glyph " + CodePoint(p.character) + " at x " + std::to_string(p.left) + ": " +
                  std::to_string(wrong) + " pixels differ from its page\n";
      }
    }
  }
  return report;
}

}  // namespace

TEST(ContactSheetTest, TheEngineDrawsEveryFrameBackgroundAndFontAsTheArtBuildAndTheFontPagesHaveThem) {
  const std::string report = GameRun_InChild([] {
    std::string result;
    GameRunOptions options;
    options.gl = true;
    GameRun_Play(options, [&](int) {
      const ContactSheetLayout layout = ContactSheet_Layout(ART_SHEET_PLACES);
      if (!layout.error.empty()) {
        result = layout.error;
        return false;
      }
      // Between frames, as a Draw event would be: inside a scene of its own.
      GR_D3D_BeginScene();
      const int surface =
          static_cast<int>(Builtin_Call("surface_create", {double(layout.width), double(layout.height)}));
      if (Builtin_Call("surface_set_target", {double(surface)}) < 0.5) {
        result = "no surface of " + std::to_string(layout.width) + " x " + std::to_string(layout.height);
        return false;
      }
      ContactSheet_Draw(layout);
      int width = layout.width, height = layout.height;
      uint32_t* const pixels = GR_D3D_ReadScreenPixels(width, height, 0, 0, &width, &height);
      Builtin_Call("surface_reset_target");
      GR_D3D_EndScene();
      if (!pixels || width != layout.width || height != layout.height) {
        result = "the surface could not be read back";
        return false;
      }
      Image drawn{width, height, std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(width) * height)};
      MEM_FREE(pixels);

      std::ifstream in(ART_SHEET_COMMITTED, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      Image sheet;
      std::string error;
      if (!Decode(bytes.data(), static_cast<int64_t>(bytes.size()), &sheet, &error)) {
        result = std::string(ART_SHEET_COMMITTED) + ": " + error;
        return false;
      }
      if (sheet.width != layout.width || sheet.height != layout.picturesHeight) {
        result = "the committed sheet is " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
                 ", its places make " + std::to_string(layout.width) + " x " + std::to_string(layout.picturesHeight);
        return false;
      }
      const std::vector<Image> pages = LinkedPages(&error);
      if (pages.empty()) {
        result = error;
        return false;
      }
      std::vector<uint32_t> difference(drawn.pixels.size(), 0xFF000000u);
      result = CompareCells(layout, drawn, sheet, &difference) + CompareFonts(layout, drawn, pages, &difference);
      if (!result.empty()) {
        PngFile_Write("contact-sheet-actual.png", GoldenImage_Rgba(drawn.pixels).data(), width, height);
        PngFile_Write("contact-sheet-difference.png", GoldenImage_Rgba(difference).data(), width, height);
        result += "contact-sheet-actual.png and contact-sheet-difference.png are written";
      } else {
        result = "matches";
      }
      return false;
    });
    return result;
  });
  EXPECT_EQ(report, "matches");
}
