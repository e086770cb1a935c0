#include "host/window/WindowImages.h"

#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFace = 0xFF2F6FBFu;   // the icon's blue face
constexpr uint32_t kLight = 0xFFF0C040u;  // the icon's yellow mark

uint32_t Colour(char c) {
  switch (c) {
    case '#':
      return kBlack;
    case '.':
      return kWhite;
    case 'b':
      return kFace;
    case 'y':
      return kLight;
    default:
      return kClear;
  }
}

// Every row of a map has the map's width; `scale` repeats each character as a square.
template <size_t Rows>
WindowImage FromMap(const char* const (&rows)[Rows], int32_t scale, int32_t hotX, int32_t hotY) {
  WindowImage image;
  const auto width = static_cast<int32_t>(std::strlen(rows[0]));
  image.width = width * scale;
  image.height = static_cast<int32_t>(Rows) * scale;
  image.hotX = hotX;
  image.hotY = hotY;
  image.pixels.resize(size_t(image.width) * size_t(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = Colour(rows[y / scale][x / scale]);
    }
  }
  return image;
}

// A rounded blue tile with a yellow play mark.
constexpr const char* kIcon[] = {"  ############  ", " #bbbbbbbbbbbb# ", "#bbbbbbbbbbbbbb#", "#bbbbyybbbbbbbb#",
                                 "#bbbbyyyybbbbbb#", "#bbbbyyyyyybbbb#", "#bbbbyyyyyyyybb#", "#bbbbyyyyyyyyyb#",
                                 "#bbbbyyyyyyyyyb#", "#bbbbyyyyyyyybb#", "#bbbbyyyyyybbbb#", "#bbbbyyyybbbbbb#",
                                 "#bbbbyybbbbbbbb#", "#bbbbbbbbbbbbbb#", " #bbbbbbbbbbbb# ", "  ############  "};
static_assert(std::size(kIcon) == 16);

// An upward arrow; its tip is the cursor's point.
constexpr const char* kUpArrow[] = {"       #        ", "      #.#       ", "     #...#      ", "    #.....#     ",
                                    "   #.......#    ", "  #.........#   ", " ####...####    ", "    #...#       ",
                                    "    #...#       ", "    #...#       ", "    #...#       ", "    #...#       ",
                                    "    #...#       ", "    #...#       ", "    #####       ", "                "};
static_assert(std::size(kUpArrow) == 16);

// The arrow with a question mark beside it; the arrow's tip is the cursor's point.
constexpr const char* kHelp[] = {"#               ", "##      #####   ", "#.#    #.....#  ", "#..#  #..###..# ",
                                 "#...# #..# #..# ", "#....#####  #..#", "#.....#   ##..# ", "#......#  #..#  ",
                                 "#.......# #..#  ", "#....#########  ", "#.#..#    #..#  ", "## #..#   ####  ",
                                 "#  #..#   #..#  ", "    #..#  #..#  ", "    #..#  ####  ", "     ##         "};
static_assert(std::size(kHelp) == 16);

}  // namespace

WindowImage WindowImages_Icon(bool big) { return FromMap(kIcon, big ? 2 : 1, 0, 0); }

WindowImage WindowImages_Cursor(WindowCursor cursor) {
  switch (cursor) {
    case WindowCursor::UpArrow:
      return FromMap(kUpArrow, 1, 7, 0);
    case WindowCursor::Help:
      return FromMap(kHelp, 1, 0, 0);
    default:
      return {};
  }
}
