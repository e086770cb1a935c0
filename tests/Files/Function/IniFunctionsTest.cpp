// The ini_* built-ins: the bytes they write and where, real values in and out, the flush
// command, the errors without an open INI, and the write of an INI still open at game end.
#include <gtest/gtest.h>

#include "Files/Function/FileBuiltinCallFixture.h"
#include "Files/Function/Function_Ini.h"

namespace {

using builtin_test::Call;
using builtin_test::R;
using builtin_test::S;

// Drives the ini built-ins by name and compares the exact text they return and the files they
// leave behind. One INI is open at a time: writes change it in memory, and the text reaches the
// save area on closing, on the flush command, on opening another INI or at the final
// File_FinishIni. The fixture supplies the program and save folders, and places outside both.
// Since the open INI is shared state, the calls within a test depend on their order.
class IniFunctionsTest : public FileBuiltinTest {};

TEST_F(IniFunctionsTest, ShippedFileIsReadAndTheChangeWrittenIntoTheSaveArea) {
  Ship("config.ini", "[audio]\r\nvolume=\"8\"\r\nmusic=1\r\n");
  Call("ini_open", {"config.ini"});
  EXPECT_EQ(S("ini_read_string", {"audio", "volume", "?"}), "8");
  Call("ini_write_string", {"audio", "volume", "3"});
  Call("ini_write_string", {"video", "mode", "full"});
  // The close returns the whole text that it writes. The added section comes out first, music
  // stands before the older volume, and changing volume does not move it. Values are quoted on
  // output even if they were read without quotes.
  EXPECT_EQ(S("ini_close", {}), "[video]\r\nmode=\"full\"\r\n[audio]\r\nmusic=\"1\"\r\nvolume=\"3\"\r\n");
  EXPECT_EQ(Read(Save("config.ini")), "[video]\r\nmode=\"full\"\r\n[audio]\r\nmusic=\"1\"\r\nvolume=\"3\"\r\n");
  // The shipped file is left as it was; the change exists only in the save area.
  EXPECT_EQ(Read(Program("config.ini")), "[audio]\r\nvolume=\"8\"\r\nmusic=1\r\n");
}

TEST_F(IniFunctionsTest, WriteOutsideBothPlacesIsRefused) {
  const std::string outside = Outside("stolen.ini");
  Call("ini_open", {outside.c_str()});
  Call("ini_write_string", {"s", "k", "v"});
  // The refusal concerns the file alone: the script still gets the full text back, and the failure
  // shows up in the log.
  EXPECT_EQ(S("ini_close", {}), "[s]\r\nk=\"v\"\r\n");
  EXPECT_EQ(Read(outside), "<missing>");
  EXPECT_NE(m_log.Text().find("INI: [" + outside + "] cannot be written"), std::string::npos);
}

TEST_F(IniFunctionsTest, RealsAndDefaults) {
  Call("ini_open_from_string", {""});
  Call("ini_write_real", {"n", "half", 2.5});
  Call("ini_write_real", {"n", "big", 1e6});
  // ini_write_real stores six decimals whatever the size of the number.
  EXPECT_EQ(S("ini_read_string", {"n", "half", 0}), "2.500000");
  EXPECT_EQ(S("ini_read_string", {"n", "big", 0}), "1000000.000000");
  EXPECT_EQ(R("ini_read_real", {"n", "half", 0}), 2.5);
  // A numeric default returned as text has no decimals when whole and two otherwise, so 1/3
  // becomes "0.33". ini_read_real returns the same default without rounding.
  const struct {
    double fallback;
    const char* text;
  } kDefaults[] = {{5, "5"}, {2.5, "2.50"}, {-1, "-1"}, {1.0 / 3, "0.33"}};
  for (const auto& d : kDefaults) {
    EXPECT_EQ(S("ini_read_string", {"n", "missing", d.fallback}), d.text);
    EXPECT_EQ(R("ini_read_real", {"n", "missing", d.fallback}), d.fallback);
  }
  EXPECT_EQ(S("ini_read_string", {"n", "missing", "text"}), "text");
  EXPECT_EQ(R("ini_key_exists", {"n", "half"}), 1);
  EXPECT_EQ(R("ini_key_exists", {"n", "missing"}), 0);
  EXPECT_EQ(R("ini_section_exists", {"n"}), 1);
  EXPECT_EQ(R("ini_section_exists", {"m"}), 0);
  Call("ini_key_delete", {"n", "half"});
  // Deleting a section that does not exist changes nothing.
  Call("ini_section_delete", {"nothing"});
  EXPECT_EQ(S("ini_close", {}), "[n]\r\nbig=\"1000000.000000\"\r\n");
}

TEST_F(IniFunctionsTest, FlushWritesAtOnceAndStoresNothing) {
  Call("ini_open", {"progress.ini"});
  Call("ini_write_string", {"save", "room", "2"});
  EXPECT_EQ(Read(Save("progress.ini")), "<missing>") << "changes wait for the close";
  // This combination of section, key and value is taken as a command to write at once, not as
  // data, so no such section appears afterwards.
  Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
  EXPECT_EQ(Read(Save("progress.ini")), "[save]\r\nroom=\"2\"\r\n");
  EXPECT_EQ(R("ini_section_exists", {"SYSTEM_COMMAND"}), 0);
}

TEST_F(IniFunctionsTest, OpeningAnotherWritesTheChangedOne) {
  Call("ini_open", {"a.ini"});
  Call("ini_write_string", {"s", "k", "1"});
  // Only one INI can be open, so a.ini is written here without an ini_close.
  Call("ini_open", {"b.ini"});
  EXPECT_EQ(Read(Save("a.ini")), "[s]\r\nk=\"1\"\r\n");
  // The text uses bare line feeds and an unquoted value; the close further down returns it with CR
  // LF and quotes.
  Call("ini_open_from_string", {"[t]\nx=1\n"});
  EXPECT_EQ(Read(Save("b.ini")), "<missing>") << "an unchanged INI is not written";
  Call("ini_write_string", {"t", "x", "2"});
  EXPECT_EQ(S("ini_close", {}), "[t]\r\nx=\"2\"\r\n");
  EXPECT_EQ(S("ini_close", {}), "") << "nothing open";
}

TEST_F(IniFunctionsTest, ChangedINIStillOpenAtTheEndIsWritten) {
  Call("ini_open", {"late.ini"});
  Call("ini_write_real", {"s", "k", 1});
  // Freeing the file tables neither writes nor closes the INI. That is left to File_FinishIni,
  // which does both.
  File_FreeTables();
  EXPECT_EQ(Read(Save("late.ini")), "<missing>") << "a run's end leaves it open";
  EXPECT_NE(Ini_Current(), nullptr);
  File_FinishIni();
  EXPECT_EQ(Read(Save("late.ini")), "[s]\r\nk=\"1.000000\"\r\n");
  EXPECT_EQ(Ini_Current(), nullptr);
}

TEST_F(IniFunctionsTest, WithoutAnOpenINI) {
  const struct {
    const char* name;
    int argc;
    const char* message;
  } kCases[] = {
      {"ini_read_string", 3, "Trying to read from undefined INI file"},
      {"ini_read_real", 3, "Trying to read from undefined INI file"},
      {"ini_write_string", 3, "Trying to read from undefined INI file"},
      {"ini_write_real", 3, "Trying to read from undefined INI file"},
      {"ini_key_exists", 2, "Trying to read from undefined INI file"},
      {"ini_section_exists", 1, "Trying to read from undefined INI file"},
      {"ini_key_delete", 2, "Trying to change undefined INI file"},
      {"ini_section_delete", 1, "Trying to change undefined INI file"},
  };
  for (const auto& c : kCases) {
    // Each built-in gets as many arguments as it takes. The 4 is the default for the reads and the
    // value for the writes, which is why ini_read_real can still answer 4.
    const builtin_test::CValue result = c.argc == 3   ? Call(c.name, {"s", "k", 4})
                                        : c.argc == 2 ? Call(c.name, {"s", "k"})
                                                      : Call(c.name, {"s"});
    EXPECT_TRUE(Reported(c.message)) << c.name;
    if (std::string(c.name) == "ini_read_real") {
      EXPECT_EQ(result.Real(), 4) << "the default still comes back";
    } else {
      EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED)) << c.name;
    }
  }
}

}  // namespace
