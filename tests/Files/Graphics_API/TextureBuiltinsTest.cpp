// The texture built-ins on the recording device: coordinates of texture ids and of page handles,
// handles that are neither, the global scale's check, and a sprite frame taken from the calling
// instance.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Function/Function_Graphics_Surface.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/RecordingGraphics.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Int64;
using value_test::Real;

// Built-ins are called here as a script would call them, and the whole result value is handed back
// because they answer with arrays, numbers or pointers. Array results go on to Reals, which copies
// the cells out and releases the array. The fixture holds the recording graphics for the length of
// a test and puts back the global scale and the sprite table, both of which outlive a single test.
ScriptValue CallTexture(BuiltinFunctionBody body, std::vector<ScriptValue> args, CInstance* self = nullptr) {
  ScriptValue result = Real(0);
  body(result, self, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

// Reads the first count cells in order, then frees the array and leaves the caller's value
// undefined, so each array can be read this way once.
std::vector<double> Reals(ScriptValue& array, int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    ScriptValue cell = Real(0);
    Variable_ReadIndexed(&cell, &array, i);
    values.push_back(cell.real);
  }
  ScriptValue_FreeToUndefined(&array);
  return values;
}

class TextureBuiltinsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The scale is global and one test leaves it at 4. This runs before m_graphics is destroyed,
    // since members go after TearDown.
    GR_Texture_SetGlobalScale(1);
    Sprite_FreeAll();
  }
  CRecordingGraphics m_graphics;
};

TEST_F(TextureBuiltinsTest, CoordinatesOfIdsAndOfPageHandles) {
  ScriptValue ids = CallTexture(F_TextureGetUVs, {Real(0)});
  // A plain texture id covers its whole texture, so the corners are 0, 0 and 1, 1 and the last
  // pair is 1, 1.
  EXPECT_EQ(Reals(ids, 8), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

  std::vector<uint32_t> pixels(256 * 128, 0xFFFFFFFFu);
  const int32_t id = GR_Texture_CreateFromPixels(256, 128, pixels.data(), 256 * 128 * 4);
  ASSERT_GE(id, 0);
  // In the 256 by 128 texture the left edge is 64 / 256 = 0.25 and the right (64 + 32) / 256 =
  // 0.375; the top is 32 / 128 = 0.25 and the bottom (32 + 16) / 128 = 0.375. The offsets 2 and 3
  // pass through in pixels, and the last pair is 32 / 64 and 16 / 32.
  CTexturePage entry{64, 32, 32, 16, 2, 3, 32, 16, 64, 32, static_cast<int16_t>(id)};
  ScriptValue page = CallTexture(F_TextureGetUVs, {Int64(TexturePage_Handle(&entry))});
  EXPECT_EQ(Reals(page, 8), (std::vector<double>{0.25, 0.25, 0.375, 0.375, 2, 3, 0.5, 0.5}));
  // The entry is a local, so its handle is dropped before the entry goes out of scope.
  TexturePage_ForgetHandle(&entry);

  RuntimeErrorCapture errors;
  CallTexture(F_TextureGetUVs, {Int64(kTexturePageHandleBase + 999)});
  EXPECT_EQ(errors.Texts().size(), 1u) << "a handle that names nothing is an error";
}

TEST_F(TextureBuiltinsTest, TheGlobalScaleTakesPowersOfTwoOnly) {
  RuntimeErrorCapture errors;
  // 3 is positive but no power of two, 0 is not positive, and -4 is negative. Each adds one error
  // and leaves the scale at 1.
  for (const double bad : {3.0, 0.0, -4.0}) CallTexture(F_TextureGlobalScale, {Real(bad)});
  EXPECT_EQ(errors.Texts().size(), 3u);
  EXPECT_EQ(errors.Last(), "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
  EXPECT_EQ(GR_Texture_GlobalScale(), 1);
  CallTexture(F_TextureGlobalScale, {Real(4)});
  EXPECT_EQ(GR_Texture_GlobalScale(), 4);
  EXPECT_EQ(errors.Texts().size(), 3u);
}

TEST_F(TextureBuiltinsTest, ANegativeFrameIsTheInstancesImageIndex) {
  const int32_t index = Sprite_AddEmpty();
  std::vector<std::unique_ptr<CBitmap32>> frames;
  for (int f = 0; f < 4; ++f) frames.push_back(std::make_unique<CBitmap32>(2, 2, static_cast<uint32_t>(f)));
  ASSERT_TRUE(Sprite_Data(index)->SetFrameBitmaps(std::move(frames)));
  CInstance self(1, 0, 0);
  // 2.7 is cut down to frame 2. Rounding would pick frame 3, which also exists among the four, so
  // the two cases can be told apart.
  self.m_imageIndex = 2.7f;
  const ScriptValue handle = CallTexture(F_SpriteGetTexture, {Real(index), Real(-1)}, &self);
  // The value carries the pointer kind, but its integer field holds the texture id of the frame.
  EXPECT_EQ(handle.kind, VALUE_PTR);
  EXPECT_EQ(handle.i64, Sprite_Data(index)->textureIds[2]);
}

}  // namespace
