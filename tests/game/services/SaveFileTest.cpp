// The saved progress on disk: the file's layout, refusals while a request is pending, saves that
// cannot be written, the first run, and files that cannot be trusted or were cut short.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/game/services/SaveFixture.h"

namespace {

using namespace save_test;

std::string SavedText() { return Script(kEntry_ozl_Script_CreateSavedDataString).Text(); }

// Makes the saved text exactly length bytes long with one points entry of the right key length.
std::string TextOfLength(size_t length) {
  Builtin("ds_map_delete", {Global(kGlobal_pointsTable), "pad"});
  // A one-letter key measures the text with a short entry in it. Each further letter adds two
  // characters, so with a base of 1100 a length of 1500 needs 1 + 400 / 2 = 201 letters. The
  // length must lie an even distance above the base; below it the unsigned subtraction would wrap.
  PutEntry(kGlobal_pointsTable, "x", 1.0);
  const size_t base = SavedText().size();
  Builtin("ds_map_delete", {Global(kGlobal_pointsTable), "x"});
  PutEntry(kGlobal_pointsTable, std::string(1 + (length - base) / 2, 'k').c_str(), 1.0);
  return SavedText();
}

// Only starts the save: 1 when the request went out, a negative number when it was refused. The
// bytes reach the disk in DeliverFileEvents.
double Save() { return Script(kEntry_ozl_Script_FileIO_BeginSave).Real(); }

// The parts share one file and one buffer, so each depends on what the one before left, and their
// order matters.
TEST(SaveFileTest, TheFileIsTheTextAZeroAndZerosToTheBufferSizeWhichNeverShrinks) {
  const std::string report = InGame([] {
    Checks check;
    StartLikeTheController();
    // The text needs 1501 bytes with its ending zero and the file comes out at 2048, which leaves
    // the 548 zeros expected below: the ending one and 547 more.
    const std::string text = TextOfLength(1500);
    check.Eq("text length", text.size(), 1500);
    check.Eq("save started", Save(), 1);
    check.Eq("nothing before the pass", ReadFile(SaveFile()), "<missing>");
    ConsoleRecorder console;
    DeliverFileEvents();
    check.True("file is text, zero, 547 zeros", ReadFile(SaveFile()) == text + std::string(548, '\0'));
    check.True("event line", Has(Said(console), "File Save Event: stat(1), err(0)"));
    check.Eq("save state", Global(kGlobal_fileSaveState).Real(), 1);

    // Without the points the text is shorter, but the buffer keeps its 2048 bytes. The zeros
    // checked after the text prove that no tail of the longer save is left behind it.
    Builtin("ds_map_clear", {Global(kGlobal_pointsTable)});
    const std::string shorter = SavedText();
    check.Eq("shorter save", Save(), 1);
    DeliverFileEvents();
    const std::string file = ReadFile(SaveFile());
    check.Eq("size kept", file.size(), 2048);
    check.True("shorter text then zeros", file == shorter + std::string(2048 - shorter.size(), '\0'));

    // While a load is pending nothing is saved, and the room's results stay out of the tables.
    check.Eq("load started", Script(kEntry_ozl_Script_FileIO_BeginLoad).Real(), 1);
    // A save that went ahead would store this 777 under the current room, OpeningLogo. The 0 found
    // there shows that the refusal comes before the results are put in the tables.
    SetGlobal(kGlobal_roomHighScore, 777.0);
    check.Eq("save during a load", Save(), -1);
    check.Eq("no room result", Entry(kGlobal_scoreTable, "OpeningLogo"), 0);
    DeliverFileEvents();
    check.True("file unchanged", ReadFile(SaveFile()) == file);
    check.Eq("load state", Global(kGlobal_fileLoadState).Real(), 1);

    // Both requests come before any pass, so the second meets the first still open. The counter
    // ends at 3 for the 1500-byte save, the shorter one and this one; refused saves are not
    // counted.
    check.Eq("first save of an event", Save(), 1);
    check.Eq("second save of an event", Save(), -1);
    DeliverFileEvents();
    check.Eq("counter", Global(kGlobal_fileSaveCounter).Real(), 3);
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

// Two ways to fail: a folder where the file should be, and a limit on the file size. State 1 means
// only that the request is over; the status of 0 carries the failure.
TEST(SaveFileTest, ASaveThatCannotBeWrittenCompletesAndTheOldFileStaysWhole) {
  const std::string report = InGame([] {
    Checks check;
    StartLikeTheController();
    // A folder in the file's place.
    std::filesystem::create_directories(SaveFile());
    {
      ConsoleRecorder console;
      check.Eq("started", Save(), 1);
      DeliverFileEvents();
      const std::string said = Said(console);
      check.True("engine names the file: " + said,
                 Has(said, "BUFFER: [" + SaveFile().string() + "] cannot be written: "));
      check.True("event line", Has(said, "File Save Event: stat(0), err(0)"));
      check.Eq("state", Global(kGlobal_fileSaveState).Real(), 1);
      check.Eq("status", Global(kGlobal_fileSaveResultStatus).Real(), 0);
    }
    // The folder has to go before a real save can be made. This call throws on a folder that is
    // not empty, so it also shows that the failed save left nothing inside.
    std::filesystem::remove(SaveFile());

    // A file larger than the process may write leaves the old one as it was.
    Save();
    DeliverFileEvents();
    const std::string old = ReadFile(SaveFile());
    check.Eq("old file", old.size(), 2048);
    // Called for its effect on the points table; the text of 3000 with its zero is at least 3001
    // bytes, one more than the limit set next.
    TextOfLength(3000);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered. The hard one stays, because a process without privileges
    // could not raise it again to restore the old limit.
    const rlimit low{3000, previous.rlim_max};
    // The signal's default action ends the process; ignored, the oversized write fails with an
    // error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &low);
    check.Eq("started", Save(), 1);
    DeliverFileEvents();
    setrlimit(RLIMIT_FSIZE, &previous);
    check.True("old file byte-identical", ReadFile(SaveFile()) == old);
    check.Eq("status", Global(kGlobal_fileSaveResultStatus).Real(), 0);
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

// Getting ready takes two calls with a pass between them: the first asks for the file and gives 0,
// the pass delivers the failure, and the second goes on to the legacy file and the defaults.
TEST(SaveFileTest, AFirstRunIsReadyAtTheCallAfterTheFailedLoadWithTheDefaults) {
  const std::string report = InGame([] {
    Checks check;
    StartLikeTheController();
    ConsoleRecorder console;
    check.Eq("first call", Script(kEntry_ozl_Script_UserData_ProcessLoad).Real(), 0);
    DeliverFileEvents();
    const std::string said = Said(console);
    check.True("load event line", Has(said, "File Load Event: stat(0), err(0)"));
    check.True("load state line", Has(said, "File Load state: -2"));
    check.True("nothing saved yet: " + said,
               Has(said, "Saved progress: [game_save.sav] not found: there is no saved progress yet\n"));
    check.True("not as a file without text", !Has(said, "not read"));
    check.Eq("load id", Global(kGlobal_fileLoadID).Real(), -4);
    Script(kEntry_ozl_Script_UserData_ProcessLoad);
    // The legacy file is looked for next, named with '/' alone; the open's own line stays.
    const std::string legacy = Said(console);
    std::string folder = gm::Get(Controller(), g_variable_working_directory).Text();
    if (folder.back() != '/') folder += '/';
    check.True("legacy file line: " + legacy,
               Has(legacy, "ERROR!!! :: Failed to open file: " + folder + "high_scores.txt\n"));
    check.Eq("ready", Script(kEntry_ozl_Script_UserData_IsReady).Real(), 1);
    check.Eq("ready call", Script(kEntry_ozl_Script_UserData_ProcessLoad).Real(), 1);
    std::string unlocked;
    for (int room = 0; room <= 34; ++room) {
      const gm::Value name = Builtin("room_get_name", {room});
      if (Builtin("ds_map_exists", {Global(kGlobal_unlockTable), name}).True())
        unlocked += std::string(name.Text()) + " ";
    }
    check.Eq("unlocked", unlocked, "OpeningLogo Main_Menu VideoTrailer StoryRoom EndingRoom opening_level ");
    check.Eq("touch option", Global(kGlobal_TouchscreenOption).Real(), 3);
    check.Eq("sfx", Global(kGlobal_sfxVolume).Real(), 0.5);
    check.Eq("lastRoom", Global(kGlobal_lastRoom).Real(), -4);
    check.Eq("nextRoom", Global(kGlobal_nextRoom).Real(), 1);
    check.Eq("touch stored", Entry(kGlobal_variableTable, "touch"), 3);
    check.Eq("control_version stored", Entry(kGlobal_variableTable, "control_version"), 2);
    check.Eq("first play", Global(kGlobal_FirstPlay).Real(), 1);
    check.Eq("no copy of a file never read", ReadFile(SaveFile("game_save.sav.unreadable")), "<missing>");
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

// One untrusted star table, through the load event and through the legacy file.
struct UntrustedCase {
  const char* what;
  std::string starText;    // the star table's value; the saved text puts it in its section
  bool noSection;          // the saved text names another section
  const char* refusal;     // the reason a refused saved text is logged with, or null when it is taken
  const char* starsAfter;  // the entry "slugs_and_apples" afterwards when taken ("undefined": dropped)
};

std::vector<UntrustedCase> UntrustedCases() {
  const std::string whole = MapText("slugs_and_apples", 2.0);
  // Cuts off the first 16 digits, the part in front of the entry, so two cases below can put a
  // header of their own before an entry that is whole.
  const std::string entry = whole.substr(16);
  // A fixed seed: the standard defines this generator's numbers, so the noise is the same bytes on
  // each run and a failure can be repeated.
  std::mt19937 random(24);
  std::string noise(1 << 20, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  // Damage to the section or to the table itself has the whole text refused. In a whole table only
  // the entry suffers: a string or NaN drops it, and 1e300 is brought down to 3.
  return {
      {"no section", whole, true, "it has no section \"game\"", nullptr},
      {"cut short", whole.substr(0, whole.size() - 6), false, "the value of starTableString is not a whole table",
       nullptr},
      {"count past its text", "9201000005000000" + entry, false, "the value of starTableString is not a whole table",
       nullptr},
      {"not hexadecimal", "92010000010000ZZ" + entry, false, "the value of starTableString is not a whole table",
       nullptr},
      {"stars a string", MapText("slugs_and_apples", "three"), false, nullptr, "undefined"},
      {"stars NaN", MapText("slugs_and_apples", std::nan("")), false, nullptr, "undefined"},
      {"stars 1e300", MapText("slugs_and_apples", 1e300), false, nullptr, "3"},
      {"a megabyte of noise", noise, false, "", nullptr},
  };
}

std::string SavedFileOf(const UntrustedCase& test) {
  if (test.starText.size() > 100000) return test.starText;
  return std::string(test.noSection ? "[other]" : "[game]") + "\r\nstarTableString=\"" + test.starText + "\"\r\n";
}

TEST(SaveFileTest, AnUntrustedSavedFileIsRefusedWholeOrLosesOnlyItsBadEntries) {
  const std::string report = InGame([] {
    Checks check;
    StartLikeTheController();
    for (const UntrustedCase& test : UntrustedCases()) {
      const std::string name = test.what;
      // Reset and Initialize take back the tables and request states of the last case. The
      // opening_level entry put in after them is the progress a refused file must leave alone.
      Script(kEntry_ozl_Script_UserData_Reset);
      Script(kEntry_ozl_Script_FileIO_Initialize);
      PutEntry(kGlobal_starTable, "opening_level", 2.0);
      const std::string bytes = SavedFileOf(test);
      WriteFile(SaveFile(), bytes);
      std::filesystem::remove(SaveFile("game_save.sav.unreadable"));
      ConsoleRecorder console;
      Script(kEntry_ozl_Script_UserData_ProcessLoad);
      // Two passes: the first delivers the load, the second whatever the handling of that event
      // asked for in turn.
      DeliverFileEvents();
      DeliverFileEvents();
      const std::string said = Said(console);
      if (test.refusal) {
        check.Eq(name + ": state", Global(kGlobal_fileLoadState).Real(), -2);
        check.Eq(name + ": progress kept", Entry(kGlobal_starTable, "opening_level"), 2);
        check.True(name + ": reason named",
                   Has(said, std::string("Saved progress: [game_save.sav] not read: ") + test.refusal));
        const std::string kept = ReadFile(SaveFile("game_save.sav.unreadable"));
        // The bytes must come first and unchanged; after them only zeros may follow, and having
        // none at all passes too, as the search then finds nothing.
        check.True(name + ": bytes kept beside", kept.compare(0, bytes.size(), bytes) == 0 &&
                                                     kept.find_first_not_of('\0', bytes.size()) == std::string::npos);
      } else {
        check.Eq(name + ": state", Global(kGlobal_fileLoadState).Real(), 1);
        check.Eq(name + ": stars", Entry(kGlobal_starTable, "slugs_and_apples"), test.starsAfter);
        if (std::string(test.starsAfter) == "undefined") {
          check.True(name + ": entry named", Has(said, "starTableString: dropped the entry \"slugs_and_apples\""));
        }
        // Losing one entry is not a refusal, so a file that was taken leaves no copy.
        check.Eq(name + ": nothing kept beside", ReadFile(SaveFile("game_save.sav.unreadable")), "<missing>");
      }
    }
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

// A save cut short (a full disk, a crash while it was written) is refused and set aside as it
// was read: the copy holds the file's bytes and nothing after them, whether the file is shorter
// than the buffer (whose zeros stood after it) or longer; standard error says so, not only the
// debug console.
TEST(SaveFileTest, ATruncatedSaveIsSetAsideExactlyAsItWasRead) {
  const std::string whole = ReadFile(std::filesystem::path(REPLAY_DIR) / "05.sav");
  ASSERT_EQ(whole.size(), 4096u);
  for (const size_t length : {size_t{1000}, size_t{1500}}) {
    SCOPED_TRACE(length);
    const std::string cut = whole.substr(0, length);
    std::string errors;
    const std::string report = InGame(
        [&] {
          Checks check;
          StartLikeTheController();
          WriteFile(SaveFile(), cut);
          std::filesystem::remove(SaveFile("game_save.sav.unreadable"));
          Script(kEntry_ozl_Script_UserData_ProcessLoad);
          DeliverFileEvents();
          DeliverFileEvents();
          check.Eq("state", Global(kGlobal_fileLoadState).Real(), -2);
          const std::string kept = ReadFile(SaveFile("game_save.sav.unreadable"));
          // The size is compared first, since a copy padded with zeros then shows its length
          // instead of a bare mismatch.
          check.Eq("kept bytes", kept.size(), cut.size());
          check.True("kept as read", kept == cut);
          check.True("the save itself untouched", ReadFile(SaveFile()) == cut);
          return check.Report();
        },
        0, &errors);
    EXPECT_EQ(report, "ok");
    EXPECT_NE(errors.find("Saved progress: [game_save.sav] not read: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("Saved progress: the unreadable file is kept as [game_save.sav.unreadable]\n"),
              std::string::npos)
        << errors;
  }
}

TEST(SaveFileTest, AnUntrustedLegacyFileLeavesNoEntryTheMenusCannotUse) {
  const std::string report = InGame([] {
    Checks check;
    StartLikeTheController();
    const std::string legacy =
        std::string(gm::Get(Controller(), g_variable_working_directory).Text()) + "/high_scores.txt";
    for (const UntrustedCase& test : UntrustedCases()) {
      const std::string name = test.what;
      Script(kEntry_ozl_Script_UserData_Reset);
      PutEntry(kGlobal_starTable, "opening_level", 2.0);
      // The file has one map text to a line, scores first and stars second, so a bad star line
      // stands behind a good score line. The 100 read below shows that the damage does not spread.
      WriteFile(legacy, MapText("opening_level", 100.0) + "\n" + test.starText + "\n\n\n");
      Script(kEntry_ozl_Script_UserData_ReadLegacyFile);
      check.Eq(name + ": scores", Entry(kGlobal_scoreTable, "opening_level"), 100);
      // A file of lines has no sections: only the map text itself counts.
      const bool taken = test.refusal == nullptr || test.noSection;
      // The case without a section holds a whole map, so its 2 stars are read. A refused line
      // gives undefined and, unlike a refused saved file, leaves the star table empty: the
      // opening_level entry is gone too.
      const char* const stars = test.noSection ? "2" : (taken ? test.starsAfter : "undefined");
      check.Eq(name + ": stars", Entry(kGlobal_starTable, "slugs_and_apples"), stars);
      if (!taken) check.Eq(name + ": star table", TableSize(kGlobal_starTable), 0);
    }
    std::filesystem::remove(legacy);
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

}  // namespace

namespace {

void NoBuffer(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetReal(&result, -1.0); }

TEST(SaveFileTest, NoBufferRefusesTheRequestAndForeignEventsChangeNothing) {
  const std::string report = InGame([] {
    Checks check;
    StartLikeTheController();
    // The states' names, whatever the argument.
    const std::pair<gm::Value, const char*> names[] = {
        {1.9, "Complete"}, {-2.0, "Failed_Parse"}, {3.0, "unknown"}, {"1", "unknown"}, {2.0, "Idle"}};
    // 1.9 is named like 1, so the fraction is dropped, while the string 1 is not converted and
    // stays unknown.
    for (const auto& [state, name] : names) {
      check.Eq("name of " + Show(state), Show(Script(kEntry_ozl_Script_FileIO_GetStateAsString, {state})),
               std::string("\"") + name + "\"");
    }
    check.Eq("debug GUI", Script(kEntry_ozl_Script_FileIO_DrawDebugGUI, {1.0, 0.1, 0.8}).Real(), 0);

    // An event of another request, and one without an id, leave both directions as they were.
    ConsoleRecorder console;
    // The real buffer_create is needed here, so its fake goes in only after these events have been
    // delivered. The group save finishes with an id the game did not ask for, and the empty map
    // queued after it has no id at all.
    Builtin("buffer_async_group_begin", {"elsewhere"});
    Builtin("buffer_save_async", {Builtin("buffer_create", {4.0, 1.0, 1.0}), "other.sav", 0.0, 4.0});
    Builtin("buffer_async_group_end");
    Async_QueueEvent(static_cast<int32_t>(Builtin("ds_map_create").Real()), 72);
    DeliverFileEvents();
    check.Eq("save state", Global(kGlobal_fileSaveState).Real(), 2);
    check.Eq("load state", Global(kGlobal_fileLoadState).Real(), 2);
    check.True("no file line", !Has(Said(console), "File "));

    // buffer_create's -1 is no buffer: the request is refused and the buffer stays unmade.
    Code_Function_Replace("buffer_create", NoBuffer);
    check.Eq("save without a buffer", Script(kEntry_ozl_Script_FileIO_BeginSave).Real(), -3);
    check.Eq("load without a buffer", Script(kEntry_ozl_Script_FileIO_BeginLoad).Real(), -3);
    // Still a pointer and not the real -1: the failed handle must not be stored, or a later
    // request could take it for a buffer.
    check.Eq("buffer", Global(kGlobal_fileBuffer).Get().Kind(), VALUE_PTR);
    check.Eq("no room result", Entry(kGlobal_scoreTable, "OpeningLogo"), "undefined");
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

}  // namespace
