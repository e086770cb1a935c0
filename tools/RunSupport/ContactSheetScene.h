#pragma once
// The game's contact sheet drawn by the engine itself: every sprite frame and background at the
// places the art build gave them on its sheet (game/art/contact-sheet.txt), each on the sheet's
// cell colour inside its border, labelled in the game's small font, and below them one line of
// each of the game's fonts, white on a dark strip. Everything goes through the drawing
// built-ins a script calls (draw_rectangle, draw_sprite, draw_background, draw_text), into a
// surface the caller then reads. Shared by the game's art test and the program that saves the
// picture for the README; header-only so that program needs no test library. Main thread only,
// with the game loaded.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Font/FontTable.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "tools/RunSupport/BuiltinCall.h"

// Where one frame's top-left corner sits on the sheet, and its size.
struct SheetCell {
  std::string name;
  int frame = 0;
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool background = false;
  int index = -1;  // the sprite's or background's index in the loaded game
};

// One line of a font under the pictures: its pen starts at (x, y), the line's top-left.
struct SheetFontLine {
  std::string font;
  int index = -1;
  std::string text;
  int x = 0, y = 0;
};

struct ContactSheetLayout {
  std::vector<SheetCell> cells;
  std::vector<SheetFontLine> fonts;
  int width = 0;
  int picturesHeight = 0;  // the art build's sheet: the pictures' part of this one
  int height = 0;
  std::string error;  // a place the loaded game does not have, or a file that cannot be read
};

// The art build's sheet colours (tools/ArtBuild/ContactSheet.cpp), as script colours 0x00BBGGRR.
constexpr double kSheetPaper = 0xFFFFFF;
constexpr double kSheetCell = 0xD8D0C8;    // (200, 208, 216)
constexpr double kSheetBorder = 0xA69E96;  // (150, 158, 166)
constexpr double kSheetLabel = 0x282828;
constexpr double kSheetFontStrip = 0x000000;
constexpr int kSheetWidth = 1280;
constexpr int kSheetMargin = 8;
constexpr int kSheetLabelHeight = 16;  // from a label's top to the top of its picture's cells
constexpr int kSheetFontLineHeight = 48;

// The lines the fonts show: the handwriting font only has ASCII; the others also show Latin-1
// letters and a character beyond their range (U+2192), which draws as U+25AF.
inline std::vector<SheetFontLine> ContactSheet_FontLines() {
  return {{"font0", -1, "Nimbrel: Level 12, 3 stars! (fruit & cats) 0123456789", 0, 0},
          {"font1", -1,
           "Quorvel Works - Level 1 \xC2\xA9 Caf\xC3\xA9 M\xC3\xBCller \xC2\xBD \xE2\x86\x92 ABCXYZ abcxyz 0123456789",
           0, 0},
          {"smallText", -1,
           "The quick brown fox jumps over the lazy dog. \xC3\x84\xC3\x96\xC3\x9C \xC3\x9F \xC2\xBF? 0123456789 "
           "\xE2\x86\x92",
           0, 0},
          {"font2", -1, "Press Enter to start - Options - Help - Credits {[(<|>)]} @$%^*_+=~", 0, 0}};
}

// Reads the sheet's places and finds every picture in the loaded game.
inline ContactSheetLayout ContactSheet_Layout(const std::string& placesFile) {
  ContactSheetLayout layout;
  layout.width = kSheetWidth;
  std::ifstream in(placesFile);
  if (!in) {
    layout.error = placesFile + ": cannot be read";
    return layout;
  }
  std::string line;
  int bottom = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    SheetCell cell;
    if (!(fields >> cell.name >> cell.frame >> cell.x >> cell.y)) {
      layout.error = placesFile + ": a line that is not \"name frame x y\": " + line;
      return layout;
    }
    cell.background = cell.name.rfind("bkg_", 0) == 0 || Sprite_Find(cell.name.c_str()) < 0;
    if (cell.background) {
      cell.index = Background_Find(cell.name.c_str());
      if (const CBackground* b = Background_Data(cell.index)) cell.width = b->width, cell.height = b->height;
    } else {
      cell.index = Sprite_Find(cell.name.c_str());
      if (const CSprite* s = Sprite_Data(cell.index); s && cell.frame < s->frameCount) {
        cell.width = s->width, cell.height = s->height;
      }
    }
    if (cell.index < 0 || cell.width <= 0) {
      layout.error = cell.name + " frame " + std::to_string(cell.frame) + ": not in the loaded game";
      return layout;
    }
    bottom = std::max(bottom, cell.y + cell.height + 1);
    layout.cells.push_back(cell);
  }
  layout.picturesHeight = bottom + kSheetMargin;
  int y = layout.picturesHeight + kSheetLabelHeight;
  for (SheetFontLine& font : layout.fonts = ContactSheet_FontLines()) {
    font.index = Font_Find(font.font.c_str());
    if (font.index < 0) {
      layout.error = font.font + ": not in the loaded game";
      return layout;
    }
    font.x = kSheetMargin + 8;
    font.y = y + 4;
    y += kSheetFontLineHeight + kSheetLabelHeight;
  }
  layout.height = y - kSheetLabelHeight + kSheetMargin;
  return layout;
}

// A filled rectangle covering exactly the pixels [x, x + width) x [y, y + height).
inline void ContactSheet_Fill(int x, int y, int width, int height, double colour) {
  Builtin_Call("draw_set_colour", {colour});
  Builtin_Call("draw_rectangle", {double(x), double(y), double(x + width - 1), double(y + height - 1), 0.0});
}

inline std::string ContactSheet_Label(const SheetCell& cell) {
  if (cell.background) return cell.name + "  " + std::to_string(cell.width) + "x" + std::to_string(cell.height);
  const CSprite* const s = Sprite_Data(cell.index);
  return cell.name + "  " + std::to_string(cell.width) + "x" + std::to_string(cell.height) + "  " +
         std::to_string(s->frameCount) + "  (" + std::to_string(s->xOrigin) + "," + std::to_string(s->yOrigin) + ")";
}

// Draws the whole sheet into the current target, whose top-left is the sheet's, inside a scene
// (as a Draw event does; a clear outside one does nothing).
inline void ContactSheet_Draw(const ContactSheetLayout& layout) {
  Builtin_Call("draw_set_alpha", {1.0});
  Builtin_Call("draw_clear", {kSheetPaper});
  Builtin_Call("draw_set_halign", {0.0});
  Builtin_Call("draw_set_valign", {0.0});
  Builtin_Call("draw_set_font", {double(Font_Find("smallText"))});
  Builtin_Call("draw_set_colour", {kSheetLabel});
  for (size_t i = 0; i < layout.cells.size(); ++i) {
    const SheetCell& cell = layout.cells[i];
    if (cell.frame != 0) continue;
    // The game's small font is wider than the art build's label font: a label that would run
    // into the next picture's is narrowed to the room it has.
    int room = layout.width - kSheetMargin - cell.x;
    for (size_t j = i + 1; j < layout.cells.size(); ++j) {
      if (layout.cells[j].frame == 0 && layout.cells[j].y == cell.y) {
        room = layout.cells[j].x - cell.x - 6;
        break;
      }
    }
    const std::string label = ContactSheet_Label(cell);
    const double width = Builtin_Call("string_width", {label});
    const double scale = width > room ? room / width : 1.0;
    Builtin_Call("draw_text_transformed",
                 {double(cell.x - 1), double(cell.y - kSheetLabelHeight), label, scale, 1.0, 0.0});
  }
  for (const SheetCell& cell : layout.cells) {
    ContactSheet_Fill(cell.x - 1, cell.y - 1, cell.width + 2, cell.height + 2, kSheetBorder);
    ContactSheet_Fill(cell.x, cell.y, cell.width, cell.height, kSheetCell);
  }
  Builtin_Call("draw_set_colour", {double(0xFFFFFF)});
  for (const SheetCell& cell : layout.cells) {
    if (cell.background) {
      Builtin_Call("draw_background", {double(cell.index), double(cell.x), double(cell.y)});
    } else {
      const CSprite* const s = Sprite_Data(cell.index);
      Builtin_Call("draw_sprite",
                   {double(cell.index), double(cell.frame), double(cell.x + s->xOrigin), double(cell.y + s->yOrigin)});
    }
  }
  for (const SheetFontLine& font : layout.fonts) {
    Builtin_Call("draw_set_font", {double(Font_Find("smallText"))});
    Builtin_Call("draw_set_colour", {kSheetLabel});
    Builtin_Call("draw_text", {double(kSheetMargin), double(font.y - 4 - kSheetLabelHeight), font.font});
    ContactSheet_Fill(kSheetMargin, font.y - 4, layout.width - 2 * kSheetMargin, kSheetFontLineHeight, kSheetFontStrip);
    Builtin_Call("draw_set_font", {double(font.index)});
    Builtin_Call("draw_set_colour", {double(0xFFFFFF)});
    Builtin_Call("draw_text", {double(font.x), double(font.y), font.text});
  }
}
