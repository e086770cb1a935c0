// The drawing, particle, effect and planning actions on a running room over the recording
// device: each text action draws what the text drawing draws at its place (the relative flag
// adding self's position), the life images side by side, the high-score table in the box about
// the room's centre, the particle slots made on demand, effects at their place and one planned
// step towards a goal taken relative.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Instance.h"
#include "Files/Function/ActionWorldFixture.h"
#include "Files/Function/Function_Action.h"
#include "Files/Graphics/Text.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Particle/Effects.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Platform/Bitmap32.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Score.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/RecordingGraphics.h"
#include "Support/TextFonts.h"

namespace {

using action_world::CallAs;

constexpr uint32_t kWhite = 0xFFFFFF;
// A quad is drawn as two separate triangles of three vertices, without sharing corners.
constexpr size_t kVerticesPerQuad = 6;

// The tests run an action, collect what reached the recording device through Vertices(), and
// compare it with a direct drawing or with computed places. Self stands at (100, 50), so a
// relative call shows as a shift by exactly that much.
class ActionDrawTest : public action_world::ActionWorld {
 protected:
  // The base class comes first because it sets up the world that Load, m_room and Make work on.
  // The device is checked before anything is drawn, and its record is cleared last so that nothing
  // from the setup counts as a test's drawing.
  void SetUp() override {
    ActionWorld::SetUp();
    ASSERT_NE(m_graphics.Device(), nullptr);
    Load({run_world::Obj("obj_self")});
    m_room->m_width = 640;
    m_room->m_height = 480;
    ASSERT_TRUE(text_test::LoadTextFonts(&m_fonts)) << LoadGame_LastError();
    GR_Text_Reset();
    GR_Text_SetFont(0);
    // A 16 x 16 sprite of one frame, made at run time.
    m_sprite = Sprite_AddEmpty();
    // One opaque white pixel value for each of the 256 pixels; the frame list is then moved into
    // the sprite, which owns the bitmaps from there on.
    const std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    std::vector<std::unique_ptr<CBitmap32>> frames;
    frames.push_back(std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), 16, 16)));
    ASSERT_TRUE(Sprite_Data(m_sprite)->SetFrameBitmaps(std::move(frames)));
    m_self = Make(0, 100.0f, 50.0f);
    // Particle systems, types, effects and action slots are global and outlive a test. Tests below
    // expect to start with no system and a type count of 0.
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    Effect_Reset();
    ActionParticles_Reset();
    Device().ClearRecord();
  }
  // The high-score table is put back too, since one test fills all its places. The world goes
  // last, after the things that were built on it.
  void TearDown() override {
    ActionParticles_Reset();
    Effect_Reset();
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    Highscore_Init();
    GR_Text_Reset();
    text_test::FreeTextFonts();
    ActionWorld::TearDown();
  }

  CRecordingDevice& Device() { return *m_graphics.Device(); }

  // Every vertex drawn since the last call.
  std::vector<VertexColourUV> Vertices() {
    // Vertices may still wait in the batch and not have reached the device, so without the flush
    // the last drawing would be missing here and turn up in the next call.
    GraphicsFlush();
    std::vector<VertexColourUV> out;
    // The vertices of all draws are joined in order, so it makes no difference to a test whether
    // the batch sent two quads as one draw or as two. The bytes are read as VertexColourUV, so
    // this suits drawings in that format alone.
    for (const RecordedDraw& draw : Device().Draws()) {
      const size_t count = draw.vertexBytes.size() / sizeof(VertexColourUV);
      const size_t at = out.size();
      out.resize(at + count);
      std::memcpy(static_cast<void*>(out.data() + at), draw.vertexBytes.data(), count * sizeof(VertexColourUV));
    }
    // Clearing the record lets a test take an action's vertices and then the expected ones without
    // the first set appearing in the second.
    Device().ClearRecord();
    return out;
  }

  CRecordingGraphics m_graphics;
  // Holds the data the fonts were loaded from. Font glyphs are used in place, so it has to live
  // until the fonts are freed in TearDown.
  std::vector<uint8_t> m_fonts;
  int32_t m_sprite = -1;
  CInstance* m_self = nullptr;
};

// Compares bytes, so place, colour and texture coordinates must all match exactly, with no
// tolerance. Two empty lists count as the same, which is why callers check that the expected list
// has vertices.
bool SameVertices(const std::vector<VertexColourUV>& a, const std::vector<VertexColourUV>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VertexColourUV)) == 0;
}

// Gives the first vertex of each run of six, which is enough to see in a failure message where a
// quad went.
std::string Describe(const std::vector<VertexColourUV>& vertices) {
  std::string text;
  for (size_t i = 0; i < vertices.size(); i += kVerticesPerQuad) {
    text += "(" + std::to_string(vertices[i].x) + ", " + std::to_string(vertices[i].y) + ") ";
  }
  return text;
}

// The box of a run of vertices.
struct Box {
  // Starts inside out so that the first vertex sets all four sides. A range with no vertices
  // leaves it so, and comparisons with real places then fail.
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
};
// The check against the size keeps a range past the end from reading outside the list, so a
// drawing with too few quads gives a wrong box and not a crash.
Box BoxOf(const std::vector<VertexColourUV>& vertices, size_t from, size_t count) {
  Box box;
  for (size_t i = from; i < from + count && i < vertices.size(); ++i) {
    box.left = std::min(box.left, vertices[i].x);
    box.right = std::max(box.right, vertices[i].x);
    box.top = std::min(box.top, vertices[i].y);
    box.bottom = std::max(box.bottom, vertices[i].y);
  }
  return box;
}

TEST_F(ActionDrawTest, TextActionsDrawWhatTheTextDrawingDrawsAtTheirPlace) {
  g_RunGlobals.score = 42;
  g_RunGlobals.lives = 3;
  struct Case {
    const char* label;
    bool relative;
    std::function<void()> action;
    std::function<void()> direct;
  };
  // The text drawing takes a pointer to writable characters, so the literal is copied into a
  // string first.
  const auto text = [](const char* t, float x, float y) {
    std::string copy = t;
    GR_Text_Draw(x, y, copy.data(), -1, -1);
  };
  const Case cases[] = {
      {"draw_text relative", true,
       [&] {
         // Self's (100, 50) plus (10, 20) gives the (110, 70) of the direct drawing, and the #
         // becomes a line break.
         CallAs(m_self, "action_draw_text", {"a#b", 10, 20});
       },
       [&] { text("a\nb", 110, 70); }},
      {"draw_score", false,
       [&] {
         CallAs(m_self, "action_draw_score", {0, 0, "Score: "});
       },
       [&] { text("Score: 42", 0, 0); }},
      {"draw_life relative, a caption of two lines", true,
       [&] {
         // 100 + 5 and 50 + 6 give (105, 56). The number of lives follows the caption's second
         // line, so the caption is joined with the number before the text is laid out.
         CallAs(m_self, "action_draw_life", {5, 6, "Lives#left: "});
       },
       [&] { text("Lives\nleft: 3", 105, 56); }},
      {"draw_variable", false,
       [&] {
         CallAs(m_self, "action_draw_variable", {42, 10, 20});
       },
       [&] { text("42", 10, 20); }},
      {"draw_text_transformed relative", true,
       [&] {
         CallAs(m_self, "action_draw_text_transformed", {"ab", 10, 20, 2, 3, 90});
       },
       [&] {
         // The scales 2 and 3 and the angle 90 pass through unchanged; the relative flag moves the
         // place and nothing else.
         std::string copy = "ab";
         GR_Text_DrawTransformed(110, 70, copy.data(), -1, -1, 2, 3, 90);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The actions read the flag from this global. It is cleared before the direct drawing, whose
    // coordinates are already absolute, and so that it does not leak into the next case.
    g_ArgumentRelative = c.relative;
    c.action();
    const std::vector<VertexColourUV> drawn = Vertices();
    g_ArgumentRelative = false;
    c.direct();
    const std::vector<VertexColourUV> expected = Vertices();
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(SameVertices(drawn, expected)) << "drawn " << Describe(drawn) << "\nexpected " << Describe(expected);
  }
}

TEST_F(ActionDrawTest, TheFontActionSetsTheFontAndTheAlignment) {
  CallAs(m_self, "action_font", {1, 2});
  EXPECT_EQ(GR_Text_GetFont(), 1);
  EXPECT_EQ(GR_Text_GetHAlign(), 2);
  // Neither value exists: font 99 is not loaded and 7 is no alignment. Both fall back, the
  // alignment to 0, rather than keeping the 1 and 2 set before.
  CallAs(m_self, "action_font", {99, 7});
  EXPECT_EQ(GR_Text_GetFont(), -1) << "a missing font is the debug font";
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
}

TEST_F(ActionDrawTest, LifeImagesStandSideBySideOnePerLife) {
  g_RunGlobals.lives = 3;
  CallAs(m_self, "action_draw_life_images", {10, 10, m_sprite});
  const std::vector<VertexColourUV> drawn = Vertices();
  ASSERT_EQ(drawn.size(), 3 * kVerticesPerQuad) << Describe(drawn);
  for (size_t i = 0; i < 3; ++i) {
    const Box box = BoxOf(drawn, i * kVerticesPerQuad, kVerticesPerQuad);
    // The sprite is 16 wide, so the left edges are 10, 26 and 42.
    EXPECT_EQ(box.left, 10.0f + 16.0f * static_cast<float>(i)) << i;
    EXPECT_EQ(box.top, 10.0f) << i;
  }
  // Relative, the row starts at self's position plus the arguments.
  g_ArgumentRelative = true;
  CallAs(m_self, "action_draw_life_images", {10, 10, m_sprite});
  EXPECT_EQ(BoxOf(Vertices(), 0, kVerticesPerQuad).left, 110.0f);
  g_ArgumentRelative = false;

  // No lives or no sprite: nothing is drawn, and nothing is reported.
  for (const double lives : {0.0, -1.0}) {
    g_RunGlobals.lives = lives;
    CallAs(m_self, "action_draw_life_images", {10, 10, m_sprite});
  }
  g_RunGlobals.lives = 3;
  CallAs(m_self, "action_draw_life_images", {10, 10, 99});
  EXPECT_TRUE(Vertices().empty());
  EXPECT_EQ(LastError(), "");
}

TEST_F(ActionDrawTest, DrawSpriteTakesSelfsImageForANegativeFrameAndReportsAMissingSprite) {
  // The fraction is dropped, so 2.7 stands for frame 2, which is what the direct drawing below
  // passes.
  m_self->m_imageIndex = 2.7f;
  g_ArgumentRelative = true;
  CallAs(m_self, "action_draw_sprite", {m_sprite, 10, 20, -1});
  const std::vector<VertexColourUV> drawn = Vertices();
  g_ArgumentRelative = false;
  Sprite_Data(m_sprite)->Draw(2, 110, 70, 1, 1, 0, kWhite, 1);
  const std::vector<VertexColourUV> expected = Vertices();
  ASSERT_EQ(expected.size(), kVerticesPerQuad);
  EXPECT_TRUE(SameVertices(drawn, expected)) << "drawn " << Describe(drawn);

  CallAs(m_self, "action_draw_sprite", {99, 10, 20, 0});
  EXPECT_NE(LastError().find("Trying to draw a non-existing sprite."), std::string::npos) << LastError();
  Error_Reset();
  // No background has been made in this test, so index 0 is as missing as sprite 99. Both messages
  // come with nothing drawn, which the last check confirms for the two calls.
  CallAs(m_self, "action_draw_background", {0, 10, 20, 1});
  EXPECT_NE(LastError().find("Trying to draw a non-existing background."), std::string::npos) << LastError();
  EXPECT_TRUE(Vertices().empty());
}

// draw_sprite_ext has an entry for calls whose nine arguments are all reals: it draws what the
// body draws, and leaves every other call (another kind, a missing sprite) to the body.
TEST_F(ActionDrawTest, DrawSpriteExtDrawsAsItsBodyWhateverKindsItsArgumentsHave) {
  int id = -1;
  // The function table is shared by the tests of the process, so the graphic functions are
  // registered only if an earlier test has not already done so.
  if (!Code_Function_Find("draw_sprite_ext", &id)) InitGraphicFunctions();
  m_self->m_imageIndex = 2.7f;
  Sprite_Data(m_sprite)->Draw(2, 10, 20, 2, 1.5f, 30, 0x4080FF, 0.5f);
  const std::vector<VertexColourUV> expected = Vertices();
  ASSERT_EQ(expected.size(), kVerticesPerQuad);

  CallAs(m_self, "draw_sprite_ext", {m_sprite, -1, 10, 20, 2, 1.5, 30, 0x4080FF, 0.5});
  EXPECT_TRUE(SameVertices(Vertices(), expected));
  // Only the kind of x changes; its value is still 10. One argument that is not a real is enough
  // to leave the entry for reals, and the vertices must come out the same to the last byte.
  action_world::CValue whole;  // the same x as a 32-bit integer: the body's path
  whole.v.kind = VALUE_INT32;
  whole.v.i32 = 10;
  CallAs(m_self, "draw_sprite_ext", {m_sprite, -1, whole, 20, 2, 1.5, 30, 0x4080FF, 0.5});
  EXPECT_TRUE(SameVertices(Vertices(), expected));

  CallAs(m_self, "draw_sprite_ext", {99, 0, 10, 20, 1, 1, 0, 0xFFFFFF, 1});
  EXPECT_NE(LastError().find("Trying to draw non-existing sprite."), std::string::npos) << LastError();
  EXPECT_TRUE(Vertices().empty());
}

// Tiled, 100 x 100 tiles placed on self's position plus the arguments cover the whole room.
TEST_F(ActionDrawTest, ABackgroundDrawsOnceOrTiledOverTheRoom) {
  constexpr size_t kVerticesPerTile = 4;  // a fan
  const int32_t index = Background_AddEmpty();
  // At 100 x 100 with its corner on (110, 70), the single drawing ends at 210 on the right.
  Background_Data(index)->CreateColour(100, 100, 0x0000FF, true);
  g_ArgumentRelative = true;
  CallAs(m_self, "action_draw_background", {index, 10, 20, 0});
  const std::vector<VertexColourUV> once = Vertices();
  ASSERT_EQ(once.size(), kVerticesPerTile);
  const Box single = BoxOf(once, 0, kVerticesPerTile);
  EXPECT_EQ(single.left, 110.0f);
  EXPECT_EQ(single.top, 70.0f);
  EXPECT_EQ(single.right, 210.0f);

  CallAs(m_self, "action_draw_background", {index, 10, 20, 1});
  const std::vector<VertexColourUV> tiles = Vertices();
  ASSERT_FALSE(tiles.empty());
  const Box all = BoxOf(tiles, 0, tiles.size());
  // The tiles may reach past the room, so the edges are compared with <= and >= and not for
  // equality.
  EXPECT_LE(all.left, 0.0f);
  EXPECT_LE(all.top, 0.0f);
  EXPECT_GE(all.right, 640.0f);
  EXPECT_GE(all.bottom, 480.0f);
  for (size_t at = 0; at < tiles.size(); at += kVerticesPerTile) {
    const Box tile = BoxOf(tiles, at, kVerticesPerTile);
    // A left edge of 110 means that all tiles start at 10 plus a multiple of 100. fmod keeps the
    // sign of its argument, so -90 would give -90; adding 1000 first makes it 910, which gives 10.
    EXPECT_EQ(std::fmod(tile.left + 1000.0f, 100.0f), 10.0f) << tile.left;
    EXPECT_EQ(std::fmod(tile.top + 1000.0f, 100.0f), 70.0f) << tile.top;
  }
  g_ArgumentRelative = false;
  EXPECT_EQ(LastError(), "");
}

// In a 640 x 480 room the box is 220, 140 to 420, 340: ten lines 20 apart, each name at the
// left edge and each score ending at the right edge (every glyph of the unit font is 1 wide).
TEST_F(ActionDrawTest, HighscoreShowDrawsTheTableInTheBoxAboutTheRoomCentre) {
  // The scores run from five digits down to one, so the left edge moves from row to row while the
  // right edge must stay. They are already in falling order, matching their places.
  const int32_t scores[kHighscoreCount] = {90000, 8000, 700, 60, 5, 4, 3, 2, 1, 0};
  for (int place = 1; place <= kHighscoreCount; ++place) {
    const std::string name(1, static_cast<char>('a' + place - 1));
    Highscore_Set(place, name.c_str(), scores[place - 1]);
  }
  CallAs(m_self, "action_highscore_show", {});
  const std::vector<VertexColourUV> drawn = Vertices();
  // Walks through the quads in drawing order: one for the name's single letter, then one per
  // digit. For 90000 that is 5 quads, from 415 to 420.
  size_t at = 0;
  for (int place = 1; place <= kHighscoreCount; ++place) {
    SCOPED_TRACE(place);
    // Gives 140 for the first place and 320 for the tenth, whose line then ends at the box's
    // bottom of 340.
    const float y = 140.0f + 20.0f * static_cast<float>(place - 1);
    const Box name = BoxOf(drawn, at, kVerticesPerQuad);
    at += kVerticesPerQuad;
    const size_t digits = std::to_string(scores[place - 1]).size();
    const Box score = BoxOf(drawn, at, digits * kVerticesPerQuad);
    at += digits * kVerticesPerQuad;
    EXPECT_EQ(name.left, 220.0f);
    EXPECT_EQ(name.top, y);
    EXPECT_EQ(score.right, 420.0f);
    EXPECT_EQ(score.left, 420.0f - static_cast<float>(digits));
    EXPECT_EQ(score.top, y);
  }
  // All quads are accounted for, so nothing was drawn besides names and scores, such as a title or
  // an extra row.
  EXPECT_EQ(at, drawn.size());
}

TEST_F(ActionDrawTest, ParticleTypesAndTheSystemAreMadeOnDemand) {
  // Slots outside 0..15 make nothing.
  CallAs(m_self, "action_parttype_create", {16, 2, -1, 0.5, 1.5, 0.25});
  CallAs(m_self, "action_parttype_life", {-1, 5, 9});
  CallAs(m_self, "action_partemit_create", {16, 0, 0, 10, 0, 10});
  // A slot out of range is refused before the system is made, so such a call leaves no empty
  // system behind.
  EXPECT_EQ(ActionParticles_System(), -1);
  EXPECT_EQ(ParticleType_Count(), 0);

  CallAs(m_self, "action_parttype_create", {0, 2, -1, 0.5, 1.5, 0.25});
  const int32_t system = ActionParticles_System();
  ASSERT_TRUE(ParticleSystem_Exists(system));
  // The pointer is kept through the calls below, so they must change this type in place; replacing
  // it with a new one would leave the checks on old values.
  const CParticleType* const type = ParticleType_Get(ActionParticles_Type(0));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->shape, 2);
  EXPECT_EQ(type->sprite, -1);
  EXPECT_EQ(type->sizeMin, 0.5f);
  EXPECT_EQ(type->sizeMax, 1.5f);
  EXPECT_EQ(type->sizeIncr, 0.25f);

  // The last argument is friction, given as a positive 0.5 and stored as a speed change of the
  // opposite sign.
  CallAs(m_self, "action_parttype_speed", {0, 1, 2, 30, 60, 0.5});
  EXPECT_EQ(type->speedIncr, -0.5f) << "friction slows";
  EXPECT_EQ(type->dirMax, 60.0f);
  // A step type from a slot not made yet is -1, as the slot stands.
  CallAs(m_self, "action_parttype_secondary", {0, 3, 2, 0, 1});
  EXPECT_EQ(type->stepType, -1);
  EXPECT_EQ(type->stepNumber, 2);
  // Slot 0 was given as its own death type, and as that slot is made, its real type index is
  // stored. Naming slot 3 above did not create a type for it.
  EXPECT_EQ(type->deathType, ActionParticles_Type(0));
  EXPECT_EQ(ActionParticles_Type(3), -1);
}

TEST_F(ActionDrawTest, EmittersMustBeMadeBeforeTheyBurst) {
  CallAs(m_self, "action_parttype_create", {0, 0, -1, 1, 1, 0});
  const int32_t system = ActionParticles_System();
  ASSERT_TRUE(ParticleSystem_Exists(system));
  // Making a type has already made the system, so what this call lacks is the emitter alone.
  CallAs(m_self, "action_partemit_burst", {0, 0, 5});
  EXPECT_NE(LastError().find("The particle emitter must first be created."), std::string::npos) << LastError();
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);

  Error_Reset();
  CallAs(m_self, "action_partemit_create", {0, 0, 0, 10, 0, 10});
  CallAs(m_self, "action_partemit_burst", {0, 0, 5});
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 5);
  // A slot out of range is passed over silently, whereas a slot in range without an emitter
  // reports an error.
  for (const int slot : {16, -1}) {
    CallAs(m_self, "action_partemit_burst", {slot, 0, 5});
    CallAs(m_self, "action_partemit_stream", {slot, 0, 5});
  }
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 5);
  EXPECT_EQ(LastError(), "");

  // A destroyed emitter is made again by the next create of its slot.
  CallAs(m_self, "action_partemit_destroy", {0});
  CallAs(m_self, "action_partemit_create", {0, 0, 0, 10, 0, 10});
  CallAs(m_self, "action_partemit_burst", {0, 0, 5});
  // The 5 particles from the first burst live on after their emitter is destroyed, so the new
  // burst brings the count to 5 + 5 = 10.
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 10);
  CallAs(m_self, "action_partsyst_clear", {});
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);

  // A new system forgets the slots: the emitter must be made again.
  CallAs(m_self, "action_partsyst_create", {7});
  // The new system has the same index as the old one, so the index alone cannot tell that the
  // system was replaced; the emptied slots below can.
  ASSERT_EQ(ActionParticles_System(), system);
  EXPECT_EQ(ParticleSystem_Get(system)->depth, 7.0f);
  EXPECT_EQ(ActionParticles_Type(0), -1);
  EXPECT_EQ(ActionParticles_Emitter(0), -1);
  CallAs(m_self, "action_partemit_burst", {0, 0, 5});
  EXPECT_NE(LastError().find("The particle emitter must first be created."), std::string::npos) << LastError();

  // A system destroyed behind the actions' back is made again.
  ParticleSystem_Destroy(system);
  // Setting a type's life needs the system, and this call finds the remembered one gone and makes
  // another instead of using a stale index.
  CallAs(m_self, "action_parttype_life", {1, 5, 9});
  const int32_t remade = ActionParticles_System();
  EXPECT_TRUE(ParticleSystem_Exists(remade));
  CallAs(m_self, "action_partsyst_destroy", {});
  EXPECT_EQ(ActionParticles_System(), -1);
  EXPECT_FALSE(ParticleSystem_Exists(remade));
}

// A ring is one particle at the effect's place: above or below, relative or not.
TEST_F(ActionDrawTest, EffectsGoAboveOrBelowAtTheirPlace) {
  // The last argument chooses the system: 1 draws above, 0 below. The first ring is absolute at
  // (10, 20), the second relative at (110, 70), so a mix-up of systems would show in the places as
  // well.
  CallAs(m_self, "action_effect", {int(Effect_Ring), 10, 20, 1, 0xFF, 1});
  g_ArgumentRelative = true;
  CallAs(m_self, "action_effect", {int(Effect_Ring), 10, 20, 1, 0xFF, 0});
  g_ArgumentRelative = false;
  const CParticleSystem* const above = ParticleSystem_Get(Effect_AboveSystem());
  const CParticleSystem* const below = ParticleSystem_Get(Effect_BelowSystem());
  ASSERT_NE(above, nullptr);
  ASSERT_NE(below, nullptr);
  // The counts are asserted, not just expected, because the lines below read the first particle of
  // each system.
  ASSERT_EQ(above->count, 1);
  ASSERT_EQ(below->count, 1);
  EXPECT_EQ(above->particles[0].x, 10.0f);
  EXPECT_EQ(above->particles[0].y, 20.0f);
  EXPECT_EQ(below->particles[0].x, 110.0f);
  EXPECT_EQ(below->particles[0].y, 70.0f);
}

// Straight ahead (the potential field's turn is limited by the direction self already has).
TEST_F(ActionDrawTest, PlannedStepsGoTowardsTheirGoal) {
  g_ArgumentRelative = true;
  // The goal is relative, at (110, 50), and the step is 4 long, so x goes from 100 to 104.
  CallAs(m_self, "action_linear_step", {10, 0, 4, 0});
  EXPECT_EQ(m_self->m_x, 104.0f);
  EXPECT_EQ(m_self->m_y, 50.0f);
  // Relative to the new place, the goal is (124, 50), and a step of 5 leads from 104 to 109.
  CallAs(m_self, "action_potential_step", {20, 0, 5, 0});
  EXPECT_EQ(m_self->m_x, 109.0f);
  EXPECT_EQ(m_self->m_y, 50.0f);
  g_ArgumentRelative = false;
  // Without the flag the goal is the point (100, 50) itself, now behind self, so the step of 4
  // goes back from 109 to 105.
  CallAs(m_self, "action_linear_step", {100, 50, 4, 1});
  EXPECT_EQ(m_self->m_x, 105.0f);
}

}  // namespace
