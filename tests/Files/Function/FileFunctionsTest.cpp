// The file built-ins: the save-area rules for every way of opening a file (the older single file
// included), text reading and writing to the byte, binary handles and their errors, the handle
// limit, file management, listing with attribute filters, file-name helpers and the end of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Files/Function/FileBuiltinCallFixture.h"
#include "Platform/MemoryManager.h"
#include "Support/RuntimeErrorCapture.h"

namespace {

using builtin_test::Call;
using builtin_test::CValue;
using builtin_test::R;
using builtin_test::S;

// Adds nothing to the fixture beyond a suite name of its own. Each test plants files with Ship
// (program folder) or Saved (save area), runs built-ins through Call, R (a number back) or S (a
// string back), and then looks at the bytes on disk with Read.
class FileFunctionsTest : public FileBuiltinTest {};

// ---- The save-area rules ----

TEST_F(FileFunctionsTest, TextFilesReadTheProgramFolderAndWriteTheSaveArea) {
  Ship("levels/one.txt", "shipped\r\n");
  const double in = R("file_text_open_read", {"levels/one.txt"});
  ASSERT_GE(in, 1);
  // The string stops before the line end, so the shipped "\r\n" is not part of the result.
  EXPECT_EQ(S("file_text_read_string", {in}), "shipped");
  Call("file_text_close", {in});

  const double out = R("file_text_open_write", {"levels/one.txt"});
  ASSERT_GE(out, 1);
  Call("file_text_write_string", {out, "mine\n"});
  // Written text is held until the close, and Read gives "<missing>" for a file that is not there.
  // This check must come before the close.
  EXPECT_EQ(Read(Save("levels/one.txt")), "<missing>") << "nothing before the close";
  Call("file_text_close", {out});
  // The "\n" in the written string reaches the file as "\r\n": "mine\n" is five characters, the
  // file six bytes.
  EXPECT_EQ(Read(Save("levels/one.txt")), "mine\r\n");
  EXPECT_EQ(Read(Program("levels/one.txt")), "shipped\r\n");

  // The save area's copy is read from now on.
  const double again = R("file_text_open_read", {"levels/one.txt"});
  // The same name now leads to the save area, since reads look there before the program folder.
  // The handle is left open for TearDown to drop.
  EXPECT_EQ(S("file_text_read_string", {again}), "mine");
}

TEST_F(FileFunctionsTest, WritesOutsideBothPlacesAreRefused) {
  const std::string outside = Outside("x.txt");
  // Points into outside, so that string must stay unchanged as long as name is used.
  const char* name = outside.c_str();
  // A refused open gives -1 where a good one gives a handle of 1 or more, so scripts can test the
  // sign.
  EXPECT_EQ(R("file_text_open_write", {name}), -1);
  EXPECT_EQ(R("file_text_open_append", {name}), -1);
  EXPECT_EQ(R("file_bin_open", {name, 1}), -1);
  Ship("source.txt", "s");
  EXPECT_EQ(R("file_copy", {"source.txt", name}), -1);
  EXPECT_EQ(R("directory_create", {Outside("dir").c_str()}), 0);
  // The older calls use no handle, so a refused open shows up at the next write, which finds no
  // file open for writing.
  Call("file_open_write", {name});
  Call("file_write_string", {"x"});
  EXPECT_TRUE(Reported("File not opened for writing."));
  Call("file_close", {});
  EXPECT_EQ(Read(outside), "<missing>");
  EXPECT_FALSE(Directory_Exists(Outside("dir").c_str()));
  const std::string log = m_log.Take();
  // The refusal is logged with the full name, and the text, binary and copy built-ins each log a
  // failure line of their own as well.
  EXPECT_NE(log.find("Error! not allowing save with filename '" + outside + "'"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR!!! :: Failed to open file: " + outside), std::string::npos) << log;
  EXPECT_NE(log.find("Error opening binary file " + outside), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to open destination file " + outside), std::string::npos) << log;
}

// A link inside the save area would lead a write or a delete anywhere: a name through a linked
// folder, or naming a link, is refused as a name outside the save area is, and nothing outside
// is touched.
TEST_F(FileFunctionsTest, LinksInTheSaveAreaLeadNowhereOutsideIt) {
  Saved("own.txt", "mine");
  m_root.Write("elsewhere/kept.txt", "outside");
  // The link leads to the folder holding kept.txt, while alias.txt links straight to that file.
  // Between them they cover a link in the middle of a path and a link as its last part.
  ASSERT_EQ(symlink(Outside("").c_str(), Save("link").c_str()), 0);
  ASSERT_EQ(symlink(Outside("kept.txt").c_str(), Save("alias.txt").c_str()), 0);
  Ship("source.txt", "s");

  // A new file, an existing file and a direct link are tried in turn, because a check of the last
  // path part alone would miss the linked folder.
  EXPECT_EQ(R("file_text_open_write", {"link/x.txt"}), -1);
  EXPECT_EQ(R("file_text_open_append", {"link/kept.txt"}), -1);
  EXPECT_EQ(R("file_text_open_append", {"alias.txt"}), -1);
  EXPECT_EQ(R("file_bin_open", {"link/y.bin", 1}), -1);
  EXPECT_EQ(R("file_copy", {"source.txt", "link/copy.txt"}), -1);
  EXPECT_EQ(R("directory_create", {"link/made"}), 0);
  Call("file_delete", {"link/kept.txt"});
  Call("file_delete", {"alias.txt"});
  // Here the source is a plain file of the save area and the target is what gets refused, so
  // own.txt has to keep its place and its text.
  Call("file_rename", {"own.txt", "link/moved.txt"});
  // Destroying a folder takes its contents too, so following this link would remove kept.txt.
  Call("directory_destroy", {"link"});

  EXPECT_EQ(Read(Outside("kept.txt")), "outside");
  for (const char* made : {"x.txt", "y.bin", "copy.txt", "moved.txt"}) EXPECT_EQ(Read(Outside(made)), "<missing>");
  EXPECT_FALSE(Directory_Exists(Outside("made").c_str()));
  EXPECT_EQ(Read(Save("own.txt")), "mine");
  // lstat looks at the link itself, where stat would follow it to kept.txt.
  struct stat info;
  EXPECT_EQ(lstat(Save("alias.txt").c_str(), &info), 0) << "the link itself stays";
  const std::string log = m_log.Take();
  // The log names the full save-area path, not the name the script gave, hence Save(refused).
  for (const char* refused : {"link/x.txt", "link/kept.txt", "alias.txt", "link/made", "link/moved.txt"}) {
    EXPECT_NE(log.find("Error! not allowing save with filename '" + Save(refused) + "'"), std::string::npos)
        << refused << "\n"
        << log;
  }

  // Real folders of the save area still take writes, and deletes of its own files.
  const double file = R("file_text_open_write", {"real/x.txt"});
  // An ordinary subfolder still works, which shows that the refusals above come from the links and
  // not from the slash in the name.
  ASSERT_GE(file, 1);
  Call("file_text_close", {file});
  EXPECT_EQ(Read(Save("real/x.txt")), "");
  EXPECT_EQ(R("file_delete", {"real/x.txt"}), 1);
}

// Scripts name files with '\\' as the separator, as the game does with working_directory +
// "\\high_scores.txt".
TEST_F(FileFunctionsTest, BackslashesInScriptNamesAreSeparators) {
  File_SetWorkingDirectory(Program("").c_str());
  Ship("high_scores.txt", "scores\r\n");
  // Joins a path with '/' separators to a name led by one backslash ("\\" in the source is a
  // single character), so both kinds appear in one name.
  const std::string legacy = std::string(File_WorkingDirectory()) + "\\high_scores.txt";
  EXPECT_EQ(R("file_exists", {legacy.c_str()}), 1);
  const double in = R("file_text_open_read", {legacy.c_str()});
  ASSERT_GE(in, 1);
  EXPECT_EQ(S("file_text_read_string", {in}), "scores");
  Call("file_text_close", {in});

  // The blank in "slot 1" belongs to the folder name and must survive the change of separators.
  // The missing folders are made by the open.
  const double out = R("file_text_open_write", {"saves\\slot 1\\a.txt"});
  ASSERT_GE(out, 1);
  Call("file_text_close", {out});
  EXPECT_EQ(Read(Save("saves/slot 1/a.txt")), "");
  // A separator at the end of a folder name does no harm to the lookup.
  EXPECT_EQ(R("directory_exists", {"saves\\slot 1\\"}), 1);
  EXPECT_EQ(R("file_delete", {"saves\\slot 1\\a.txt"}), 1);
}

TEST_F(FileFunctionsTest, BinaryFilesFollowTheSameRules) {
  Ship("data.bin", std::string("\x01\x02\x03", 3));
  // Mode 2 reads and writes, starting from the existing bytes. The shipped file supplies them, but
  // the result is stored in the save area.
  const double both = R("file_bin_open", {"data.bin", 2});
  ASSERT_GE(both, 1);
  EXPECT_EQ(R("file_bin_size", {both}), 3);
  EXPECT_EQ(R("file_bin_read_byte", {both}), 1);
  // Only the low byte is kept: 0x1FF is stored as 0xFF. The read before it moved the position from
  // 0 to 1, so this replaces the second byte and leaves the position at 2.
  Call("file_bin_write_byte", {both, 0x1FF});
  EXPECT_EQ(R("file_bin_position", {both}), 2);
  // Position 3 is the end of the three bytes, so the write there makes the file grow to four.
  Call("file_bin_seek", {both, 3});
  Call("file_bin_write_byte", {both, 4});
  Call("file_bin_close", {both});
  EXPECT_EQ(Read(Save("data.bin")), std::string("\x01\xFF\x03\x04", 4));
  EXPECT_EQ(Read(Program("data.bin")), std::string("\x01\x02\x03", 3));

  const double reader = R("file_bin_open", {"data.bin", 0});
  EXPECT_EQ(R("file_bin_size", {reader}), 4) << "the save area's copy is found first";
  Call("file_bin_write_byte", {reader, 9});
  // Position 4 is just past the last of the four bytes, so the read gives 0 and reports an error.
  // The 0 alone could also be a stored byte.
  Call("file_bin_seek", {reader, 4});
  EXPECT_EQ(R("file_bin_read_byte", {reader}), 0);
  EXPECT_TRUE(Reported("Error reading byte."));
  Call("file_bin_close", {reader});
  EXPECT_EQ(Read(Save("data.bin")), std::string("\x01\xFF\x03\x04", 4)) << "mode 0 writes nothing back";

  // Mode 1 starts empty even though the save area holds four bytes under this name.
  const double writer = R("file_bin_open", {"data.bin", 1});
  EXPECT_EQ(R("file_bin_size", {writer}), 0);
  EXPECT_EQ(R("file_bin_read_byte", {writer}), 0);
  EXPECT_TRUE(Reported("Error reading byte."));
  Call("file_bin_write_byte", {writer, 7});
  // Rewriting drops the 7 and goes back to the start, so the 8 written next is the whole file.
  Call("file_bin_rewrite", {writer});
  Call("file_bin_write_byte", {writer, 8});
  Call("file_bin_close", {writer});
  EXPECT_EQ(Read(Save("data.bin")), "\x08");
}

TEST_F(FileFunctionsTest, OlderSingleFileFollowsTheSameRules) {
  Ship("old.txt", "first line\r\n12.5 next\r\n");
  Call("file_open_read", {"old.txt"});
  // Stops before the line end and leaves it unread. The read of a real that follows skips it on
  // the way to 12.5.
  EXPECT_EQ(S("file_read_string", {}), "first line");
  EXPECT_EQ(R("file_read_real", {}), 12.5);
  // Gives the rest of the line with its end, and "\r\n" in the file arrives as a single "\n". The
  // handle-based file_text_readln keeps both characters.
  EXPECT_EQ(S("file_readln", {}), " next\n");
  EXPECT_EQ(R("file_eof", {}), 0) << "the end is seen only once a read goes past it";
  EXPECT_EQ(S("file_read_string", {}), "");
  EXPECT_EQ(R("file_eof", {}), 1);

  Call("file_open_write", {"old.txt"});
  Call("file_write_string", {"a\nb"});
  // Reals are written ten characters wide with four decimals: 2.5 becomes four blanks and
  // "2.5000", right after the "b".
  Call("file_write_real", {2.5});
  Call("file_writeln", {});
  EXPECT_EQ(Read(Save("old.txt")), "<missing>");
  Call("file_close", {});
  EXPECT_EQ(Read(Save("old.txt")), "a\r\nb    2.5000\r\n");
  EXPECT_EQ(Read(Program("old.txt")), "first line\r\n12.5 next\r\n");

  // The save area has its own copy by now, so the append adds to that one and not to the shipped
  // text. No line end is added after the "c".
  Call("file_open_append", {"old.txt"});
  Call("file_write_string", {"c"});
  Call("file_close", {});
  EXPECT_EQ(Read(Save("old.txt")), "a\r\nb    2.5000\r\nc");
  EXPECT_TRUE(NothingReported());
}

TEST_F(FileFunctionsTest, ReadingTheOlderFileAfterAFailedOpenIsAnError) {
  // The failed open leaves no current file, and that is the state in which each call in the table
  // below has to report its message.
  Call("file_open_read", {"missing.txt"});
  EXPECT_TRUE(NothingReported()) << "a missing file is not reported";
  const struct {
    const char* name;
    const char* message;
  } kCases[] = {
      {"file_read_string", "File not opened for reading."}, {"file_readln", "File not opened for reading."},
      {"file_read_real", "File not opened for reading."},   {"file_eof", "File is not opened for reading."},
      {"file_writeln", "File not opened for writing."},
  };
  for (const auto& c : kCases) {
    Call(c.name, {});
    EXPECT_TRUE(Reported(c.message)) << c.name;
  }
  // Passing a number as the name raises a type error apart from the file error. The capture
  // collects those, so the count below covers just these two calls.
  RuntimeErrorCapture argumentErrors;
  Call("file_open_write", {0});
  EXPECT_TRUE(Reported("Error opening file for writing."));
  Call("file_open_append", {0});
  EXPECT_TRUE(Reported("Error opening file for appending."));
  EXPECT_EQ(argumentErrors.Texts().size(), 2u) << "each name argument's type error first";
}

TEST_F(FileFunctionsTest, AppendingToAShippedFileCopiesItIntoTheSaveArea) {
  Ship("log.txt", "shipped\r\n");
  // The file exists only in the program folder, so its text has to be carried over first.
  // Otherwise the save area would hold "more" alone and hide the shipped lines from later reads.
  const double file = R("file_text_open_append", {"log.txt"});
  ASSERT_GE(file, 1);
  Call("file_text_write_string", {file, "more"});
  Call("file_text_writeln", {file});
  Call("file_text_close", {file});
  EXPECT_EQ(Read(Save("log.txt")), "shipped\r\nmore\r\n");
  EXPECT_EQ(Read(Program("log.txt")), "shipped\r\n");
}

// ---- Text handles ----

TEST_F(FileFunctionsTest, ReadingALineAndItsEnd) {
  // Opens a reading handle on the text itself, with no file on disk. It takes a handle number from
  // the same table as text files.
  const double file = R("file_text_open_from_string", {"ab\r\nc"});
  EXPECT_EQ(S("file_text_read_string", {file}), "ab");
  // The position now stands at "\r\n". Asking about the line end does not consume it, as the next
  // read still returns both characters.
  EXPECT_EQ(R("file_text_eoln", {file}), 1);
  EXPECT_EQ(S("file_text_readln", {file}), "\r\n");
  EXPECT_EQ(S("file_text_read_string", {file}), "c");
  // The "c" has no line end, so reading it runs to the end of the text. A further readln gives an
  // empty string.
  EXPECT_EQ(R("file_text_eof", {file}), 1);
  EXPECT_EQ(S("file_text_readln", {file}), "");
  Call("file_text_close", {file});
}

TEST_F(FileFunctionsTest, ReadingRealsAndWritingThem) {
  const double in = R("file_text_open_from_string", {"  3.25\n-2 x"});
  EXPECT_EQ(R("file_text_read_real", {in}), 3.25);
  // The line end before -2 is skipped like a blank. The next read meets "x", which is no number,
  // and gives 0.
  EXPECT_EQ(R("file_text_read_real", {in}), -2);
  EXPECT_EQ(R("file_text_read_real", {in}), 0);

  const double out = R("file_text_open_write", {"reals.txt"});
  // Each real is written in its short form with one blank after it: "2.5 " and then "1e+08 ". The
  // older file_write_real pads to a fixed width instead.
  Call("file_text_write_real", {out, 2.5});
  Call("file_text_write_real", {out, 100000000});
  {
    RuntimeErrorCapture argumentErrors;
    Call("file_text_write_string", {out, 7});  // not a string: the type error, nothing written
    EXPECT_EQ(argumentErrors.Texts().size(), 1u);
  }
  Call("file_text_close", {out});
  EXPECT_EQ(Read(Save("reals.txt")), "2.5 1e+08 ");
}

TEST_F(FileFunctionsTest, TextHandleStatesAndMessages) {
  const double reader = R("file_text_open_from_string", {"x"});
  Call("file_text_write_string", {reader, "y"});
  EXPECT_TRUE(Reported("File not opened for writing."));
  const double writer = R("file_text_open_write", {"w.txt"});
  Call("file_text_read_string", {writer});
  EXPECT_TRUE(Reported("File is not opened for reading."));
  // Handles run from 1 to 31, so 0 and 32 lie just outside the range on either side, while 20 is
  // inside it but not open.
  Call("file_text_eof", {0});
  EXPECT_TRUE(Reported("File is not opened for reading."));
  Call("file_text_close", {32});
  EXPECT_TRUE(Reported("Trying to close text file that has not been opened."));
  Call("file_text_close", {20});
  EXPECT_TRUE(NothingReported()) << "a closed handle in range closes quietly";
  EXPECT_EQ(R("file_text_open_read", {"missing.txt"}), -1);
  EXPECT_TRUE(NothingReported());
  EXPECT_NE(m_log.Take().find("ERROR!!! :: Failed to open file: missing.txt"), std::string::npos);
  // A number instead of the text gives -1. The log message speaks of a filename although this call
  // takes contents.
  EXPECT_EQ(R("file_text_open_from_string", {5}), -1);
  EXPECT_NE(m_log.Take().find("ERROR!!! :: wrong type for filename"), std::string::npos);
}

TEST_F(FileFunctionsTest, At31OpenFilesTheNextIsRefusedAndTheLowestFreeIsReused) {
  // The text handles of the first pass are still open when the second starts, yet binary handles
  // count from 1 again: the two kinds have separate tables and separate limits.
  for (const char* kind : {"text", "binary"}) {
    const bool text = std::string(kind) == "text";
    for (int i = 1; i <= 31; ++i) {
      // Opening the same b.bin 31 times is allowed, as each open gets a handle of its own.
      const double handle = text ? R("file_text_open_from_string", {"x"}) : R("file_bin_open", {"b.bin", 1});
      ASSERT_EQ(handle, i) << kind;
    }
    const double refused = text ? R("file_text_open_from_string", {"x"}) : R("file_bin_open", {"b.bin", 1});
    EXPECT_EQ(refused, -1) << kind;
    EXPECT_TRUE(Reported("Cannot open another file (maximum exceeded).")) << kind;
    // With 7 and 3 both free, the next open must take 3. A script that keeps a closed handle's
    // number may therefore find itself using another file.
    Call(text ? "file_text_close" : "file_bin_close", {7});
    Call(text ? "file_text_close" : "file_bin_close", {3});
    const double reused = text ? R("file_text_open_from_string", {"x"}) : R("file_bin_open", {"b.bin", 1});
    EXPECT_EQ(reused, 3) << kind;
  }
}

TEST_F(FileFunctionsTest, BinaryHandleMessages) {
  const struct {
    const char* name;
    const char* message;
  } kCases[] = {
      {"file_bin_close", "Trying to close unopened file."}, {"file_bin_rewrite", "Trying to rewrite unopened file."},
      {"file_bin_position", "File is not opened."},         {"file_bin_size", "File is not opened."},
      {"file_bin_read_byte", "File is not opened."},
  };
  for (const auto& c : kCases) {
    // Below the range, in the range but not open, and above it: all three give the same message.
    // This differs from file_text_close, which is quiet for a closed handle in range.
    for (double handle : {0.0, 5.0, 32.0}) {
      Call(c.name, {handle});
      EXPECT_TRUE(Reported(c.message)) << c.name << " " << handle;
    }
  }
  EXPECT_EQ(R("file_bin_open", {"missing.bin", 0}), -1);
  EXPECT_NE(m_log.Take().find("Error opening binary file missing.bin"), std::string::npos);
}

// ---- Managing files ----

TEST_F(FileFunctionsTest, ExistsDeleteRenameCopy) {
  Ship("shipped.txt", "s");
  Saved("saved.txt", "v");
  EXPECT_EQ(R("file_exists", {"shipped.txt"}), 1);
  EXPECT_EQ(R("file_exists", {"saved.txt"}), 1);
  EXPECT_EQ(R("file_exists", {"none.txt"}), 0);

  // A refused delete or rename gives undefined and not 0, so the kind of the result is checked
  // here instead of its number.
  EXPECT_EQ(Call("file_delete", {"shipped.txt"}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Read(Program("shipped.txt")), "s") << "shipped files are never deleted";
  EXPECT_EQ(Call("file_rename", {"shipped.txt", "moved.txt"}).Kind(), uint32_t(VALUE_UNDEFINED));

  // Copying answers 0 for success and -1 for failure, unlike delete and rename, which answer 1
  // when done. The missing "sub" folder is made on the way.
  EXPECT_EQ(R("file_copy", {"shipped.txt", "sub/copy.txt"}), 0);
  EXPECT_EQ(Read(Save("sub/copy.txt")), "s");
  EXPECT_EQ(R("file_copy", {"none.txt", "x.txt"}), -1);
  EXPECT_NE(m_log.Take().find("Unable to open source file none.txt"), std::string::npos);

  EXPECT_EQ(R("file_rename", {"saved.txt", "renamed.txt"}), 1);
  EXPECT_EQ(Read(Save("renamed.txt")), "v");
  EXPECT_EQ(R("file_delete", {"renamed.txt"}), 1);
  EXPECT_EQ(R("file_exists", {"renamed.txt"}), 0);
}

TEST_F(FileFunctionsTest, Directories) {
  mkdir(Program("shipped_dir").c_str(), 0777);
  EXPECT_EQ(R("directory_exists", {"shipped_dir"}), 1);
  EXPECT_EQ(R("directory_exists", {"made/deep"}), 0);
  // Both levels are made by one call, although "made" does not exist yet.
  EXPECT_EQ(R("directory_create", {"made/deep"}), 1);
  EXPECT_TRUE(Directory_Exists(Save("made/deep").c_str()));
  EXPECT_EQ(R("directory_exists", {"made/deep"}), 1);
  // Removes the folder although "deep" is still inside it.
  Call("directory_destroy", {"made"});
  EXPECT_FALSE(Directory_Exists(Save("made").c_str()));
  Call("directory_destroy", {"shipped_dir"});
  EXPECT_TRUE(Directory_Exists(Program("shipped_dir").c_str())) << "only the save area is written";

  const double file = R("file_text_open_write", {"fresh/new.txt"});
  // The folder appears at the open, while the file's text waits for the close.
  EXPECT_EQ(R("directory_exists", {"fresh"}), 1) << "an opened file's folders are made at once";
  Call("file_text_close", {file});
}

TEST_F(FileFunctionsTest, ListingWithAttributeFilters) {
  Ship("a.sav", "shipped");
  Ship("b.sav", "b");
  Saved("a.sav", "saved");
  Saved("c.sav", "c");
  // A folder whose name fits the mask, to show that attributes and not names decide whether
  // folders are listed.
  mkdir(Save("d.sav").c_str(), 0777);
  chmod(Save("c.sav").c_str(), 0444);
  Ship("note.txt", "n");
  // Runs one whole search and joins the names with commas. An empty name ends the loop, so a mask
  // without matches gives "". There is one search at a time and no handle for it, which is why it
  // is closed before the next List starts.
  const auto List = [](const char* mask, double attributes) {
    std::string names = S("file_find_first", {mask, attributes});
    for (std::string next; !(next = S("file_find_next", {})).empty();) names += "," + next;
    Call("file_find_close", {});
    return names;
  };
  // Attribute 0 lists ordinary files, the read-only c.sav among them, but leaves out the folder
  // d.sav.
  EXPECT_EQ(List("*.sav", 0), "a.sav,c.sav,b.sav") << "save area first; its a.sav hides the shipped one";
  // 16 adds folders to the ordinary files; it does not limit the list to them.
  EXPECT_EQ(List("*.sav", 16), "a.sav,c.sav,d.sav,b.sav");
  EXPECT_EQ(List("*.sav", 1), "c.sav") << "read-only files only";
  EXPECT_EQ(List("*.*", 0), "a.sav,c.sav,b.sav,note.txt");
  EXPECT_EQ(List("*.none", 0), "");
  EXPECT_EQ(S("file_find_next", {}), "") << "no search is active";
  // 33 is 32, which a plain file like b.sav has, plus 1 for read-only, the same 1 that List passes
  // above. A missing file gives 0.
  EXPECT_EQ(R("file_attributes", {"c.sav", 0}), 33);
  EXPECT_EQ(R("file_attributes", {"b.sav", 0}), 32);
  EXPECT_EQ(R("file_attributes", {"none", 0}), 0);
  chmod(Save("c.sav").c_str(), 0644);
}

// ---- File names ----

TEST_F(FileFunctionsTest, FileNames) {
  // A new extension replaces everything from the last dot and is put in as given, so "a.txt" with
  // "png" becomes "apng". A dot is supplied only when the name had none: "a" with "png" becomes
  // "a.png". The last dot is sought in the whole path, so "dir.v2/file" with ".x" loses "/file" as
  // well and gives "dir.x".
  const struct {
    const char* name;
    const char* path;
    const char* second;  // null: one argument
    const char* expected;
  } kCases[] = {
      {"filename_change_ext", "a.txt", ".png", "a.png"},
      {"filename_change_ext", "a.txt", "png", "apng"},
      {"filename_change_ext", "a", "png", "a.png"},
      {"filename_change_ext", "a", ".png", "a.png"},
      {"filename_change_ext", "a", "", "a"},
      {"filename_change_ext", "dir.v2/file", ".x", "dir.x"},
      {"filename_name", "c:\\dir\\file.txt", nullptr, "file.txt"},
      {"filename_name", "dir/sub/file.txt", nullptr, "file.txt"},
      {"filename_name", "file.txt", nullptr, "file.txt"},
      {"filename_path", "dir/sub/file.txt", nullptr, "dir/sub\\"},
      {"filename_dir", "dir/sub/file.txt", nullptr, "dir/sub"},
      {"filename_path", "nowhere.txt", nullptr, ""},
      {"filename_dir", "nowhere.txt", nullptr, ""},
      {"filename_ext", "dir/file.tar.gz", nullptr, ".gz"},
      {"filename_drive", "c:\\dir", nullptr, "c:"},
      {"filename_drive", "/dir", nullptr, ""},
  };
  for (const auto& c : kCases) {
    const std::string result = c.second ? S(c.name, {c.path, c.second}) : S(c.name, {c.path});
    EXPECT_EQ(result, c.expected) << c.name << "(" << c.path << ")";
  }
  Ship("here.txt", "h");
  // A bare name that exists is answered with the folder it was found in, while "nowhere.txt" above
  // gives an empty string. The path form ends in a backslash and the dir form does not.
  EXPECT_EQ(S("filename_path", {"here.txt"}), m_root.At("app") + "\\");
  EXPECT_EQ(S("filename_dir", {"here.txt"}), m_root.At("app"));
}

TEST_F(FileFunctionsTest, CsvNeedsAFileName) {
  // A wrong type and a missing file both give -1; the reported message tells the first case apart.
  EXPECT_EQ(R("load_csv", {3}), -1);
  EXPECT_TRUE(Reported("load_csv - parameter should be a filename"));
  EXPECT_EQ(R("load_csv", {"missing.csv"}), -1);
}

TEST_F(FileFunctionsTest, EnvironmentAndParameters) {
  ScopedEnv variable("QUORVEL_TEST_VARIABLE", "value");
  EXPECT_EQ(S("environment_get_variable", {"QUORVEL_TEST_VARIABLE"}), "value");
  EXPECT_EQ(S("environment_get_variable", {"QUORVEL_NOT_SET_ANYWHERE"}), "");
  // -1 and the count itself lie just outside the valid indexes, and both give an empty string
  // instead of an error.
  EXPECT_EQ(S("parameter_string", {-1}), "");
  EXPECT_EQ(S("parameter_string", {R("parameter_count", {})}), "");
}

TEST(StringTrimCopy, TrimsControlBytesAndBlanksAndReplacesTheOldText) {
  const struct {
    const char* text;
    const char* expected;  // null: null
  } kCases[] = {{"  name\t\r\n", "name"}, {"a b", "a b"}, {" \x01 ", ""}, {nullptr, nullptr}};
  // The same pointer goes through every case, so each call has to replace the text left by the one
  // before. The text must come from the heap, since the function takes over the old one.
  char* held = VM_StrDup("old");
  // Blanks inside the text stay, as in "a b". Text made up of nothing but blanks and control bytes
  // becomes an empty string, while a null source leaves the pointer null.
  for (const auto& c : kCases) {
    String_TrimCopy(&held, c.text);
    if (c.expected) {
      EXPECT_STREQ(held, c.expected);
    } else {
      EXPECT_EQ(held, nullptr);
    }
  }
  MEM_FREE(held);
}

// ---- The end of a run ----

TEST_F(FileFunctionsTest, EndOfRunWritesBinaryFilesOnly) {
  const double binary = R("file_bin_open", {"end.bin", 1});
  Call("file_bin_write_byte", {binary, 65});
  const double text = R("file_text_open_write", {"end.txt"});
  Call("file_text_write_string", {text, "lost"});
  // Open binary files are written out here (65 is "A"), but text waiting for its close is dropped.
  // Both handles are deliberately still open at this point.
  File_CloseAll();
  EXPECT_EQ(Read(Save("end.bin")), "A");
  EXPECT_EQ(Read(Save("end.txt")), "<missing>");
  // The handle went with the close of all files, so closing it again is reported as for a handle
  // that was not opened.
  Call("file_bin_close", {binary});
  EXPECT_TRUE(Reported("Trying to close unopened file."));
}

}  // namespace
