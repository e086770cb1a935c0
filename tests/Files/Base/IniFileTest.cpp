// The INI reader and writer: the grammar (comments, quoting, dropped keys, repeated names, the
// byte-order mark), the exact bytes written back and their order, changes, the save-area rules
// for reading and writing, the "SYSTEM_COMMAND" flush and the options-file lookup.
#include "Files/Base/IniFile.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/SaveAreaFixture.h"

namespace {

// The value of section/key in an INI made from text, "<missing>" when there is none.
std::string Lookup(const std::string& text, const char* section, const char* key) {
  IniFile ini;
  ini.OpenFromString(text.c_str());
  // A null default tells a missing key apart from a key whose value is empty.
  const char* value = ini.ReadString(section, key, nullptr);
  return value ? value : "<missing>";
}

std::string Serialized(const std::string& text) {
  IniFile ini;
  ini.OpenFromString(text.c_str());
  // The text comes back even though nothing was changed; being clean only stops the write to disk.
  return ini.Serialize();
}

// Parses each row into a fresh INI and looks up one key. The quoting rows fit a closing quote that
// is the last one on the line: "say "hi" now" keeps its inner quotes, while "abc" xyz ends at abc.
// An empty value survives only when a quote opens it or the text ends right after '='; with a line
// break or a comment there, the key is dropped.
TEST(IniFileParse, Grammar) {
  const struct {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    const char* expected;
  } kCases[] = {
      {"plain", "[s]\nk=v\n", "s", "k", "v"},
      {"byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
      {"blanks around the name", "[s]\n  k \t= v\n", "s", "k", "v"},
      {"unquoted value before a comment", "[s]\nk=some text   ; note\n", "s", "k", "some text"},
      {"'#' starts a comment too", "[s]\nk=abc#def\n", "s", "k", "abc"},
      {"quoted value before a comment", "[s]\nk=\"a;b\" # note\n", "s", "k", "a;b"},
      {"blanks before the closing quote go", "[s]\nk=\"  a  \"\n", "s", "k", "  a"},
      {"apostrophes quote too", "[s]\nk='x y'\n", "s", "k", "x y"},
      {"quote opening at the line end", "[s]\nk=\"\nj=1\n", "s", "k", ""},
      {"unclosed quote runs to the line end", "[s]\nk=\"abc  \r\nj=1\r\n", "s", "k", "abc"},
      {"text after a closing quote is skipped", "[s]\nk=\"abc\" xyz\nj=1\n", "s", "k", "abc"},
      {"a value holding a double quote reads back whole", "[s]\nk=\"say \"hi\" now\"\r\n", "s", "k", "say \"hi\" now"},
      {"'=' with only a line break after it drops the key", "[s]\nk=\nj=1\n", "s", "k", "<missing>"},
      {"...and the next line is a key of its own", "[s]\nk=\nj=1\n", "s", "j", "1"},
      {"'=' followed by a comment drops the key", "[s]\nk= ; none\nj=1\n", "s", "k", "<missing>"},
      {"'=' ending the text stores an empty value", "[s]\nk=", "s", "k", ""},
      {"a line without '=' starts the next key's name", "[s]\nlonely\nk=v\n", "s", "lonely\nk", "v"},
      {"the later of two equal keys wins", "[s]\nk=1\nk=2\n", "s", "k", "2"},
      {"the later of two equal sections wins", "[s]\nk=1\n[s]\nj=2\n", "s", "k", "<missing>"},
      {"keys before the first section are ignored", "k=1\n[s]\nj=2\n", "s", "k", "<missing>"},
      {"a comment line ending in LF keeps the next line whole", "[s]\n;c\nkey=1\n", "s", "key", "1"},
      {"a comment line ending in CR LF too", "[s]\r\n# c\r\nkey=1\r\n", "s", "key", "1"},
      {"names are case-sensitive", "[S]\nK=1\n", "s", "k", "<missing>"},
      {"a section header's name is kept untrimmed", "[ my s ]\nk=1\n", " my s ", "k", "1"},
      {"keys may follow a header on its line", "[s] k=1\n", "s", "k", "1"},
      {"a first header without ']' gives an empty INI", "[s\nk=1\n", "s", "k", "<missing>"},
      {"a later header without ']' ends the text", "[a]\nk=1\n[b\nj=2\n", "a", "k", "1"},
      {"...and stores nothing after it", "[a]\nk=1\n[b\nj=2\n", "a", "j", "<missing>"},
  };
  for (const auto& c : kCases) {
    // A failing row does not stop the loop, so the row's description and input are printed to tell
    // which one it was.
    EXPECT_EQ(Lookup(c.text, c.section, c.key), c.expected) << c.what << "\ninput: " << c.text;
  }
}

// The default stands in only for a missing key. A value that is present is read as far as its
// leading number goes: "-7x" gives -7, and "x" gives 0, not 5.
TEST(IniFileParse, ReadIntAndDefaults) {
  IniFile ini;
  ini.OpenFromString("[n]\na=42\nb=-7x\nc=x\n");
  EXPECT_EQ(ini.ReadInt("n", "a", 5), 42);
  EXPECT_EQ(ini.ReadInt("n", "b", 5), -7);
  EXPECT_EQ(ini.ReadInt("n", "c", 5), 0);
  EXPECT_EQ(ini.ReadInt("n", "missing", 5), 5);
  EXPECT_STREQ(ini.ReadString("n", "missing", "d"), "d");
  EXPECT_EQ(ini.FindKey(nullptr, "a"), nullptr);
  EXPECT_EQ(ini.FindKey("n", nullptr), nullptr);
  // Reading, even of keys that do not exist, must not mark the INI as changed, or a later
  // Serialize would write a file for nothing.
  EXPECT_FALSE(ini.IsDirty());
}

// Parsed sections and keys are added at the head of their lists and written from the head, so the
// order is reversed on each pass; parsing the output and writing it again restores the first
// order. The same rule explains why the later of two equal keys wins a lookup: it is met first.
TEST(IniFileWrite, BytesAndOrder) {
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } kCases[] = {
      {"keys come back reversed, quoted, CR LF", "[a]\nk1 = 1\nk2 = 2\n", "[a]\r\nk2=\"2\"\r\nk1=\"1\"\r\n"},
      {"sections come back reversed", "[a]\nx=1\n[b]\ny=2\n", "[b]\r\ny=\"2\"\r\n[a]\r\nx=\"1\"\r\n"},
      {"both equal keys are written, the later first", "[s]\nk=1\nk=2\n", "[s]\r\nk=\"2\"\r\nk=\"1\"\r\n"},
      {"no byte-order mark, no comments", "\xEF\xBB\xBF; top\n[s]\nk=v ; c\n", "[s]\r\nk=\"v\"\r\n"},
      {"an empty section", "[e]\n", "[e]\r\n"},
      {"an empty INI", "", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(Serialized(c.text), c.expected) << c.what;
}

TEST(IniFileWrite, ChangesGoToTheHeadsOfTheLists) {
  IniFile ini;
  ini.OpenFromString("[a]\nk=1\n");
  // A new key goes to the head of its section and a new section to the head of the INI, while a
  // key that exists is changed in place. So j comes before k and [b] before [a], but k stays where
  // it was when it becomes 3.
  EXPECT_TRUE(ini.WriteString("a", "j", "2"));
  // A null value is stored as an empty one, while a null section or key name is refused further
  // down.
  EXPECT_TRUE(ini.WriteString("b", "x", nullptr));
  EXPECT_TRUE(ini.WriteString("a", "k", "3"));
  EXPECT_TRUE(ini.IsDirty());
  EXPECT_EQ(ini.Serialize(), "[b]\r\nx=\"\"\r\n[a]\r\nj=\"2\"\r\nk=\"3\"\r\n");
  // Serialize clears the changed mark, which lets the next checks show that failed deletes do not
  // set it.
  EXPECT_FALSE(ini.IsDirty());

  EXPECT_FALSE(ini.DeleteKey("a", "nope"));
  EXPECT_FALSE(ini.DeleteSection("nope"));
  EXPECT_FALSE(ini.IsDirty()) << "deleting nothing changes nothing";
  EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
  EXPECT_FALSE(ini.WriteString("a", nullptr, "v"));
  EXPECT_TRUE(ini.DeleteKey("a", "j"));
  EXPECT_TRUE(ini.DeleteSection("b"));
  EXPECT_TRUE(ini.IsDirty());
  EXPECT_EQ(ini.Serialize(), "[a]\r\nk=\"3\"\r\n");
}

TEST(IniFileWrite, ValueHoldingQuotesSurvivesARewrite) {
  IniFile first;
  first.OpenFromString("");
  first.WriteString("s", "k", "a \"quoted\" word");
  first.WriteString("s", "tail", "ends with \"");
  const std::string text = first.Serialize();
  // Inner quotes are written as they are, with no escaping. They read back whole because the value
  // runs to the last quote on its line: for tail, the first of the two final quotes is text and
  // the second closes the value.
  EXPECT_EQ(text, "[s]\r\ntail=\"ends with \"\"\r\nk=\"a \"quoted\" word\"\r\n");
  IniFile second;
  second.OpenFromString(text.c_str());
  EXPECT_STREQ(second.ReadString("s", "k", nullptr), "a \"quoted\" word");
  EXPECT_STREQ(second.ReadString("s", "tail", nullptr), "ends with \"");
}

// ---- Files ----

class IniFileOnDisk : public SaveAreaTest {};

// Reads fall back to the program folder when the save area has no copy, but writes go to the save
// area. After the first write the shipped file is hidden by the saved one, so the level read is 2
// although the shipped file still says 1.
TEST_F(IniFileOnDisk, ReadsTheProgramFolderAndWritesTheSaveArea) {
  Ship("settings.ini", "[game]\nlevel=1\n");
  IniFile ini;
  EXPECT_TRUE(ini.Open("settings.ini", false));
  EXPECT_STREQ(ini.ReadString("game", "level", nullptr), "1");
  ini.WriteString("game", "level", "2");
  // The result is ignored because the write is what matters: on a changed INI opened by name,
  // Serialize also saves the file.
  ini.Serialize();
  EXPECT_EQ(Read(Save("settings.ini")), "[game]\r\nlevel=\"2\"\r\n");
  EXPECT_EQ(Read(Program("settings.ini")), "[game]\nlevel=1\n") << "the shipped file is never written";

  // From now on the save area's copy is the one read.
  IniFile again;
  again.Open("settings.ini", false);
  EXPECT_STREQ(again.ReadString("game", "level", nullptr), "2");
}

TEST_F(IniFileOnDisk, MissingFileGivesAnEmptyINIThatKeepsItsName) {
  IniFile ini;
  // Open reports the missing file by returning false, but the INI is usable and remembers the
  // name, so the write below knows where to go.
  EXPECT_FALSE(ini.Open("sub/new.ini", false));
  EXPECT_EQ(ini.FindSection("any"), nullptr);
  ini.WriteString("s", "k", "v");
  EXPECT_EQ(ini.Serialize(), "[s]\r\nk=\"v\"\r\n");
  EXPECT_EQ(Read(Save("sub/new.ini")), "[s]\r\nk=\"v\"\r\n") << "missing folders are made";
}

TEST_F(IniFileOnDisk, CleanINIIsNotWritten) {
  Ship("settings.ini", "[game]\nlevel=1\n");
  IniFile ini;
  ini.Open("settings.ini", false);
  EXPECT_EQ(ini.Serialize(), "[game]\r\nlevel=\"1\"\r\n");
  // Read gives "<missing>" for a file that is not there, which shows that serializing an unchanged
  // INI created nothing in the save area.
  EXPECT_EQ(Read(Save("settings.ini")), "<missing>");
}

TEST_F(IniFileOnDisk, WriteOutsideBothPlacesIsRefusedAndLogged) {
  const std::string name = Outside("x.ini");
  IniFile ini;
  ini.Open(name.c_str(), false);
  ini.WriteString("s", "k", "v");
  EXPECT_EQ(ini.Serialize(), "[s]\r\nk=\"v\"\r\n") << "the text still comes back";
  EXPECT_EQ(Read(name), "<missing>");
  const std::string log = m_log.Take();
  EXPECT_NE(log.find("INI: [" + name + "] cannot be written: outside the program folder and the save area"),
            std::string::npos)
      << log;
  // The changed mark is cleared even though the write was refused, so serializing again without a
  // new change does not try the write a second time.
  EXPECT_FALSE(ini.IsDirty());
}

TEST_F(IniFileOnDisk, FailedWriteIsLoggedWithTheReason) {
  // A folder where the file should be: the replacement cannot be renamed over it.
  mkdir(Save("").c_str(), 0777);
  // mkdir makes one level only, so the save area itself has to be made before the folder inside
  // it.
  mkdir(Save("blocked.ini").c_str(), 0777);
  IniFile ini;
  ini.Open("blocked.ini", false);
  ini.WriteString("s", "k", "v");
  ini.Serialize();
  const std::string log = m_log.Take();
  // Only the start of the message is compared, since the reason after it depends on the system.
  EXPECT_NE(log.find("INI: [" + Save("blocked.ini") + "] cannot be written: "), std::string::npos) << log;
}

TEST_F(IniFileOnDisk, FlushCommandWritesAtOnceAndStoresNothing) {
  IniFile ini;
  ini.Open("progress.ini", false);
  ini.WriteString("save", "room", "3");
  // This exact section, key and value form a command and not data: the file is written during the
  // call, without Serialize, and the changed mark is cleared.
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
  EXPECT_EQ(Read(Save("progress.ini")), "[save]\r\nroom=\"3\"\r\n");
  EXPECT_FALSE(ini.IsDirty());
  EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);

  // Any other command stores nothing and writes nothing, but counts as a change.
  ini.WriteString("save", "room", "4");
  // Right section and key but the wrong value; the next call has the right value but another key.
  // Neither sets off a write, so the file still has room 3 while room 4 waits in memory.
  ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "LATER");
  ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW");
  EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
  EXPECT_EQ(Read(Save("progress.ini")), "[save]\r\nroom=\"3\"\r\n");
  EXPECT_TRUE(ini.IsDirty());
}

TEST_F(IniFileOnDisk, OptionsFileLookupForTheLoader) {
  Ship("options.ini", "[Windows]\nSleepMargin=4\n");
  IniLookup lookup;
  // On success the lookup is filled with a function taking a section and a key. It returns null
  // for a key that is not there, so the caller can keep its own default.
  ASSERT_TRUE(IniFile_Open(Program("options.ini").c_str(), &lookup));
  EXPECT_STREQ(lookup("Windows", "SleepMargin"), "4");
  EXPECT_EQ(lookup("Windows", "VertexBufferMethod"), nullptr);
  // The log gets the file's text as it was read, with its plain LF line ends, not the quoted CR LF
  // form that Serialize would give.
  EXPECT_NE(m_log.Take().find(Program("options.ini") + " file contents: [Windows]\nSleepMargin=4\n"),
            std::string::npos);

  IniLookup none;
  EXPECT_FALSE(IniFile_Open(Program("absent.ini").c_str(), &none));
}

}  // namespace
