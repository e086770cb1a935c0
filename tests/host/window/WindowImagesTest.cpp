// The window's own images: the icon (the game's logo) at both sizes and the two drawn cursors,
// whose point lies on the drawn shape; every other cursor is the window system's.
#include "host/window/WindowImages.h"

#include <gtest/gtest.h>

namespace {

uint32_t Pixel(const WindowImage& image, int32_t x, int32_t y) {
  return image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
}

TEST(WindowImages, IconAtBothSizes) {
  for (const bool big : {true, false}) {
    const WindowImage icon = WindowImages_Icon(big);
    const int32_t side = big ? 32 : 16;
    EXPECT_EQ(side, icon.width);
    EXPECT_EQ(side, icon.height);
    ASSERT_EQ(size_t(side * side), icon.pixels.size());
    EXPECT_EQ(0xFF000000u, Pixel(icon, side / 2, 0) & 0xFF000000u) << "the logo's top corner reaches the top edge";
    EXPECT_EQ(0u, Pixel(icon, 0, 0)) << "clear around the logo";
  }
}

TEST(WindowImages, DrawnCursorsPointWithTheirShape) {
  for (const WindowCursor cursor : {WindowCursor::UpArrow, WindowCursor::Help}) {
    SCOPED_TRACE(g_WindowCursorNames[size_t(cursor)]);
    const WindowImage image = WindowImages_Cursor(cursor);
    ASSERT_EQ(16, image.width);
    ASSERT_EQ(size_t(image.width * image.height), image.pixels.size());
    ASSERT_LT(image.hotX, image.width);
    ASSERT_LT(image.hotY, image.height);
    EXPECT_EQ(0xFF000000u, Pixel(image, image.hotX, image.hotY)) << "the point is the shape's black tip";
  }
  EXPECT_EQ(0, WindowImages_Cursor(WindowCursor::Arrow).width);
  EXPECT_EQ(0, WindowImages_Cursor(WindowCursor::AppStarting).width);
}

}  // namespace
