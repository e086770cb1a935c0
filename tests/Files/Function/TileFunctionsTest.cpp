// The tile built-ins on the current room: ids, edges that are outside, layers by exact depth,
// the nearest centre, and arrays left unset for a room without tiles.
#include "Files/Function/Function_Graphics_Tile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Array.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;

// Gives the tile built-ins a room of their own by pointing the global g_RunRoom at m_room, and one
// empty background for tiles to name. The bodies are called directly, without the function table.
class TileFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Background_Clear();
    m_background = Background_AddEmpty();
    m_previousRoom = g_RunRoom;
    g_RunRoom = &m_room;
    // Clears the last error text, so a message found later was reported by this test.
    Error_SetLastText(nullptr);
  }
  void TearDown() override {
    // m_room dies with the fixture, so the global must stop pointing at it here.
    g_RunRoom = m_previousRoom;
    Background_FreeAll();
  }

  ScriptValue Call(BuiltinFunctionBody body, std::vector<ScriptValue> args) {
    // Preset to real 0, not undefined: a body that leaves its result alone is seen as a real 0,
    // which the test of a room without tiles relies on.
    ScriptValue result = Real(0);
    body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
  double Value(BuiltinFunctionBody body, std::vector<ScriptValue> args) { return Call(body, std::move(args)).real; }
  // A 10 x 10 tile at (x, y) and depth.
  double Add(float x, float y, float depth) {
    // The argument order is background, left and top in the background, width and height,
    // position, then depth.
    return Value(F_TileAdd, {Real(m_background), Real(0), Real(0), Real(10), Real(10), Real(x), Real(y), Real(depth)});
  }

  CRoom m_room;
  CRoom* m_previousRoom = nullptr;
  int32_t m_background = -1;
};

TEST_F(TileFunctionsTest, IdsFollowOneAnotherAndEdgesAreOutside) {
  const double first = Add(0, 0, 10);
  const double second = Add(100, 0, 10);
  EXPECT_EQ(second, first + 1);
  // The lookup takes the depth first, then the point. A tile at 0 of size 10 covers 0 up to but
  // not including 10, so 9.99 hits and 10 misses on either axis.
  EXPECT_EQ(Value(F_TileLayerFind, {Real(10), Real(9.99), Real(5)}), first);
  EXPECT_EQ(Value(F_TileLayerFind, {Real(10), Real(10), Real(5)}), -1) << "the right edge";
  EXPECT_EQ(Value(F_TileLayerFind, {Real(10), Real(5), Real(10)}), -1) << "the bottom edge";
  // Positions count from 0, so the count itself is the first position past the end and gives -1 in
  // place of an id.
  EXPECT_EQ(Value(F_TileGetId, {Real(Value(F_TileGetCount, {}))}), -1);
  EXPECT_EQ(Value(F_TileAdd, {Real(99), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0), Real(0)}), -1);
  EXPECT_NE(std::string(Error_LastText()).find("Background does not exist."), std::string::npos);
}

TEST_F(TileFunctionsTest, TheNearerCentreWins) {
  // The tiles cover 0..9 and 6..15, with centres at 5 and 11. At x = 7 the distances are 2 and 4,
  // so left wins; at x = 9 they are 4 and 2, so right wins. The order of adding does not decide
  // it.
  const double left = Add(0, 0, 5);
  const double right = Add(6, 0, 5);  // overlaps left on columns 6..9
  EXPECT_EQ(Value(F_TileLayerFind, {Real(5), Real(7), Real(5)}), left) << "centre 5 is nearer than 11";
  EXPECT_EQ(Value(F_TileLayerFind, {Real(5), Real(9), Real(5)}), right) << "centre 11 is nearer than 5";
}

TEST_F(TileFunctionsTest, LayersAreExactDepths) {
  const double a = Add(0, 0, 10);
  // The half step matters: if depths were cut to whole numbers, both tiles would share layer 10
  // and hiding it would hide b too.
  const double b = Add(0, 0, 10.5);
  Call(F_TileLayerHide, {Real(10)});
  EXPECT_EQ(Value(F_TileGetVisible, {Real(a)}), 0);
  EXPECT_EQ(Value(F_TileGetVisible, {Real(b)}), 1);
  Call(F_TileLayerShift, {Real(10.5), Real(3), Real(4)});
  EXPECT_EQ(Value(F_TileGetX, {Real(b)}), 3);
  EXPECT_EQ(Value(F_TileGetY, {Real(b)}), 4);
  ScriptValue ids = Call(F_TileGetIdsAtDepth, {Real(10.5)});
  ASSERT_EQ(ids.kind, VALUE_ARRAY);
  ScriptValue cell = Real(0);
  Variable_ReadIndexed(&cell, &ids, 0);
  EXPECT_EQ(cell.real, b);
  // The array belongs to this test and is freed by hand, after its first cell has been copied out.
  ScriptValue_FreeToUndefined(&ids);
  Call(F_TileDelete, {Real(a)});
  EXPECT_EQ(Value(F_TileExists, {Real(a)}), 0);
  // Called for the error it reports; the value is ignored.
  Value(F_TileGetX, {Real(a)});
  EXPECT_NE(std::string(Error_LastText()).find("Tile does not exist."), std::string::npos);
}

TEST_F(TileFunctionsTest, WithoutTilesTheIdArraysStayUnset) {
  // With no tiles the built-in returns before it checks its argument count, so neither count given
  // here is reported.
  for (const int argc : {0, 2}) {
    Error_SetLastText(nullptr);
    std::vector<ScriptValue> args(static_cast<size_t>(argc), Real(1));
    const ScriptValue result = Call(F_TileGetIds, args);
    EXPECT_EQ(result.kind, VALUE_REAL) << argc;
    EXPECT_EQ(result.real, 0) << argc;
    EXPECT_STREQ(Error_LastText(), "") << "nothing reported, even with arguments";
  }
  // One tile is enough for the count check to be reached. The single argument is now reported, and
  // the result stays the preset real instead of becoming an array.
  Add(0, 0, 0);
  const ScriptValue result = Call(F_TileGetIds, {Real(1)});
  EXPECT_NE(std::string(Error_LastText()).find("Incorrect argument count"), std::string::npos);
  EXPECT_EQ(result.kind, VALUE_REAL);
}

}  // namespace
