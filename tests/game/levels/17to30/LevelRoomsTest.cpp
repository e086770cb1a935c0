// Levels 17 to 30 (rooms 21 to 34) as the real game builds them: each room entered by the
// room-change request and read after its first frame. Heights are read back to the values the
// creation codes set (a filler stands 2 above its code's value, a regeneration field 2 below).
// Checked: the instance list (ids, units, the places the levels fix), the board's heights by kind,
// rails, power groups and raised bollards, the hint texts byte for byte, the squares to bloom and
// the star thresholds, the monsters' first states and the power groups' first states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "tools/RunSupport/GameRun.h"

namespace {

// The objects a level room places, by name.
struct ObjectName {
  // The object's index in the game, compared with an instance's object_index.
  int index;
  // The spelling used in the level table's places and in the expected reports, so a change here
  // must be made there too.
  const char* name;
};
// The order matters: IsBoardTile looks at the first kBoardObjects entries, so the tiles must stay
// together at the front, ahead of obj_mapPlayer.
const ObjectName kObjects[] = {
    {res::obj_mapSquare, "obj_mapSquare"},
    {res::obj_trackSquare, "obj_trackSquare"},
    {res::obj_exitSquare, "obj_exitSquare"},
    {res::obj_triggerSquare, "obj_triggerSquare"},
    {res::obj_elevatorSquare, "obj_elevatorSquare"},
    {res::obj_regenTile, "obj_regenTile"},
    {res::obj_bollardTile, "obj_bollardTile"},
    {res::obj_trackBollard, "obj_trackBollard"},
    {res::obj_mapFiller, "obj_mapFiller"},
    {res::obj_bonusFiller, "obj_bonusFiller"},
    {res::obj_angryStump, "obj_angryStump"},
    {res::obj_mapPlayer, "obj_mapPlayer"},
    {res::obj_isoOrigin, "obj_isoOrigin"},
    {res::obj_textWriter, "obj_textWriter"},
    {res::obj_mapAlien, "obj_mapAlien"},
    {res::obj_mapMuncher, "obj_mapMuncher"},
    {res::obj_mapBat, "obj_mapBat"},
    {res::obj_mapMarcher, "obj_mapMarcher"},
    {res::obj_mapJumper, "obj_mapJumper"},
    {res::obj_mapBlockHead, "obj_mapBlockHead"},
    {res::obj_mapCat, "obj_mapCat"},
};
// Adding a tile kind means inserting it among these entries and raising this count; otherwise the
// last tile kind, obj_angryStump, drops out of the board.
constexpr int kBoardObjects = 11;  // the first eleven: the board's tiles

// An object outside the table comes back as "object" and its index, so an unexpected kind shows up
// readably in a failed comparison.
std::string NameOf(int object) {
  for (const ObjectName& o : kObjects) {
    if (o.index == object) return o.name;
  }
  return "object " + std::to_string(object);
}
// Searches the leading part of kObjects only, so the players, writers, origin and monsters listed
// after it give false.
bool IsBoardTile(int object) {
  return std::any_of(kObjects, kObjects + kBoardObjects, [&](const ObjectName& o) { return o.index == object; });
}
// The three kinds that Room Start leaves 2 above the height their code set; Read takes that 2
// back. The stump belongs here too: in room 22 it stands at -8 with -10 set.
bool IsFiller(int object) {
  return object == res::obj_mapFiller || object == res::obj_bonusFiller || object == res::obj_angryStump;
}

// Prints whole numbers without a decimal point, so 2385.0 becomes "2385" and compares equal to
// std::to_string of an int.
std::string Num(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// What a level fixes of its room.
struct Level {
  // The room's index, used both to ask for the room and to recognise that it has been entered.
  int room;
  // Ids run through the list without gaps, so the instance at list position p has id firstId + p.
  // The levels follow each other the same way: 103136 + 239 = 103375, the next level's firstId.
  int firstId, instances;
  // The creation codes of the instances are numbered roomUnit + 1 to roomUnit + units. For the
  // first level that is 1609 to 1786, and the next level's roomUnit is 1787.
  int roomUnit, units;
  // How many list entries are of the kinds IsBoardTile accepts, with or without a creation code.
  int boardTiles;
  bool rowFirst;  // cells named (row, column) from (x0, y0); else (column, row) with the offset
  // The room position of cell (0,0); cells are 16 units apart in both directions.
  int x0, y0;
  // Compared with the game's globals after Room Start, not with anything counted from the list.
  int squaresToBloom, threeStars, twoStars;
  std::vector<std::string> places;  // "<list position> <object> <code id or ->"
  std::vector<std::string> texts;   // every writer's text, in list order
};

// clang-format off
const std::vector<Level> kLevels = {
    {res::chomper_man, 103136, 239, 1608, 178, 227, false, 8, 0, 170, 2385, 1590,
     {"0 obj_mapPlayer -", "1 obj_isoOrigin -", "2 obj_textWriter 1609", "3 obj_textWriter 1610",
      "4 obj_textWriter 1611", "5 obj_textWriter 1612", "6 obj_textWriter -"},
     {"A Yuck Puddle lets Chompers recharge,", "Soon after defeat", "they'll be back", "at large...", ""}},
    {res::chomper_man2, 103375, 328, 1787, 270, 313, false, 8, 0, 245, 2880, 1920,
     {"0 obj_mapPlayer -", "1 obj_isoOrigin -", "2 obj_textWriter 1788", "6 obj_textWriter -",
      "14 obj_elevatorSquare -", "140 obj_angryStump 1884", "146 obj_elevatorSquare -", "137 obj_mapBat -",
      "327 obj_exitSquare 2057"},
     {"Looks like trouble down below,", "Grab a slug", "before", "you go...", ""}},
    {res::rock_circle, 103703, 283, 2058, 273, 269, false, 8, 0, 195, 3600, 2400,
     {"0 obj_mapPlayer -", "1 obj_isoOrigin -", "189 obj_exitSquare 2246", "271 obj_mapBlockHead -",
      "277 obj_textWriter 2328", "280 obj_textWriter 2331", "282 obj_mapAlien -"},
     {"Run for your life.", "Don't let the Rooks", "Get fruit in a snap.", "catch you in a trap."}},
    {res::chomper_valley, 103986, 332, 2332, 232, 314, false, 8, 0, 254, 3780, 2520,
     {"0 obj_mapPlayer -", "1 obj_isoOrigin -", "2 obj_textWriter 2333", "5 obj_textWriter 2336",
      "267 obj_textWriter -", "331 obj_textWriter -", "268 obj_mapAlien -"},
     {"Chompers want to chomp your rump,", "Thankfully,", "they cannot", "jump...", "", "", "", ""}},
    {res::towers, 104318, 198, 2565, 91, 189, false, 0, 0, 127, 1980, 1320,
     {"2 obj_mapSquare 2566", "3 obj_mapPlayer -", "5 obj_isoOrigin -", "17 obj_elevatorSquare -",
      "28 obj_elevatorSquare 2586", "65 obj_triggerSquare 2621", "81 obj_triggerSquare -",
      "196 obj_textWriter 2655", "197 obj_textWriter 2656"},
     {"Be on time. Don't be late.", "Elevators do not wait."}},
    {res::Level_1_1, 104516, 328, 2657, 52, 315, false, 0, 0, 253, 1800, 1200,
     {"201 obj_textWriter 2663", "226 obj_isoOrigin -", "232 obj_mapPlayer -", "269 obj_elevatorSquare 2689",
      "276 obj_exitSquare -", "327 obj_textWriter 2709", "254 obj_mapJumper -"},
     {"No time to rhyme.  Just run.", "You'll be fine."}},
    {res::rock_grid, 104844, 323, 2710, 215, 307, false, 8, 0, 214, 2700, 1800,
     {"0 obj_isoOrigin -", "1 obj_mapPlayer -", "242 obj_trackBollard 2859", "243 obj_triggerSquare -",
      "244 obj_triggerSquare -", "245 obj_mapCat -", "258 obj_textWriter 2868", "260 obj_textWriter 2870",
      "261 obj_exitSquare -"},
     {"Switches split the path in two,", "but Rooks won't stop", "looking for you."}},
    {res::batastophy, 105167, 257, 2926, 180, 240, false, 8, 0, 219, 800, 600,
     {"0 obj_isoOrigin -", "1 obj_mapPlayer -", "78 obj_exitSquare 2981", "192 obj_textWriter 3073",
      "196 obj_textWriter 3077", "231 obj_bonusFiller -", "244 obj_mapFiller 3106"},
     {"no slugs are found.", "But there are others,", "so look for", "In this garden,", "high ground."}},
    {res::SeeSaw, 105424, 369, 3107, 257, 348, false, 0, 8, 267, 2430, 1620,
     {"0 obj_isoOrigin -", "1 obj_mapPlayer -", "4 obj_triggerSquare 3110", "150 obj_exitSquare 3213",
      "232 obj_triggerSquare 3274", "274 obj_mapCat -", "359 obj_textWriter 3359", "364 obj_bollardTile 3364"},
     {"Divide and conquer whenever you can.", "Another garden and monsters to ban."}},
    {res::plateau, 105793, 213, 3365, 202, 200, false, 8, 0, 171, 1800, 1200,
     {"0 obj_mapPlayer -", "1 obj_isoOrigin -", "3 obj_exitSquare 3367", "49 obj_mapJumper -",
      "97 obj_elevatorSquare -", "99 obj_elevatorSquare -", "127 obj_mapAlien -", "128 obj_mapMuncher -",
      "129 obj_mapMuncher -", "130 obj_mapJumper -", "176 obj_mapJumper -", "177 obj_mapAlien -",
      "196 obj_regenTile 3551", "209 obj_textWriter 3564", "212 obj_textWriter 3567"},
     {"keep your eyes open", "All the way down", "and all the way back", "in case of attack."}},
    {res::terrace, 106006, 267, 3568, 259, 255, false, 0, 0, 172, 2970, 1980,
     {"0 obj_isoOrigin -", "1 obj_mapPlayer -", "2 obj_exitSquare 3569", "3 obj_mapSquare 3570",
      "259 obj_mapSquare 3822", "260 obj_mapSquare 3823", "262 obj_textWriter 3824", "266 obj_textWriter 3827"},
     {"Be careful with this one.", "Saving gardens is fun in the sun.", "There's less room", "to run."}},
    {res::Honeycomb, 106273, 313, 3828, 298, 294, true, 112, 112, 201, 4230, 2820,
     {"0 obj_isoOrigin -", "1 obj_mapPlayer -", "2 obj_exitSquare 3829", "228 obj_mapBlockHead -",
      "265 obj_textWriter 4085", "266 obj_textWriter 4086", "267 obj_textWriter 4087", "268 obj_textWriter 4088",
      "312 obj_mapAlien -"},
     {"Keep yourself clear", "from wherever", "Rooks are ugly. Don't look inside.", "they slide."}},
    {res::grid, 106586, 372, 4127, 285, 352, true, 152, 176, 270, 2160, 1440,
     {"0 obj_isoOrigin -", "1 obj_mapPlayer -", "96 obj_exitSquare 4170", "305 obj_mapCat -",
      "346 obj_textWriter 4399", "350 obj_textWriter 4403", "371 obj_mapBlockHead -"},
     {"In this garden,", "Not much to tell.", "You get one cat.", "So use", "it well."}},
    {res::panicRoom, 106958, 307, 4413, 275, 283, true, 272, 168, 229, 2250, 1500,
     {"0 obj_mapPlayer -", "1 obj_isoOrigin -", "5 obj_exitSquare 4416", "58 obj_textWriter 4460",
      "61 obj_textWriter 4463", "86 obj_elevatorSquare 4488", "96 obj_mapSquare 4498", "236 obj_mapSquare 4636",
      "237 obj_bollardTile 4637", "238 obj_bollardTile 4638", "239 obj_triggerSquare 4639", "303 obj_mapMarcher -",
      "306 obj_mapBlockHead -"},
     {"Everyone is here.", "This should be fun.", "I wonder how long", "it takes to get done."}},
};
// clang-format on

// One instance of a room's list as the game holds it after the first step.
struct Placed {
  // Place in the room's list, counted from 0; added to the level's firstId it gives the instance's
  // id.
  int position;
  int object;
  // The starting position (xstart, ystart), from which the cell is worked out.
  int x, y;
  int code;          // creation code id, -1 none
  double elevation;  // as its code set it (Room Start's change taken back)
  // Like elevation, these are filled in for board tiles only, so the object kind has to be tested
  // before they are read.
  double needRail, powerGroup, defaultUp;
  // The cell in the level's own naming, as CellOf writes it; Tile matches on this exact text.
  std::string cell;
  // Set for text writers and left empty for everything else, so a blank here does not by itself
  // mean a writer without words.
  std::string text;
};

// What a room's list holds after its first frame.
struct Survey {
  // In list order. A missing instance leaves no entry, so an index into this vector equals the
  // list position only while nothing is missing.
  std::vector<Placed> list;
};

// Names a cell the way the level's tables do. With x0 8 and y0 0, position (232, 320) is
// "(14,20)", column first. In a rowFirst level with both offsets 112, position (144, 128) is
// "(1,2)", row first.
std::string CellOf(const Level& level, int x, int y) {
  // Dividing by 16.0 keeps the fraction, so a tile off the grid gets a name such as "(1.5,2)" and
  // is not folded into a neighbouring cell.
  if (level.rowFirst) return "(" + Num((y - level.y0) / 16.0) + "," + Num((x - level.x0) / 16.0) + ")";
  return "(" + Num((x - level.x0) / 16.0) + "," + Num((y - level.y0) / 16.0) + ")";
}

// Finds the live instance of the first board tile in the list on the named cell. The name must be
// spelled as CellOf prints it, with no space after the comma. No match gives nullptr, and the
// callers read slots from the result directly, so they name cells the level is known to have.
CInstance* Tile(const Survey& s, const Level& level, const std::string& cell) {
  for (const Placed& p : s.list) {
    if (IsBoardTile(p.object) && p.cell == cell) return GameRun_Find(level.firstId + p.position);
  }
  return nullptr;
}

// Kind-and-height counts: "<object> <height>:<count> ..." for the objects asked, one line each.
std::string Heights(const Survey& s, std::initializer_list<int> objects, bool withCodeOnly = false) {
  // Lines come in the order the objects are asked for, and heights ascend within a line. A kind
  // the level does not have still prints its name with nothing after it, which pins its absence as
  // well.
  std::string text;
  for (const int object : objects) {
    std::map<double, int> counts;
    for (const Placed& p : s.list) {
      // Counts the height as the creation code set it, since Read has already undone the 2 units
      // Room Start adds or takes.
      if (p.object == object && (!withCodeOnly || p.code >= 0)) ++counts[p.elevation];
    }
    text += NameOf(object);
    for (const auto& [height, count] : counts) text += " " + Num(height) + ":" + std::to_string(count);
    text += "\n";
  }
  return text;
}

// Tiles without a creation code, by object.
std::string WithoutCode(const Survey& s) {
  // Keyed by name, so the kinds print alphabetically. A level where each tile has a code gives an
  // empty string, which appears as a blank line in the height report.
  std::map<std::string, int> counts;
  for (const Placed& p : s.list) {
    if (IsBoardTile(p.object) && p.code < 0) ++counts[NameOf(p.object)];
  }
  std::string text;
  for (const auto& [name, count] : counts) text += name + " " + std::to_string(count) + " ";
  return text;
}

// The power-group members: object, cell, group, powered, always powered, and a bollard's raised
// state or an elevator's range.
std::set<std::string> PowerMembers(const Survey& s, const Level& level) {
  // The set sorts by text, not by number or list position: "(24,20)" comes before "(9,20)" because
  // '2' sorts before '9'. The expected lines follow that order.
  std::set<std::string> members;
  for (const Placed& p : s.list) {
    const bool bollard = p.object == res::obj_bollardTile || p.object == res::obj_trackBollard;
    const bool elevator = p.object == res::obj_elevatorSquare;
    // Keeps bollards of both kinds, elevators and trigger squares; the other tiles are left out
    // even if a group is set on them.
    if (!bollard && !elevator && p.object != res::obj_triggerSquare) continue;
    // Read from the live instance, because Placed does not carry the powered state, the walkable
    // state or the elevator range.
    CInstance* const tile = GameRun_Find(level.firstId + p.position);
    std::string text = NameOf(p.object) + " " + p.cell + " g" + Num(GameRun_SlotReal(tile, kSlot_PowerGroup)) + " on" +
                       Num(GameRun_SlotReal(tile, kSlot_Energized)) + " always" +
                       Num(GameRun_SlotReal(tile, kSlot_AlwaysEnergized));
    // A bollard blocks the way when up, so its state is read from Walkable: above 0.5 is lowered,
    // otherwise raised.
    if (bollard) text += GameRun_SlotReal(tile, kSlot_Walkable) > 0.5 ? " lowered" : " raised";
    if (elevator) {
      text += " " + Num(GameRun_SlotReal(tile, kSlot_minElevation)) + ".." +
              Num(GameRun_SlotReal(tile, kSlot_maxElevation));
    }
    members.insert(text);
  }
  return members;
}

// The monsters' first states: chompers on a field regenerating for SpawnTime steps, the others
// idle; rock trolls stunned.
std::string MonsterStates() {
  // Looks at the live monsters of the current room through their object kinds, not at the surveyed
  // list, so it must run while the game is still in that room, as it does inside a check.
  std::string text;
  int regenerating = 0, idle = 0, other = 0;
  for (CInstance* alien : GameRun_Instances(res::obj_mapAlien)) {
    CInstance* const tile = GameRun_Find(static_cast<int>(GameRun_SlotReal(alien, kSlot_currentTile)));
    // A currentTile that leads to no instance counts as not on a field, so such a chomper is
    // expected to be idle.
    const bool onField = tile && GameRun_BuiltinReal(tile, "object_index") == res::obj_regenTile;
    const double state = GameRun_SlotReal(alien, kSlot_currentState);
    // All three must hold: a chomper on a field that regenerates with a SpawnTime other than 300
    // lands in "other".
    if (onField && state == GameRun_GlobalReal(kGlobal_stateRegenerating) &&
        GameRun_SlotReal(alien, kSlot_SpawnTime) == 300) {
      ++regenerating;
    } else if (!onField && state == GameRun_GlobalReal(kGlobal_stateIdle)) {
      ++idle;
    } else {
      // Catches mixed cases too, such as an idle chomper on a field or a regenerating one off it.
      // The expected report has 0 here for each level.
      ++other;
    }
  }
  // Trolls are sorted by one test, stunned or not; the second count is printed as "other".
  int stunned = 0, awake = 0;
  for (CInstance* troll : GameRun_Instances(res::obj_mapBlockHead)) {
    (GameRun_SlotReal(troll, kSlot_currentState) == GameRun_GlobalReal(kGlobal_stateStunned) ? stunned : awake)++;
  }
  return "chompers regenerating " + std::to_string(regenerating) + " idle " + std::to_string(idle) + " other " +
         std::to_string(other) + "; trolls stunned " + std::to_string(stunned) + " other " + std::to_string(awake);
}

// Takes the survey of the room the game is in now. It walks the ids from firstId, one per list
// position, and copies what the checks need, so it gives sensible results only once that level's
// room has been entered.
Survey Read(const Level& level) {
  Survey s;
  for (int position = 0; position < level.instances; ++position) {
    CInstance* const instance = GameRun_Find(level.firstId + position);
    // A missing instance is skipped, not fatal; the list then comes out shorter than
    // level.instances, which the first test reports.
    if (!instance) continue;
    Placed p;
    p.position = position;
    // The kind the instance has now, so one that changed its object since it was placed would be
    // listed under the new kind.
    p.object = static_cast<int>(GameRun_BuiltinReal(instance, "object_index"));
    // The start position is used because x and y may change as an instance moves, while the cell
    // must tell where the room placed it.
    p.x = static_cast<int>(GameRun_BuiltinReal(instance, "xstart"));
    p.y = static_cast<int>(GameRun_BuiltinReal(instance, "ystart"));
    const CCode* const code = instance->m_creationCode;
    // -1 stands for no creation code; the checks below test for it with code < 0.
    p.code = code ? code->m_codeIndex : -1;
    p.cell = CellOf(level, p.x, p.y);
    if (IsBoardTile(p.object)) {
      p.elevation = GameRun_SlotReal(instance, kSlot_elevation);
      // Takes back Room Start's change so that heights compare with the codes: a filler now at -8
      // was set to -10, and a regeneration field now at -12 was also set to -10.
      if (IsFiller(p.object)) p.elevation -= 2;
      if (p.object == res::obj_regenTile) p.elevation += 2;
      p.needRail = GameRun_SlotReal(instance, kSlot_needRail);
      p.powerGroup = GameRun_SlotReal(instance, kSlot_PowerGroup);
      p.defaultUp = GameRun_SlotReal(instance, kSlot_DefaultUp);
    }
    if (p.object == res::obj_textWriter) p.text = GameRun_SlotText(instance, kSlot_text);
    s.list.push_back(p);
  }
  return s;
}

// Enters each level in turn and hands each survey, read after the room's first frame, to check,
// which runs in the child and returns its findings.
std::string SurveyLevels(const std::function<std::string(const Level&, const Survey&)>& check) {
  // One game run serves all the levels. The check returns text because it runs in the child, and
  // the calling test compares the whole report afterwards.
  return GameRun_InChild([&] {
    std::string out;
    // The index of the level being waited for, and at the end the number of levels checked.
    size_t next = 0;
    GameRun_Play({}, [&](int frame) {
      // The first frame belongs to the room the game starts in, so it is used only to ask for the
      // first level.
      if (frame == 1) {
        GameRun_GoToRoom(kLevels[next].room);
        return true;
      }
      // The requested room may not be there yet, so the run waits for it. Once the frame number
      // reaches 200 the wait ends the run instead of going on forever; this code does not restart
      // that number for each level.
      if (GameRun_Room() != kLevels[next].room) return frame < 200;
      // Runs on the first callback that finds the game in the level, before the next room change
      // is asked for, so the check may read live instances and globals as well as the survey.
      out += check(kLevels[next], Read(kLevels[next]));
      // Raised only after a check has run, so a complete run ends with next equal to the size of
      // kLevels.
      if (++next == kLevels.size()) return false;
      GameRun_GoToRoom(kLevels[next].room);
      return true;
    });
    // The closing count keeps an early stop from passing as a clean report: a run that never
    // reached the last level would end in a number below 14.
    return out + "levels " + std::to_string(next);
  });
}

// Levels appear in the reports by room number, 21 to 34, not by their position in kLevels.
std::string LevelName(const Level& level) { return std::to_string(level.room); }

// ---- The lists: ids, units and the places the levels fix ----

TEST(LevelRooms, ListsHoldTheirIdsUnitsAndFixedPlaces) {
  const std::string report = SurveyLevels([](const Level& level, const Survey& s) {
    std::string problems;
    // Collects problems instead of stopping at the first, so one run shows all that differs in a
    // level.
    auto fail = [&](const std::string& what) { problems += "room " + LevelName(level) + ": " + what + "\n"; };
    if (static_cast<int>(s.list.size()) != level.instances) fail("instances " + std::to_string(s.list.size()));
    // The id just past the list, for example 103136 + 239 = 103375 in the first level. It may be
    // free or belong to a berry; another kind there means the list is longer than the table says.
    if (GameRun_Find(level.firstId + level.instances)) {
      const int after =
          static_cast<int>(GameRun_BuiltinReal(GameRun_Find(level.firstId + level.instances), "object_index"));
      // Fruit the fruit fillers make take the ids after the list; nothing placed does.
      if (after != res::obj_mapBerry) fail("an instance after the list: " + NameOf(after));
    }
    // The starting values lie outside the real codes, so a level where no code was found fails the
    // range test below with them.
    int units = 0, board = 0, lowest = 1 << 30, highest = -1, lastCode = -1;
    for (const Placed& p : s.list) {
      board += IsBoardTile(p.object);
      if (p.code < 0) continue;
      ++units;
      lowest = std::min(lowest, p.code);
      highest = std::max(highest, p.code);
      // Codes are numbered in list order, so they must not fall from one coded instance to the
      // next; instances without a code are skipped and do not break the run.
      if (p.code < lastCode) fail("code " + std::to_string(p.code) + " after " + std::to_string(lastCode));
      lastCode = p.code;
    }
    if (units != level.units) fail("units " + std::to_string(units));
    // The lowest and highest code must be the ends of the level's range. Together with the count
    // above this ties the list to its units: 1609 to 1786 is 178 codes.
    if (lowest != level.roomUnit + 1 || highest != level.roomUnit + level.units) {
      fail("units " + std::to_string(lowest) + " to " + std::to_string(highest));
    }
    if (board != level.boardTiles) fail("board tiles " + std::to_string(board));
    for (const std::string& place : level.places) {
      // std::stoi reads the leading digits and stops at the space, so "14 obj_elevatorSquare -"
      // gives 14.
      const int position = std::stoi(place);
      // The list position serves as the index here, which fits when no instance is missing; at()
      // throws if the list is too short.
      const Placed& p = s.list.at(position);
      // Rebuilt in the format of the table's places, so one string comparison covers position,
      // kind and code.
      const std::string found = std::to_string(position) + " " + NameOf(p.object) + " " +
                                (p.code < 0 ? std::string("-") : std::to_string(p.code));
      if (found != place) fail("place " + found + ", not " + place);
    }
    std::vector<std::string> texts;
    for (const Placed& p : s.list) {
      if (p.object == res::obj_textWriter) texts.push_back(p.text);
    }
    // Order, number and bytes all count, and so do empty texts: room 24 expects four of them at
    // the end of its list.
    if (texts != level.texts) {
      std::string all;
      // The brackets make blank texts and stray spaces visible in the failure text.
      for (const std::string& t : texts) all += "[" + t + "]";
      fail("texts " + all);
    }
    return problems;
  });
  // Problems would come before this closing count, so the bare count means that all fourteen
  // levels were checked and none had one.
  EXPECT_EQ(report, "levels 14");
}

// ---- Rails, power groups and raised bollards: only where the levels set them ----

TEST(LevelRooms, RailsGroupsAndRaisedBollardsStandOnlyWhereTheirCodesSetThem) {
  const std::string report = SurveyLevels([](const Level& level, const Survey& s) {
    std::string rails, groups, raised;
    for (const Placed& p : s.list) {
      if (!IsBoardTile(p.object)) continue;
      // 0 is what a tile without the setting reads, so only settings that differ from it are
      // listed, in list order and not sorted.
      if (p.needRail != 0) rails += p.cell + "=" + Num(p.needRail) + " ";
      // Group 0 cannot be told from no setting. Room 21's bollard at (9,20) is in group 0 and is
      // therefore listed under "up" but not under "groups".
      if (p.powerGroup != 0) groups += p.cell + "=" + Num(p.powerGroup) + " ";
      if (p.defaultUp != 0) raised += p.cell + "=" + Num(p.defaultUp) + " ";
    }
    // A level with none of the three adds nothing, so a setting that turned up in another room
    // would add an unexpected line.
    if (rails.empty() && groups.empty() && raised.empty()) return std::string();
    // The three labels print even when their part is empty, which is why room 34's line ends in
    // "up " with nothing after it.
    return "room " + LevelName(level) + " rails " + rails + "groups " + groups + "up " + raised + "\n";
  });
  EXPECT_EQ(report,
            "room 21 rails (11,12)=1 (12,12)=1 (13,12)=1 (20,12)=1 (21,12)=1 (22,12)=1 (10,13)=1 (13,13)=1 "
            "(20,13)=1 (23,13)=1 (10,14)=1 (13,14)=1 (20,14)=1 (23,14)=1 (11,15)=1 (12,15)=1 (16,15)=1 (17,15)=1 "
            "(21,15)=1 (22,15)=1 groups (21,20)=1 (24,20)=1 up (9,20)=1 (24,20)=1 \n"
            "room 34 rails (0,2)=1 (2,0)=1 (0,3)=1 (0,4)=1 (0,5)=1 (3,0)=1 (4,0)=1 (5,0)=1 groups (16,4)=1 (4,16)=1 "
            "(10,10)=1 up \n"
            "levels 14");
}

// ---- Heights: the levels' own tables of heights by kind ----

TEST(LevelRooms, HeightsByKindAreTheLevelsOwn) {
  // The return type is spelled out because the branches return both std::string and a plain
  // literal.
  const std::string report = SurveyLevels([](const Level& level, const Survey& s) -> std::string {
    const std::string name = LevelName(level) + "\n";
    // For this level and the next the heights are counted by kind, over tiles with and without a
    // code alike.
    if (level.room == res::chomper_man2) {
      return name + Heights(s, {res::obj_mapSquare, res::obj_mapFiller, res::obj_bonusFiller, res::obj_regenTile,
                                res::obj_angryStump, res::obj_exitSquare, res::obj_elevatorSquare});
    }
    if (level.room == res::Level_1_1) {
      return name + Heights(s, {res::obj_mapSquare, res::obj_trackSquare, res::obj_mapFiller, res::obj_bonusFiller,
                                res::obj_regenTile, res::obj_exitSquare, res::obj_elevatorSquare});
    }
    // These two levels are counted by value over the coded tiles of all kinds together, and the
    // tiles without a code are counted by kind. In room 27 that is 212 coded and 95 uncoded,
    // together its 307 board tiles.
    if (level.room == res::rock_grid || level.room == res::chomper_valley) {
      std::map<double, int> byValue;
      for (const Placed& p : s.list) {
        if (IsBoardTile(p.object) && p.code >= 0) ++byValue[p.elevation];
      }
      std::string text = name + "codes";
      for (const auto& [value, count] : byValue) text += " " + Num(value) + ":" + std::to_string(count);
      return text + "\n" + WithoutCode(s) + "\n";
    }
    // These three get both views: heights for ten kinds, then the tiles without a code. An uncoded
    // tile is counted in both parts, so the last line must not be added to the totals.
    if (level.room == res::Honeycomb || level.room == res::grid || level.room == res::panicRoom) {
      return name +
             Heights(s, {res::obj_mapSquare, res::obj_trackSquare, res::obj_mapFiller, res::obj_bonusFiller,
                         res::obj_regenTile, res::obj_exitSquare, res::obj_elevatorSquare, res::obj_bollardTile,
                         res::obj_triggerSquare, res::obj_angryStump}) +
             WithoutCode(s) + "\n";
    }
    // Levels without a height table add nothing to the report, though they are still entered and
    // counted in the closing "levels 14".
    return "";
  });
  // The counts can be checked against the level table. For room 22 the lines add up to 245 + 28 +
  // 28 + 8 + 1 + 1 + 2 = 313, its boardTiles.
  EXPECT_EQ(report,
            "22\n"
            "obj_mapSquare -10:161 -5:30 0:33 20:21\n"
            "obj_mapFiller -10:20 0:8\n"
            "obj_bonusFiller -10:20 -5:4 0:4\n"
            "obj_regenTile -10:8\n"
            "obj_angryStump -10:1\n"
            "obj_exitSquare -10:1\n"
            "obj_elevatorSquare 0:2\n"
            // chomper_valley: 227 codes set a height, one is empty; 86 tiles have none.
            "24\ncodes -10:79 -8:13 -5:135 0:1\n"
            "obj_bonusFiller 13 obj_exitSquare 1 obj_mapFiller 2 obj_mapSquare 41 obj_trackSquare 29 \n"
            "26\n"
            "obj_mapSquare -5:2 -4:1 -3:2 -2:2 -1:3 0:199 2:1 5:1 10:1 15:4 20:1 25:2 30:4\n"
            "obj_trackSquare 0:6 5:9 10:5 15:4 20:3 25:2 30:1\n"
            "obj_mapFiller -1:1 0:33\n"
            "obj_bonusFiller 0:17\n"
            "obj_regenTile 0:9\n"
            "obj_exitSquare 0:1\n"
            "obj_elevatorSquare -5:1\n"
            "27\ncodes -3:8 -2:22 -1:19 0:4 2:156 3:3\n"
            "obj_bonusFiller 8 obj_exitSquare 1 obj_mapFiller 15 obj_mapSquare 69 obj_triggerSquare 2 \n"
            "32\n"
            "obj_mapSquare 7:27 8:6 9:6 10:11 11:2 12:4 14:2 15:6 16:4 18:5 19:2 20:60\n"
            "obj_trackSquare 15:66\n"
            "obj_mapFiller 8:14 15:12 18:4 20:14\n"
            "obj_bonusFiller 8:14 15:12 18:4 20:14\n"
            "obj_regenTile 8:4\n"
            "obj_exitSquare 8:1\n"
            "obj_elevatorSquare\nobj_bollardTile\nobj_triggerSquare\nobj_angryStump\n\n"
            "33\n"
            "obj_mapSquare -8:34 -6:37 -4:37 -2:34 0:41 30:3\n"
            "obj_trackSquare -7:19 -6:4 -5:4 -4:4 -3:4 -2:4 -1:3 0:22 5:6 10:5 15:4 20:3 25:2\n"
            "obj_mapFiller -6:21 -4:15 -2:14\n"
            "obj_bonusFiller -6:6 -4:12 -2:4\n"
            "obj_regenTile 0:9\n"
            "obj_exitSquare -7:1\n"
            "obj_elevatorSquare\nobj_bollardTile\nobj_triggerSquare\nobj_angryStump\n"
            "obj_mapSquare 41 obj_regenTile 9 obj_trackSquare 22 \n"
            "34\n"
            "obj_mapSquare -5:85 20:21 21:2 22:4 24:6 25:9 26:2 35:2 40:2 45:3 50:5 51:4 52:4\n"
            "obj_trackSquare -7:17 0:12 5:10 10:8 15:8 20:6 25:6 30:8 35:3 40:2\n"
            "obj_mapFiller -5:8 20:4 24:2\n"
            "obj_bonusFiller -5:12 20:6 22:2 24:1 25:2\n"
            "obj_regenTile -5:9\n"
            "obj_exitSquare -5:1\n"
            "obj_elevatorSquare -5:2\n"
            "obj_bollardTile -4:2\n"
            "obj_triggerSquare -4:1\n"
            "obj_angryStump -5:2\n"
            "obj_trackSquare 12 \n"
            "levels 14");
}

// The ramps follow their formulas, the track squares on the outer ramps' last diagonal without a
// code; SeeSaw's frame keeps its two unmirrored corners.
TEST(LevelRooms, RampsFollowTheirFormulas) {
  // On a ramp the height drops 5 with each step of row plus column. Tiles off the formula are
  // listed one by one, and the totals keep the test from passing when ramp tiles are missing.
  const std::string report = SurveyLevels([](const Level& level, const Survey& s) -> std::string {
    std::string text;
    if (level.room == res::grid || level.room == res::panicRoom) {
      int ramp = 0, inner = 0, uncoded = 0;
      for (const Placed& p : s.list) {
        if (p.object != res::obj_trackSquare) continue;
        // Row and column are worked out from the position directly, in whole cells, because the
        // formulas need numbers and p.cell is text.
        const int r = (p.y - level.y0) / 16, c = (p.x - level.x0) / 16;
        if (level.room == res::grid) {
          // Track squares at 0 or below are not part of this ramp. They are skipped before the
          // counting, so the 20 ramp tiles are those from 5 to 25.
          if (p.elevation <= 0) continue;
          ++ramp;
          // Row plus column 3 gives 40 - 15 = 25, the top of this ramp, and 7 gives 5, its foot.
          if (p.elevation != 40 - 5 * (r + c)) text += "grid " + p.cell + " at " + Num(p.elevation) + "\n";
        } else if (p.elevation != -7) {
          // Row plus column separates the ramps, since both pass through the same heights: 5 is on
          // the inner ramp at 55 - 25 = 30, and 10 is on the outer one at 80 - 50 = 30.
          const bool innerRamp = r + c <= 5;
          (innerRamp ? inner : ramp)++;
          if (p.elevation != (innerRamp ? 55 : 80) - 5 * (r + c)) {
            text += "panicRoom " + p.cell + " at " + Num(p.elevation) + "\n";
          }
          // Having no code and lying on diagonal 16 must go together. The formula gives 80 - 80 =
          // 0 there, so those tiles need no height set, and 12 of them are expected.
          if ((r + c == 16) != (p.code < 0)) text += "panicRoom " + p.cell + " code " + std::to_string(p.code) + "\n";
          uncoded += p.code < 0;
        }
      }
      text += LevelName(level) + " ramp " + std::to_string(ramp) + " inner " + std::to_string(inner) + " uncoded " +
              std::to_string(uncoded) + "\n";
    }
    if (level.room == res::SeeSaw) {
      // Two cells checked by their exact heights. They are read from the live slot, so the 2 units
      // that Read takes back are not removed here.
      for (const char* cell : {"(26,15)", "(26,31)"}) {
        text +=
            std::string("SeeSaw ") + cell + " " + Num(GameRun_SlotReal(Tile(s, level, cell), kSlot_elevation)) + "\n";
      }
    }
    return text;
  });
  // Lines follow the order of kLevels, so SeeSaw, room 29, comes before rooms 33 and 34. Room 33
  // reports 0 inner and 0 uncoded because those counters are raised for room 34 alone.
  EXPECT_EQ(report,
            "SeeSaw (26,15) -2\nSeeSaw (26,31) -14\n"
            "33 ramp 20 inner 0 uncoded 0\n"
            "34 ramp 54 inner 9 uncoded 12\n"
            "levels 14");
}

// ---- After Room Start ----

TEST(LevelRooms, SquaresToBloomAndStarThresholdsFollowWhatEachLevelHolds) {
  // Needs the globals only, so the survey parameter has no name.
  const std::string report = SurveyLevels([](const Level& level, const Survey&) {
    const std::string found = Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal)) + " " +
                              Num(GameRun_GlobalReal(kGlobal_threeStarScore)) + "/" +
                              Num(GameRun_GlobalReal(kGlobal_twoStarScore));
    // Built in the same shape as found, such as "170 2385/1590" for room 21, so a difference in
    // one number shows the full set of three.
    const std::string wanted = std::to_string(level.squaresToBloom) + " " + std::to_string(level.threeStars) + "/" +
                               std::to_string(level.twoStars);
    return found == wanted ? std::string() : LevelName(level) + ": " + found + ", not " + wanted + "\n";
  });
  EXPECT_EQ(report, "levels 14");
}

TEST(LevelRooms, FillersRiseFieldsSinkAndMonstersStartAsPlaced) {
  const std::string report = SurveyLevels([](const Level& level, const Survey& s) -> std::string {
    std::string text = LevelName(level) + " " + MonsterStates() + "\n";
    // Reads the height as it stands in the game, with Room Start's change still in it, unlike
    // Placed::elevation.
    auto at = [&](const char* cell) { return Num(GameRun_SlotReal(Tile(s, level, cell), kSlot_elevation)); };
    if (level.room == res::chomper_man) {
      text += std::string("  (14,16) ") + at("(14,16)") + " (9,26) " + at("(9,26)") + " (9,27) " + at("(9,27)") +
              " field " + at("(15,19)") + "\n";
    }
    if (level.room == res::chomper_man2) {
      // With the values set by the codes: the fields at -10 sink to -12, the stump at -10 rises to
      // -8, and the plateau filler at 0 rises to 2.
      text += std::string("  field ") + at("(19,23)") + " " + at("(21,25)") + " stump " + at("(20,24)") +
              " plateau filler " + at("(7,11)") + "\n";
    }
    return text;
  });
  EXPECT_EQ(report,
            "21 chompers regenerating 3 idle 0 other 0; trolls stunned 0 other 0\n"
            "  (14,16) 2 (9,26) -8 (9,27) -8 field -2\n"
            "22 chompers regenerating 3 idle 0 other 0; trolls stunned 0 other 0\n"
            "  field -12 -12 stump -8 plateau filler 2\n"
            "23 chompers regenerating 0 idle 2 other 0; trolls stunned 6 other 0\n"
            "24 chompers regenerating 0 idle 2 other 0; trolls stunned 0 other 0\n"
            "25 chompers regenerating 0 idle 5 other 0; trolls stunned 0 other 0\n"
            "26 chompers regenerating 2 idle 0 other 0; trolls stunned 0 other 0\n"
            "27 chompers regenerating 0 idle 0 other 0; trolls stunned 4 other 0\n"
            "28 chompers regenerating 0 idle 2 other 0; trolls stunned 0 other 0\n"
            "29 chompers regenerating 0 idle 10 other 0; trolls stunned 0 other 0\n"
            "30 chompers regenerating 2 idle 0 other 0; trolls stunned 0 other 0\n"
            "31 chompers regenerating 0 idle 2 other 0; trolls stunned 0 other 0\n"
            "32 chompers regenerating 1 idle 0 other 0; trolls stunned 3 other 0\n"
            "33 chompers regenerating 2 idle 0 other 0; trolls stunned 3 other 0\n"
            "34 chompers regenerating 2 idle 0 other 0; trolls stunned 3 other 0\n"
            "levels 14");
}

TEST(LevelRooms, PowerGroupsStartAsTheirSwitchesLeaveThem) {
  const std::string report = SurveyLevels([](const Level& level, const Survey& s) -> std::string {
    std::string text;
    // The set already holds the members in sorted order, so the report does not depend on where
    // they are in the list.
    for (const std::string& member : PowerMembers(s, level)) text += LevelName(level) + " " + member + "\n";
    if (level.room == res::chomper_man) {
      // Group 0 takes red, group 1 blue, each in its unpowered tint.
      for (const char* cell : {"(12,20)", "(21,20)"}) {
        CInstance* const tile = Tile(s, level, cell);
        // Colour numbers keep red in the low byte, so 255 is red and 16711680, which is 255 *
        // 65536, is blue.
        const double colour = GameRun_SlotReal(tile, kSlot_PowerGroup) == 0 ? 255 : 16711680;
        // The game's own merge_color works out the expected tint, 0.7 of the way to white, so its
        // rounding is the same and the comparison can be exact.
        const double off = GameRun_CallReal("merge_color", {colour, 16777215, 0.7});
        text +=
            std::string("21 tint ") + cell + (GameRun_SlotReal(tile, kSlot_TintOff) == off ? " off" : " other") + "\n";
      }
    }
    return text;
  });
  // In these lines, an elevator whose group has no trigger square reads on1 always1, as in rooms
  // 22, 26 and 30. Where the group has a switch, as in room 25, its members start at on0 always0.
  // Room 34 shows both: its elevators are in group 0, its only switch in group 1.
  EXPECT_EQ(report,
            "21 obj_bollardTile (24,20) g1 on0 always0 raised\n"
            "21 obj_bollardTile (9,20) g0 on0 always0 raised\n"
            "21 obj_triggerSquare (12,20) g0 on0 always0\n"
            "21 obj_triggerSquare (21,20) g1 on0 always0\n"
            "21 tint (12,20) off\n21 tint (21,20) off\n"
            "22 obj_elevatorSquare (11,12) g0 on1 always1 0..20\n"
            "22 obj_elevatorSquare (8,15) g0 on1 always1 0..20\n"
            "25 obj_elevatorSquare (11,21) g0 on0 always0 20..40\n"
            "25 obj_elevatorSquare (15,21) g0 on0 always0 0..40\n"
            "25 obj_elevatorSquare (15,27) g0 on0 always0 0..20\n"
            "25 obj_elevatorSquare (16,16) g0 on0 always0 20..40\n"
            "25 obj_elevatorSquare (22,20) g0 on0 always0 0..20\n"
            "25 obj_triggerSquare (12,24) g0 on0 always0\n"
            "25 obj_triggerSquare (13,18) g0 on0 always0\n"
            "25 obj_triggerSquare (19,17) g0 on0 always0\n"
            "25 obj_triggerSquare (19,24) g0 on0 always0\n"
            "26 obj_elevatorSquare (1,12) g0 on1 always1 -5..15\n"
            "27 obj_trackBollard (20,21) g0 on0 always0 lowered\n"
            "27 obj_triggerSquare (20,18) g0 on0 always0\n"
            "27 obj_triggerSquare (20,24) g0 on0 always0\n"
            "29 obj_bollardTile (17,16) g0 on0 always0 lowered\n"
            "29 obj_bollardTile (17,20) g0 on0 always0 lowered\n"
            "29 obj_bollardTile (17,26) g0 on0 always0 lowered\n"
            "29 obj_bollardTile (17,30) g0 on0 always0 lowered\n"
            "29 obj_triggerSquare (26,18) g0 on0 always0\n"
            "29 obj_triggerSquare (26,28) g0 on0 always0\n"
            "29 obj_triggerSquare (8,18) g0 on0 always0\n"
            "29 obj_triggerSquare (8,28) g0 on0 always0\n"
            "30 obj_elevatorSquare (20,23) g0 on1 always1 0..15\n"
            "30 obj_elevatorSquare (22,21) g0 on1 always1 0..15\n"
            "34 obj_bollardTile (16,4) g1 on0 always0 lowered\n"
            "34 obj_bollardTile (4,16) g1 on0 always0 lowered\n"
            "34 obj_elevatorSquare (10,6) g0 on1 always1 -5..20\n"
            "34 obj_elevatorSquare (6,10) g0 on1 always1 -5..20\n"
            "34 obj_triggerSquare (10,10) g1 on0 always0\n"
            "levels 14");
}

}  // namespace
