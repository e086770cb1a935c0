/*
 * Turns maps of characters into 32-bit pixel images for the program's icon and two cursor shapes.
 * A request picks a map and its hot spot, then FromMap walks the map pixel by pixel and asks
 * Colour for the value behind each character. Maps and colours are compile-time constants and
 * nothing is kept between calls, so each call builds a new image for its caller.
 */
#include "host/window/WindowImages.h"

#include <cstring>
#include <iterator>

namespace {

// The top byte is alpha: 00 is fully transparent, FF opaque. The other colours here are all
// opaque, so the shapes have hard edges.
constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The icon is the game's logo: a floating block of garden, grass on top with flowers, earth
// tapering below; the colours are the logo's.
constexpr uint32_t kGrassEdge = 0xFF4A8F34u;
constexpr uint32_t kGrass = 0xFF6FBF4Au;
constexpr uint32_t kEarthLit = 0xFFA0704Au;
constexpr uint32_t kEarthShaded = 0xFF8A5F3Cu;
constexpr uint32_t kRootLit = 0xFF7A5236u;
constexpr uint32_t kRootShaded = 0xFF5E3F29u;
// Equal to kWhite, but reached through 'w' and not '.', so a change here recolours the icon's
// flowers and leaves the cursors alone.
constexpr uint32_t kPetal = 0xFFFFFFFFu;
constexpr uint32_t kPinkPetal = 0xFFFFD6E8u;
constexpr uint32_t kFlowerHeart = 0xFFFFE066u;

uint32_t Colour(char c) {
  switch (c) {
    case '#':
      return kBlack;
    case '.':
      return kWhite;
    case 'G':
      return kGrassEdge;
    case 'g':
      return kGrass;
    case 'e':
      return kEarthLit;
    case 'E':
      return kEarthShaded;
    case 'd':
      return kRootLit;
    case 'D':
      return kRootShaded;
    case 'w':
      return kPetal;
    case 'p':
      return kPinkPetal;
    case 'y':
      return kFlowerHeart;
    default:
      // A space lands here, and so does a character without a case: a mistyped one shows as a
      // hole, not as an error.
      return kClear;
  }
}

// Every row of a map has the map's width; `scale` repeats each character as a square.
template <size_t Rows>
WindowImage FromMap(const char* const (&rows)[Rows], int32_t scale, int32_t hotX, int32_t hotY) {
  WindowImage image;
  // Only the first row is measured. A shorter row further down would be read past its end, a
  // longer one cut off at the right.
  const auto width = static_cast<int32_t>(std::strlen(rows[0]));
  image.width = width * scale;
  image.height = static_cast<int32_t>(Rows) * scale;
  // Taken over as given, in pixels of the finished image: with a scale above 1 the caller must
  // have multiplied the hot spot already.
  image.hotX = hotX;
  image.hotY = hotY;
  image.pixels.resize(size_t(image.width) * size_t(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      // Dividing by scale leads from a pixel back to its character: at scale 2, pixel (5, 3) reads
      // rows[1][2], as (4, 2) does.
      image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = Colour(rows[y / scale][x / scale]);
    }
  }
  return image;
}

// The game's logo at both sizes, each drawn for its own size.
constexpr const char* kIconSmall[] = {
    "       GG       ", "     GGggGG     ", "   GGggwwggGG   ", " GGgggwyywggpGG ",
    "eeGGgggwwgggGGEE", "eeeeGGggggGGEEEE", "deeeeeGGGGEEEEED", " ddeeeeeEEEEEDD ",
    "  ddddeeEEDDDD  ", "   dddddDDDDD   ", "    ddddDDDD    ", "     dddDDD     ",
    "      ddDD      ", "       dD       ", "                ", "                ",
};
// Two strings with no comma between them join into one row. This count catches that, but not a row
// of the wrong width.
static_assert(std::size(kIconSmall) == 16);
constexpr const char* kIconBig[] = {
    "              GggG              ", "            GggggggG            ", "          GggggppggggG          ",
    "        GgggggppppgggggG        ", "      GgggwwggpyypgggggggG      ", "    GggggwywwggppggwwwgggggG    ",
    "  GggggggwywwggggggwywwggggggG  ", " GGgggggggwwgggggggwywwggggggGG ", " eeGGgggggggggpppggwwwgggggGGEE ",
    " eeeeGGgggggggpypggggggggGGEEEE ", " eeeeeeGGgggggpppggggggGGEEEEEE ", " ddeeeeeeGGggggpgggggGGEEEEEEDD ",
    "  dddeeeeeeGGggggggGGEEEEEEDDD  ", "   ddddeeeeeeGGggGGEEEEEEDDDD   ", "    dddddeeeeeeGGEEEEEEDDDDD    ",
    "     ddddddeeeeeEEEEEDDDDDD     ", "     ddddddddeeeEEEDDDDDDDD     ", "      dddddddddeEDDDDDDDDD      ",
    "       dddddddddDDDDDDDDD       ", "        ddddddddDDDDDDDD        ", "         dddddddDDDDDDD         ",
    "          ddddddDDDDDD          ", "           dddddDDDDD           ", "            ddddDDDD            ",
    "             dddDDD             ", "              ddDD              ", "               dD               ",
    "                                ", "                                ", "                                ",
    "                                ", "                                ",
};
static_assert(std::size(kIconBig) == 32);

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

WindowImage WindowImages_Icon(bool big) { return big ? FromMap(kIconBig, 1, 0, 0) : FromMap(kIconSmall, 1, 0, 0); }

WindowImage WindowImages_Cursor(WindowCursor cursor) {
  switch (cursor) {
    case WindowCursor::UpArrow:
      // The tip is the '#' in column 7 of the first row, hence the hot spot (7, 0).
      return FromMap(kUpArrow, 1, 7, 0);
    case WindowCursor::Help:
      return FromMap(kHelp, 1, 0, 0);
    default:
      return {};
  }
}
