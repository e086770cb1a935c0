// The saved text of the six progress tables, and what processing makes of the tables.
#include <string>

#include "GameRooms.h"
#include "tests/game/services/SaveFixture.h"

namespace {

using namespace save_test;

// The order pairs with the key list used in the read-back below: points, time, score, star,
// unlock, variable. The saved text writes the same tables in the reverse order, so change this
// array and that key list together.
constexpr int kSavedTables[] = {kGlobal_pointsTable, kGlobal_timeTable,   kGlobal_scoreTable,
                                kGlobal_starTable,   kGlobal_unlockTable, kGlobal_variableTable};

// Reduces a saved text to its line names, each followed by "|": what stands before the first "=",
// or the whole line when it has none. "[game]\r\na=1\r\n" gives "[game]|a|". Text left without a
// closing CRLF ends the result with an "<unended:" mark, so a missing final line break fails the
// comparison too.
std::string Lines(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return out + "<unended:" + text.substr(at) + ">";
    out += text.substr(at, text.find('=', at) < end ? text.find('=', at) - at : end - at) + "|";
    at = end + 2;
  }
  return out;
}

std::string TableText(int table) { return Builtin("ds_map_write", {Global(table)}).Text(); }

TEST(SavedTextTest, SevenCrlfLinesOfSixMapTextsThatReadBackIntoTheSameTables) {
  // The body runs in a child process, so it gathers its findings in Checks and returns them as
  // text for the parent to compare. If Main_Menu is not reached within the first few frames, the
  // report is "<body did not run>" and the test fails.
  const std::string report = InGame(
      [] {
        Checks check;
        StartLikeTheController();
        Script(kEntry_ozl_Script_UserData_Reset);
        PutEntry(kGlobal_pointsTable, "opening_level", 150.0);
        // None of these three globals is put in a table here. Building the text has to copy the
        // two settings into the variable table, and has to leave the high score out because
        // Main_Menu is the current room.
        SetGlobal(kGlobal_roomHighScore, 999.0);
        SetGlobal(kGlobal_sfxVolume, 0.25);
        SetGlobal(kGlobal_lastRoom, 9.0);
        const std::string text = Script(kEntry_ozl_Script_CreateSavedDataString).Text();
        check.Eq("lines", Lines(text),
                 "[game]|variablesTableString|unlockTableString|starTableString|scoreTableString|timeTableString|"
                 "pointsTableString|");
        // The CRLF at both ends makes this match the complete line, so the map text must be
        // exactly that of the single entry, opening_level at 150.
        check.True("points line", text.find("\r\npointsTableString=\"9201000001000000010000000D0000006F70656E696E67"
                                            "5F6C6576656C000000000000000000C06240\"\r\n") != std::string::npos);
        check.Eq("no room result in Main_Menu", TableSize(kGlobal_scoreTable), 0);
        // Entry returns text and Eq compares both sides as streamed, so "0.25" matches the number
        // 0.25.
        check.Eq("sfxVolume stored", Entry(kGlobal_variableTable, "sfxVolume"), 0.25);
        check.Eq("lastRoom stored", Entry(kGlobal_variableTable, "lastRoom"), 9);
        check.Eq("control_version stored", Entry(kGlobal_variableTable, "control_version"), 3);

        // Every entry comes back: the tables as written, before processing adds its own.
        PutEntry(kGlobal_starTable, "slugs_and_apples", 2.0);
        PutEntry(kGlobal_scoreTable, "slugs_and_apples", 1500.0);
        PutEntry(kGlobal_timeTable, "slugs_and_apples", 3600.0);
        const std::string full = Script(kEntry_ozl_Script_CreateSavedDataString).Text();
        // Taken after the text is built, since building it also writes settings into the variable
        // table. Taken earlier, it could differ from what was saved.
        std::string before;
        for (const int table : kSavedTables) before += TableText(table) + "\n";
        Script(kEntry_ozl_Script_UserData_Reset);
        // The strings are read straight from the ini, without the game's parser, because parsing
        // also processes the tables and could add entries that were never saved.
        Builtin("ini_open_from_string", {full.c_str()});
        std::string after;
        for (const char* key : {"pointsTableString", "timeTableString", "scoreTableString", "starTableString",
                                "unlockTableString", "variablesTableString"}) {
          after += std::string(Builtin("ini_read_string", {"game", key, ""}).Text()) + "\n";
        }
        // GameMaker keeps one ini open at a time, so this one is closed before the parser is given
        // the same text.
        Builtin("ini_close");
        check.Eq("the text's tables", after, before);
        check.Eq("parsed", Script(kEntry_ozl_Script_ParseSavedDataString, {full.c_str()}).Real(), 1);
        check.Eq("stars back", Entry(kGlobal_starTable, "slugs_and_apples"), 2);
        check.Eq("time back", Entry(kGlobal_timeTable, "slugs_and_apples"), 3600);
        check.Eq("points back", Entry(kGlobal_pointsTable, "opening_level"), 150);
        check.Eq("settings back", Entry(kGlobal_variableTable, "sfxVolume"), 0.25);
        return check.Report();
      },
      res::Main_Menu);
  EXPECT_EQ(report, "ok");
}

// Processing one table of settings and results at a time, from empty tables.
struct ProcessingCase {
  const char* what;
  // Fills the tables after the reset and before processing; expect then reads the resulting
  // globals and tables.
  std::function<void()> put;
  std::function<void(Checks&)> expect;
};

TEST(SavedTextTest, ProcessingRepairsSettingsAndUnlocksFromTheStars) {
  const std::string report = InGame([] {
    Checks check;
    StartLikeTheController();
    // The cases hold this lambda by reference, so it must outlive the list.
    const auto setting = [](const char* key, const gm::Value& value) { PutEntry(kGlobal_variableTable, key, value); };
    const std::vector<ProcessingCase> cases = {
        {"touch 0", [&] { setting("touch", 0.0); },
         [](Checks& c) { c.Eq("touch 0 option", Global(kGlobal_TouchscreenOption).Real(), 3); }},
        {"touch 4", [&] { setting("touch", 4.0); },
         [](Checks& c) { c.Eq("touch 4 option", Global(kGlobal_TouchscreenOption).Real(), 3); }},
        {"touch 2 at version 3",
         [&] {
           // A touch value of 2 is kept, while 0 and 4 above both end as 3.
           setting("touch", 2.0);
           setting("control_version", 3.0);
         },
         [](Checks& c) { c.Eq("touch 2 option", Global(kGlobal_TouchscreenOption).Real(), 2); }},
        {"sfx 1.5", [&] { setting("sfxVolume", 1.5); },
         [](Checks& c) { c.Eq("sfx clamped", Global(kGlobal_sfxVolume).Real(), 1); }},
        {"lastRoom 1", [&] { setting("lastRoom", 1.0); },
         [](Checks& c) {
           c.Eq("lastRoom 1 ignored", Global(kGlobal_lastRoom).Real(), -4);
           // The loop sets nextRoom to -1 before processing, so the 1 found here was written by
           // processing.
           c.Eq("nextRoom untouched", Global(kGlobal_nextRoom).Real(), 1);
         }},
        {"lastRoom 9", [&] { setting("lastRoom", 9.0); },
         [](Checks& c) {
           c.Eq("lastRoom 9", Global(kGlobal_lastRoom).Real(), 9);
           // A usable lastRoom makes the following room next: 9 gives 10.
           c.Eq("nextRoom after 9", Global(kGlobal_nextRoom).Real(), 10);
         }},
        {"stars for three levels",
         [] {
           const char* const levels[] = {"opening_level", "ogre_intro", "slugs_and_apples"};
           for (int i = 0; i < 3; ++i) {
             // Stars are 1, 2 and 3, and scores 500, 700 and 900, which add up to the 2100
             // expected below. The fourth level has 5000 points but no stars, so it must count
             // neither as completed nor in the total.
             PutEntry(kGlobal_starTable, levels[i], 1.0 + i % 3);
             PutEntry(kGlobal_scoreTable, levels[i], 500.0 + 200.0 * i);
           }
           PutEntry(kGlobal_starTable, "ogres_and_bats", 0.0);
           PutEntry(kGlobal_scoreTable, "ogres_and_bats", 5000.0);
         },
         [](Checks& c) {
           c.Eq("completed", Global(kGlobal_roomsCompleted).Real(), 3);
           c.Eq("total", Global(kGlobal_roomsTotal).Real(), 30);
           c.Eq("score", Global(kGlobal_totalScore).Real(), 2100);
           c.Eq("first play", Global(kGlobal_FirstPlay).Real(), 0);
           std::string locked;
           // Names are collected instead of stopping at the first, so a failure lists every room
           // from 0 to 34 that is still locked.
           for (int room = 0; room <= 34; ++room) {
             const gm::Value name = Builtin("room_get_name", {room});
             if (Builtin("ds_map_find_value", {Global(kGlobal_unlockTable), name}).Real() != 1.0) {
               locked += std::string(name.Text()) + " ";
             }
           }
           c.Eq("locked rooms", locked, "");
         }},
        {"stars 0 only",
         [] {
           PutEntry(kGlobal_starTable, "opening_level", 0.0);
           PutEntry(kGlobal_scoreTable, "opening_level", 900.0);
         },
         [](Checks& c) {
           c.Eq("not completed", Global(kGlobal_roomsCompleted).Real(), 0);
           c.Eq("no score", Global(kGlobal_totalScore).Real(), 0);
           // "undefined" means the unlock table has no entry for the room at all, which is
           // stricter than an entry of 0.
           c.Eq("room after the start only", Entry(kGlobal_unlockTable, "ogre_intro"), "undefined");
         }},
    };
    for (const ProcessingCase& test : cases) {
      Script(kEntry_ozl_Script_UserData_Reset);
      SetGlobal(kGlobal_nextRoom, -1.0);
      test.put();
      // The tables were filled by hand and not by a load, so the ready flag is set by hand as well
      // before processing.
      SetGlobal(kGlobal_userDataReady, 1.0);
      Script(kEntry_ozl_Script_UserData_ProcessTables);
      // Separate checks for each case let its failures be reported together under the case's name.
      Checks found;
      test.expect(found);
      if (found.Report() != "ok") check.Eq(test.what, found.Report(), "ok");
    }
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

}  // namespace
