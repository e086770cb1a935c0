// The buffer table and the buffer built-ins as compiled code calls them: index allocation, the
// argument checks and their reports, typed access, files, base64, and the asynchronous saves and
// loads with their groups, answered by event 72 in the next asynchronous pass (a save's writer
// held back to show that the pass waits for it and only it puts the file in place).
#include "Files/Buffer/Buffer_Manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/BufferFileFixture.h"
#include "Files/Buffer/Crc32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Runner/Error.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/RuntimeErrorCapture.h"

namespace {

using ds_test::Describe;
using ds_test::Held;
using ds_test::Real;

// What event 72 carried.
struct SaveLoadEvent {
  int32_t eventNumber;
  // The number that buffer_save_async, buffer_load_async or buffer_async_group_end returned for
  // the request.
  double id;
  // 1 when the request succeeded, 0 when it failed.
  double status;
  // Expected to be 0 for failed requests too, so the status is what tells the two apart.
  double error;
};

// Reads one number from the event's map by its name. A missing map or key gives -99, which no test
// expects, so it shows up as a failed comparison. The key is a string value made here and has to
// be freed again after the lookup.
double RealOf(int32_t map, const char* name) {
  CDS_Map* const object = DsMap_Get(map);
  if (!object) return -99;
  ScriptValue key = {};
  ScriptValue_InitString(&key, name);
  const DsMapPair* const pair = object->Find(key);
  ScriptValue_FreeToUndefined(&key);
  return pair ? pair->value.real : -99;
}

// Runs the built-ins by name against an empty buffer table and an empty request list. Because each
// test starts that way, the first buffer it makes has index 0, and tests can name literal indices
// that are known to be free.
class BufferManagerTest : public BufferFileFixture {
 protected:
  static void SetUpTestSuite() {
    // The built-ins are registered once for the process, and the lookup keeps a second
    // registration from happening when they are already there.
    int id = -1;
    if (!Code_Function_Find("buffer_create", &id)) InitBufferFunctions();
  }
  void SetUp() override {
    // The base class comes first because it makes the folders and points the file layer at them.
    // The resets after it drop what an earlier test may have left: containers, buffers, an open
    // group, requests and the last report.
    BufferFileFixture::SetUp();
    CRC32_InitTable();
    ds_test::ReleaseAllContainers();
    Buffer_DeleteAll();
    AsyncSaveLoad_Reset();
    Async_ForgetRequests();
    Error_Reset();
  }
  void TearDown() override {
    // Requests go before the buffers they may refer to, and the file layer is put back last, once
    // nothing above it is pending.
    Async_ForgetRequests();
    AsyncSaveLoad_Reset();
    Buffer_DeleteAll();
    ds_test::ReleaseAllContainers();
    Error_Reset();
    BufferFileFixture::TearDown();
  }

  // A string argument that lives until the test ends.
  ScriptValue Text(const char* text) {
    // The vector owns the Held, and the returned value refers to its text. Each Held has its own
    // allocation, so it stays at the same address when the vector grows.
    m_texts.push_back(std::make_unique<Held>(text));
    return **m_texts.back();
  }
  // The result comes back in its owner, so a string result stays valid as long as the caller keeps
  // the pointer.
  std::unique_ptr<Held> Call(const char* name, std::initializer_list<ScriptValue> arguments) {
    return ds_test::CallBuiltin(name, arguments);
  }
  // Gives the result as its kind and value, such as "real -1" or "undefined", so one comparison
  // checks both.
  std::string Result(const char* name, std::initializer_list<ScriptValue> arguments) {
    return Describe(**Call(name, arguments));
  }
  // For results that are an index or a request id. The number is read before the temporary owner
  // is destroyed at the end of the statement.
  int32_t Index(const char* name, std::initializer_list<ScriptValue> arguments) {
    return static_cast<int32_t>((**Call(name, arguments)).real);
  }
  // The last report when it holds the text; the report is then forgotten.
  static bool Reported(const char* text) {
    // An empty text asks for no report at all. It needs its own branch because strstr finds an
    // empty string in every text.
    const bool found = *text ? strstr(Error_LastText(), text) != nullptr : *Error_LastText() == '\0';
    Error_Reset();
    return found;
  }
  // A buffer holding the bytes (fixed unless told).
  int32_t BufferOf(const std::string& bytes, int kind = BUFFER_FIXED) {
    // Goes straight to the table, past the size and alignment checks of buffer_create. The bytes
    // are copied into the block without a buffer write, so the position does not move.
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), kind, 1);
    memcpy(Buffer_Get(index)->GetData(), bytes.data(), bytes.size());
    return index;
  }
  static std::string Bytes(int32_t index) {
    // The text is built with an explicit length, so zero bytes inside the block are kept and
    // compared too.
    const IBuffer* const buffer = Buffer_Get(index);
    if (!buffer) return "<no buffer>";
    return std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->GetSize()));
  }
  // One asynchronous pass; returns the events it performed.
  std::vector<SaveLoadEvent> Pass() {
    std::vector<SaveLoadEvent> events;
    // The map is read inside the callback, while its event is being delivered, and what is kept
    // afterwards is plain numbers. The events stay in the order of delivery, which some tests rely
    // on.
    Async_ProcessRequests([&](int32_t eventNumber) {
      const int32_t map = Async_LoadMap();
      events.push_back({eventNumber, RealOf(map, "id"), RealOf(map, "status"), RealOf(map, "error")});
    });
    return events;
  }

  // Owners of the strings that Text hands out; they are freed with the fixture, after TearDown has
  // run.
  std::vector<std::unique_ptr<Held>> m_texts;
};

// ---- The table ----

TEST_F(BufferManagerTest, TheTableHandsOutTheLowestFreeIndexAndDoublesWhenFull) {
  // An earlier test in the same process may have grown the table already, so the first growth can
  // be checked only when the capacity is still 0.
  const int32_t startCapacity = Buffer_TableCapacity();
  EXPECT_EQ(Index("buffer_create", {Real(4), Real(BUFFER_FIXED), Real(1)}), 0);
  if (startCapacity == 0) {
    EXPECT_EQ(Buffer_TableCapacity(), 32) << "the first growth makes 32 entries";
  }
  EXPECT_EQ(Index("buffer_create", {Real(4), Real(BUFFER_GROW), Real(1)}), 1);
  EXPECT_EQ(Index("buffer_create", {Real(4), Real(BUFFER_WRAP), Real(1)}), 2);
  // With 0 and 2 live, the next buffer has to take 1 again and not go on to 3.
  Call("buffer_delete", {Real(1)});
  EXPECT_EQ(Index("buffer_create", {Real(4), Real(BUFFER_VBUFFER), Real(1)}), 1);
  // Indices 0 to 2 are live, so this fills 3 to 31 and all 32 entries are taken. The buffer after
  // the loop is the 33rd and gets index 32.
  for (int32_t expected = 3; expected < 32; ++expected) {
    ASSERT_EQ(Index("buffer_create", {Real(1), Real(BUFFER_FAST), Real(1)}), expected);
  }
  EXPECT_EQ(Index("buffer_create", {Real(1), Real(BUFFER_FIXED), Real(1)}), 32);
  EXPECT_EQ(Buffer_TableCapacity(), 64) << "the 33rd live buffer doubles the table";

  RuntimeErrorCapture errors;
  // Index 5 is freed so that it is the lowest free one when the unknown kind 5 is refused. The
  // last line of the test then shows that the refusal did not use it up.
  Call("buffer_delete", {Real(5)});
  EXPECT_EQ(Buffer_Create(4, 5, 1), -1);
  EXPECT_EQ(
      errors.Last(),
      "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
  EXPECT_EQ(Buffer_Get(5), nullptr) << "the index taken for the refused kind stays free";
  EXPECT_EQ(Index("buffer_create", {Real(4), Real(BUFFER_FIXED), Real(1)}), 5);
}

TEST_F(BufferManagerTest, CreateChecksTheSizeFirstThenTheAlignment) {
  // The first row has both a bad size and a bad alignment, and the report names the size, which
  // fixes the order of the checks. The last rows mark the upper limit: 1024 is accepted and 1025
  // is not.
  const struct {
    double size;
    double alignment;
    const char* result;
    const char* report;
  } cases[] = {
      {0, 0, "real -1", "buffer_create: Illegal size"},
      {-4, 8, "real -1", "buffer_create: Illegal size"},
      {4, 0, "real -1", "buffer_create: Illegal alignment size"},
      {4, 1025, "real -1", "buffer_create: Illegal alignment size"},
      {4, 1024, "real 0", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Result("buffer_create", {Real(c.size), Real(BUFFER_GROW), Real(c.alignment)}), c.result)
        << c.size << " / " << c.alignment;
    EXPECT_TRUE(Reported(c.report)) << c.size << " / " << c.alignment;
  }
  // The refused rows made no buffer, so the one accepted row received index 0.
  EXPECT_EQ(Buffer_Get(0)->GetAlignment(), 1024);

  const int32_t fast = Index("buffer_create", {Real(2), Real(BUFFER_FAST), Real(1)});
  // A 16-bit write answered with -4 is the mark of the fast kind; the other kinds take that type.
  EXPECT_EQ(Result("buffer_write", {Real(fast), Real(BUFFER_S16), Real(1)}), "real -4") << "a fast buffer was made";
}

TEST_F(BufferManagerTest, BadIndicesGiveTheirReportAndAHarmlessResult) {
  BufferOf("live");  // index 0 exists; the others do not
  const ScriptValue file = Text("f.bin");
  // Index 7 was not handed out, -1 is below the table, and 1e12 does not fit in 32 bits. An empty
  // report means that the built-in has to stay silent. For buffer_copy a bad destination is
  // reported with the same text as a bad source.
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* result;
    const char* report;
  } cases[] = {
      {"buffer_write", {Real(7), Real(1), Real(1)}, "real -1", "Illegal Buffer Index"},
      {"buffer_write", {Real(-1), Real(1), Real(1)}, "real -1", "Illegal Buffer Index"},
      {"buffer_write", {Real(1e12), Real(1), Real(1)}, "real -1", "Illegal Buffer Index"},
      {"buffer_read", {Real(7), Real(1)}, "undefined", "Illegal Buffer Index"},
      {"buffer_peek", {Real(7), Real(0), Real(1)}, "undefined", "Illegal Buffer Index"},
      {"buffer_poke", {Real(7), Real(0), Real(1), Real(1)}, "undefined", "Illegal Buffer Index"},
      {"buffer_seek", {Real(7), Real(0), Real(0)}, "real -1", "Illegal Buffer Index"},
      {"buffer_get_size", {Real(7)}, "real -1", "Illegal Buffer Index"},
      {"buffer_tell", {Real(7)}, "real -1", "Illegal Buffer Index"},
      {"buffer_fill", {Real(7), Real(0), Real(1), Real(1), Real(1)}, "undefined", "Illegal Buffer Index"},
      {"buffer_resize", {Real(7), Real(8)}, "undefined", "Illegal Buffer Index"},
      {"buffer_md5", {Real(7), Real(0), Real(-1)}, "undefined", "Illegal Buffer Index"},
      {"buffer_sha1", {Real(7), Real(0), Real(-1)}, "undefined", "Illegal Buffer Index"},
      {"buffer_base64_encode", {Real(7), Real(0), Real(-1)}, "undefined", "Illegal Buffer Index"},
      {"buffer_save", {Real(7), file}, "real 0", "Illegal Buffer Index"},
      {"buffer_load_ext", {Real(7), file, Real(0)}, "undefined", "Illegal Buffer Index"},
      {"buffer_save_async", {Real(7), file, Real(0), Real(1)}, "real -1", "Illegal Buffer Index"},
      {"buffer_load_async", {Real(7), file, Real(0), Real(-1)}, "real -1", "Illegal Buffer Index"},
      {"buffer_delete", {Real(7)}, "undefined", ""},
      {"buffer_exists", {Real(7)}, "bool 0", ""},
      {"buffer_exists", {Real(0)}, "bool 1", ""},
      {"buffer_copy", {Real(0), Real(0), Real(1), Real(7), Real(0)}, "real 0", "Illegal Source Buffer Index"},
      {"buffer_copy", {Real(7), Real(0), Real(1), Real(0), Real(0)}, "real 0", "Illegal Source Buffer Index"},
      {"buffer_get_address", {Real(7)}, "undefined", "buffer_get_address: Illegal Buffer Index"},
      {"buffer_get_surface",
       {Real(7), Real(0), Real(0), Real(0), Real(0)},
       "undefined",
       "Error in buffer_get_surface(): Illegal Buffer Index"},
      {"buffer_set_surface",
       {Real(7), Real(0), Real(0), Real(0), Real(0)},
       "undefined",
       "Error in buffer_set_surface(): Illegal Buffer Index"},
  };
  for (const auto& c : cases) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
    // The built-in takes an array of pointers to values it may change, so each row is copied
    // first. The copy is not resized after the pointers are taken, which keeps them valid.
    std::vector<ScriptValue> values = c.args;
    std::vector<ScriptValue*> pointers;
    for (ScriptValue& value : values) pointers.push_back(&value);
    Held result;
    VM_CallBuiltin(nullptr, nullptr, result.get(), static_cast<int>(values.size()), id, pointers.data());
    EXPECT_EQ(Describe(*result), c.result)
        << c.name << " with " << ds_test::DescribeCells(c.args.data(), c.args.size());
    EXPECT_TRUE(Reported(c.report)) << c.name << " should report \"" << c.report << "\"";
  }
  // After all the refused calls the one real buffer is unchanged and no save or load has been
  // queued.
  EXPECT_EQ(Bytes(0), "live");
  EXPECT_EQ(Async_PendingCount(), 0);
}

TEST_F(BufferManagerTest, TooFewArgumentsArriveAsUndefined) {
  RuntimeErrorCapture errors;
  // A missing index is treated like a bad one: the call still returns, with -1 and the usual
  // report.
  EXPECT_EQ(Result("buffer_write", {}), "real -1");
  EXPECT_TRUE(Reported("Illegal Buffer Index"));
  EXPECT_FALSE(errors.Texts().empty()) << "the getters report the missing arguments";
}

// ---- Typed access ----

TEST_F(BufferManagerTest, EveryTypeReadsBackWhatWasWritten) {
  // One byte of room makes the writes grow the block. With alignment 1 the values follow each
  // other without gaps: the first at offset 0, the second at 1, the third at 2 and 3.
  const int32_t buffer = Index("buffer_create", {Real(1), Real(BUFFER_GROW), Real(1)});
  const struct {
    int type;
    ScriptValue written;
    const char* read;
  } cases[] = {
      {BUFFER_U8, Real(200), "real 200"},
      {BUFFER_S8, Real(-100), "real -100"},
      {BUFFER_U16, Real(65000), "real 65000"},
      {BUFFER_S16, Real(-30000), "real -30000"},
      {BUFFER_U32, Real(4000000000.0), "real 4000000000"},
      {BUFFER_S32, Real(-2000000000), "real -2000000000"},
      {BUFFER_F32, Real(1.5), "real 1.5"},
      {BUFFER_F64, Real(0.1), "real 0.10000000000000001"},
      {BUFFER_BOOL, Real(0.75), "real 1"},
      {BUFFER_STRING, Text("zero ended"), "string \"zero ended\""},
      {BUFFER_U64, ds_test::Int64(int64_t(1) << 40), "int64 1099511627776"},
      {BUFFER_TEXT, Text("tail"), "string \"tail\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Result("buffer_write", {Real(buffer), Real(c.type), c.written}), "real 0") << "type " << c.type;
  }
  // The position is at the end after the writes. From 0, the reads have to ask for the types in
  // the order written, since each one starts where the one before it ended.
  EXPECT_EQ(Result("buffer_seek", {Real(buffer), Real(0), Real(0)}), "real 0");
  for (const auto& c : cases) {
    EXPECT_EQ(Result("buffer_read", {Real(buffer), Real(c.type)}), c.read) << "type " << c.type;
  }
  // Offset 1 is the signed byte, right behind the single unsigned byte at 0.
  EXPECT_EQ(Result("buffer_peek", {Real(buffer), Real(1), Real(BUFFER_S8)}), "real -100");
  Call("buffer_poke", {Real(buffer), Real(0), Real(BUFFER_U8), Real(7)});
  EXPECT_EQ(Result("buffer_peek", {Real(buffer), Real(0), Real(BUFFER_U8)}), "real 7");
  EXPECT_TRUE(Reported(""));
}

TEST_F(BufferManagerTest, AReadPastTheEndReportsAndGivesZero) {
  const int32_t buffer = Index("buffer_create", {Real(4), Real(BUFFER_FIXED), Real(1)});
  // Four bytes fill the block exactly, so the position is 4 and even a single byte more is
  // refused.
  EXPECT_EQ(Result("buffer_write", {Real(buffer), Real(BUFFER_U32), Real(1)}), "real 0");
  EXPECT_EQ(Result("buffer_tell", {Real(buffer)}), "real 4");
  EXPECT_EQ(Result("buffer_write", {Real(buffer), Real(BUFFER_U8), Real(1)}), "real -2");
  // The script gets 0, not the buffer's error code, so the report is what tells this from a stored
  // 0.
  EXPECT_EQ(Result("buffer_read", {Real(buffer), Real(BUFFER_U8)}), "real 0");
  EXPECT_TRUE(Reported("Attempting to read from outside the buffer, returning 0"));

  Call("buffer_seek", {Real(buffer), Real(0), Real(0)});
  // There is data at position 0, so the 0 comes from the type and not from the end of the block.
  // The earlier report was cleared by Reported, which is what makes the check for silence below
  // meaningful.
  EXPECT_EQ(Result("buffer_read", {Real(buffer), Real(BUFFER_F16)}), "real 0");
  EXPECT_TRUE(Reported("")) << "an unsupported type gives 0 without a message";
  EXPECT_EQ(Result("buffer_get_size", {Real(buffer)}), "real 4");
  // An explicit resize works on a fixed buffer too; its kind stops only growth by writing.
  Call("buffer_resize", {Real(buffer), Real(9)});
  EXPECT_EQ(Result("buffer_get_size", {Real(buffer)}), "real 9");
}

TEST_F(BufferManagerTest, ABufferInUseIsKeptAndTheSameBufferIsNoCopyTarget) {
  const int32_t buffer = BufferOf("abcd");
  // A use count above zero blocks the delete. It is dropped again below so that the delete at the
  // end of the test can go through.
  Buffer_Get(buffer)->AddUse();
  Call("buffer_delete", {Real(buffer)});
  EXPECT_TRUE(Reported("Cannot delete buffer, it's in use"));
  EXPECT_EQ(Result("buffer_exists", {Real(buffer)}), "bool 1");
  Buffer_Get(buffer)->DropUse();

  // The result is 0 for this refusal as well, so the report and the unchanged bytes are what show
  // it.
  EXPECT_EQ(Result("buffer_copy", {Real(buffer), Real(0), Real(2), Real(buffer), Real(2)}), "real 0");
  EXPECT_TRUE(Reported("Source and Destination buffers can't be the same"));
  EXPECT_EQ(Bytes(buffer), "abcd");
  const int32_t other = BufferOf("....");
  // Two bytes from source offset 1, "bc", land at destination offset 2.
  Call("buffer_copy", {Real(buffer), Real(1), Real(2), Real(other), Real(2)});
  EXPECT_EQ(Bytes(other), "..bc");

  // The range starts at 1 and is 2 bytes long, so bytes 1 and 2 change and the "c" at 3 stays.
  Call("buffer_fill", {Real(other), Real(1), Real(BUFFER_U8), Real('z'), Real(2)});
  EXPECT_EQ(Bytes(other), ".zzc");

  Call("buffer_delete", {Real(buffer)});
  EXPECT_EQ(Result("buffer_exists", {Real(buffer)}), "bool 0");
}

TEST_F(BufferManagerTest, SizesAddressesDigestsAndBase64) {
  // Strings and texts have no fixed size and give 0, and so do the numbers 0 and 14.
  const struct {
    int type;
    const char* size;
  } sizes[] = {{BUFFER_U8, "real 1"},  {BUFFER_S16, "real 2"}, {BUFFER_F16, "real 2"},    {BUFFER_S32, "real 4"},
               {BUFFER_F64, "real 8"}, {BUFFER_U64, "real 8"}, {BUFFER_STRING, "real 0"}, {BUFFER_TEXT, "real 0"},
               {0, "real 0"},          {14, "real 0"}};
  for (const auto& s : sizes) EXPECT_EQ(Result("buffer_sizeof", {Real(s.type)}), s.size) << s.type;

  const int32_t buffer = BufferOf("abc");
  const auto address = Call("buffer_get_address", {Real(buffer)});
  EXPECT_EQ((**address).Kind(), uint32_t(VALUE_PTR));
  // The script receives the block's own address and not a copy, so what is written through it
  // changes the buffer.
  EXPECT_EQ((**address).ptr, Buffer_Get(buffer)->GetData());

  // A length of -1 means up to the end of the buffer. These are the widely published MD5 and SHA-1
  // digests of "abc".
  EXPECT_EQ(Result("buffer_md5", {Real(buffer), Real(0), Real(-1)}), "string \"900150983cd24fb0d6963f7d28e17f72\"");
  EXPECT_EQ(Result("buffer_sha1", {Real(buffer), Real(0), Real(-1)}),
            "string \"a9993e364706816aba3e25717850c26c9cd0d89d\"");
  EXPECT_EQ(Result("buffer_base64_encode", {Real(buffer), Real(0), Real(-1)}), "string \"YWJj\"");

  // Four base64 characters carry three bytes, yet the new buffer has 7: "abc" and four zeros. The
  // expected string is given its length because it would otherwise end at the first zero.
  const int32_t decoded = Index("buffer_base64_decode", {Text("YWJj")});
  EXPECT_EQ(Bytes(decoded), std::string("abc\0\0\0\0", 7));
  EXPECT_EQ(Buffer_Get(decoded)->GetType(), BUFFER_GROW);
  // Decoding starts at offset 1, so the "a" before it stays, "b" becomes "z" and "c" becomes 0.
  Call("buffer_base64_decode_ext", {Real(buffer), Text("eg=="), Real(1)});
  EXPECT_EQ(Bytes(buffer), std::string("az\0", 3)) << "the decoded byte, then the block's zeros up to the end";

  RuntimeErrorCapture errors;
  // A number where the base64 text belongs gives -1 and the same report as a file that cannot be
  // loaded.
  EXPECT_EQ(Result("buffer_base64_decode", {Real(3)}), "real -1");
  EXPECT_TRUE(Reported("Cannot load buffer file"));
}

// ---- Files ----

TEST_F(BufferManagerTest, SaveAndLoadThroughTheFileLayer) {
  const int32_t buffer = BufferOf("0123456789");
  // The result is 0 for a bad index too, so the file's content is the real check that the save
  // worked.
  EXPECT_EQ(Result("buffer_save", {Real(buffer), Text("all.bin")}), "real 0");
  EXPECT_EQ(TempFolder::Read(SaveArea("all.bin")), "0123456789");
  // Offset 2 and size 3 select "234".
  Call("buffer_save_ext", {Real(buffer), Text("part.bin"), Real(2), Real(3)});
  EXPECT_EQ(TempFolder::Read(SaveArea("part.bin")), "234");

  const int32_t loaded = Index("buffer_load", {Text("part.bin")});
  EXPECT_GE(loaded, 0);
  EXPECT_EQ(Bytes(loaded), "234");
  EXPECT_EQ(Result("buffer_load", {Text("nowhere.bin")}), "real -1");
  EXPECT_TRUE(Reported("Cannot load buffer file"));

  // This file exists in the program's folder and not in the save area, so the load has to fall
  // back to that folder.
  Ship("shipped.bin", "ABCDEFGH");
  // From offset 7 a block of 10 has room for 3 of the 8 bytes, and the rest are dropped.
  Call("buffer_load_ext", {Real(buffer), Text("shipped.bin"), Real(7)});
  EXPECT_EQ(Bytes(buffer), "0123456ABC") << "a fixed buffer takes what fits";
  // Takes 2 bytes from file offset 5, "FG", to buffer offset 4. The 3-byte buffer grows to 4 + 2 =
  // 6, and the skipped byte 3 is 0.
  Call("buffer_load_partial", {Real(loaded), Text("shipped.bin"), Real(5), Real(2), Real(4)});
  EXPECT_EQ(Bytes(loaded), std::string("234\0FG", 6)) << "a grow buffer grows to exactly what it needs";
}

// ---- Asynchronous saves and loads ----

TEST_F(BufferManagerTest, ASaveOutsideAGroupIsWrittenIntoDefaultByTheNextPass) {
  const int32_t buffer = BufferOf("abcdef");
  // Offset 1 and size 4 select "bcde". With no group open the call starts the request itself and
  // returns its id.
  const int32_t id = Index("buffer_save_async", {Real(buffer), Text("slot.sav"), Real(1), Real(4)});
  EXPECT_GE(id, 0);
  EXPECT_EQ(TempFolder::Read(SaveArea("default/slot.sav")), "<missing>") << "nothing is written during the call";
  memcpy(Buffer_Get(buffer)->GetData(), "XXXXXX", 6);  // saved as it was at the call
  // The delete goes through and the save still succeeds, so the pending request neither marks the
  // buffer as in use nor needs it any more.
  Call("buffer_delete", {Real(buffer)});

  const std::vector<SaveLoadEvent> events = Pass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventNumber, 72);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(events[0].error, 0);
  EXPECT_EQ(TempFolder::Read(SaveArea("default/slot.sav")), "bcde");
  EXPECT_EQ(Async_PendingCount(), 0);
  // An event is delivered once; a second pass has nothing left to perform.
  EXPECT_TRUE(Pass().empty());
}

// The names in a folder.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator throws when the folder does not exist, and its order is unspecified, so callers
  // compare with a single expected name.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// A writer that stops before each file until the test lets it go.
class CHeldWriter {
 public:
  CHeldWriter() {
    // The hook captures this object, so the object must outlive its installation; the destructor
    // puts the replaced hook back.
    m_replaced = AsyncSaveLoad_SetWriterHook([this](const char* path) {
      std::unique_lock lock(m_mutex);
      // The path is recorded before the wait, so AwaitFiles can return while the writer is still
      // held here.
      m_paths.push_back(path);
      // Once set, the flag stays set, so one file handled on the main thread is enough to be
      // noticed.
      m_onMain = m_onMain || std::this_thread::get_id() == m_main;
      m_changed.notify_all();
      // Waiting gives up the mutex, which lets the test call Paths and RanOnMain meanwhile. After
      // Release the condition is already true, so later files pass without stopping.
      m_changed.wait(lock, [this] { return m_released; });
    });
  }
  ~CHeldWriter() {
    // Release comes first: a test that ends early would otherwise leave the writer thread waiting
    // in the hook.
    Release();
    AsyncSaveLoad_SetWriterHook(m_replaced);
  }
  // The installed hook keeps a pointer to this object, so a copy would not be the one the writer
  // is held by.
  CHeldWriter(const CHeldWriter&) = delete;
  CHeldWriter& operator=(const CHeldWriter&) = delete;
  // Waits (with no bound on a healthy writer) until the writer has reached count files.
  void AwaitFiles(size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_paths.size() >= count; });
  }
  void Release() {
    const std::lock_guard lock(m_mutex);
    m_released = true;
    // The writer and AwaitFiles wait on the same condition variable, so all waiters are woken and
    // each checks its own condition.
    m_changed.notify_all();
  }
  // Returns a copy made under the lock, since the writer may add a path at any moment.
  std::vector<std::string> Paths() {
    const std::lock_guard lock(m_mutex);
    return m_paths;
  }
  bool RanOnMain() {
    const std::lock_guard lock(m_mutex);
    return m_onMain;
  }

 private:
  AsyncSaveWriterHook m_replaced;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_paths;
  bool m_released = false;
  bool m_onMain = false;
  // Set on the thread that creates the object, which is the test's own. Member initialisers run
  // before the constructor's body, so the value is there before the hook can be called.
  const std::thread::id m_main = std::this_thread::get_id();
};

TEST_F(BufferManagerTest, ASaveIsWrittenOffTheMainThreadAndPutInPlaceByThePassThatWaitsForIt) {
  // The hook has to be installed before the save is queued, or the writer could pass the file
  // without stopping.
  CHeldWriter writer;
  PutInSaveArea("default/slot.sav", "old");
  const int32_t buffer = BufferOf("new bytes");
  const int32_t id = Index("buffer_save_async", {Real(buffer), Text("slot.sav"), Real(0), Real(9)});
  ASSERT_GE(id, 0);
  // Without this wait the checks below could run before the writer thread has reached its file.
  writer.AwaitFiles(1);
  EXPECT_FALSE(writer.RanOnMain());
  ASSERT_EQ(writer.Paths().size(), 1u);
  EXPECT_NE(writer.Paths()[0].find("default/slot.sav"), std::string::npos) << writer.Paths()[0];
  EXPECT_EQ(TempFolder::Read(SaveArea("default/slot.sav")), "old") << "the call returns while the writer is held";

  // The pass is where the event is due: it waits for the held writer, then delivers.
  std::thread releaser([&] { writer.Release(); });
  // A pass blocks this thread until the write is done, so the release has to come from another
  // one. The result is the same whether the release happens before or during the pass.
  const std::vector<SaveLoadEvent> events = Pass();
  // Joined before the next ASSERT, because returning with a joinable thread would end the program.
  releaser.join();
  ASSERT_EQ(events.size(), 1u) << "a slow write moves its event to no later pass";
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(TempFolder::Read(SaveArea("default/slot.sav")), "new bytes");
  EXPECT_EQ(Names(SaveArea("default")), std::vector<std::string>{"slot.sav"}) << "no new file left";
}

TEST_F(BufferManagerTest, ASaveForgottenBeforeItsPassLeavesTheOldFileAndNoNewOne) {
  CHeldWriter writer;
  PutInSaveArea("default/slot.sav", "old");
  const int32_t buffer = BufferOf("new");
  ASSERT_GE(Index("buffer_save_async", {Real(buffer), Text("slot.sav"), Real(0), Real(3)}), 0);
  writer.AwaitFiles(1);
  writer.Release();
  // The writer has been let go, so the new bytes may be on disk by now. The old content still
  // stands because putting the file in place is left to the pass, and that does not happen here.
  Async_ForgetRequests();
  EXPECT_EQ(TempFolder::Read(SaveArea("default/slot.sav")), "old");
  EXPECT_EQ(Names(SaveArea("default")), std::vector<std::string>{"slot.sav"});
}

TEST_F(BufferManagerTest, AGroupSaveWritesEveryFileIntoItsFolderWhenTheGroupEnds) {
  const int32_t buffer = BufferOf("first second");
  Call("buffer_async_group_begin", {Text("slot1")});
  // Inside a group -1 is the normal answer and not a failure: the one id for all its files comes
  // from buffer_async_group_end.
  EXPECT_EQ(Result("buffer_save_async", {Real(buffer), Text("a.sav"), Real(0), Real(5)}), "real -1");
  EXPECT_EQ(Result("buffer_save_async", {Real(buffer), Text("sub/b.sav"), Real(6), Real(6)}), "real -1");
  EXPECT_TRUE(Pass().empty()) << "nothing starts before the group ends";
  const int32_t id = Index("buffer_async_group_end", {});
  EXPECT_GE(id, 0);
  const std::vector<SaveLoadEvent> events = Pass();
  ASSERT_EQ(events.size(), 1u) << "one event for the whole group";
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(TempFolder::Read(SaveArea("slot1/a.sav")), "first");
  // The file name may hold a folder of its own, which the save creates inside the group's folder.
  EXPECT_EQ(TempFolder::Read(SaveArea("slot1/sub/b.sav")), "second");
}

TEST_F(BufferManagerTest, ASaveThatCannotBeWrittenCompletesWithStatusZeroAndIsLogged) {
  const int32_t buffer = BufferOf("data");
  mkdir(SaveArea("").c_str(), 0777);
  mkdir(SaveArea("default").c_str(), 0777);
  // A folder that stands where the file should go makes this one save fail.
  mkdir(SaveArea("default/blocked").c_str(), 0777);
  const int32_t blocked = Index("buffer_save_async", {Real(buffer), Text("blocked"), Real(0), Real(4)});
  const int32_t fine = Index("buffer_save_async", {Real(buffer), Text("fine.sav"), Real(0), Real(4)});
  const std::vector<SaveLoadEvent> events = Pass();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, fine) << "requests are linked at the head: the newer one comes out first";
  EXPECT_EQ(events[0].status, 1) << "one failed request holds up no other";
  EXPECT_EQ(events[1].id, blocked);
  EXPECT_EQ(events[1].status, 0);
  // The error number stays 0 even for the failed save.
  EXPECT_EQ(events[1].error, 0);
  EXPECT_EQ(TempFolder::Read(SaveArea("default/fine.sav")), "data");
  // The line is matched up to the colon, since the reason that follows depends on the system.
  EXPECT_TRUE(Logged("default/blocked] cannot be written: "));
}

TEST_F(BufferManagerTest, ASaveRangeOutsideTheBufferIsRefused) {
  const int32_t buffer = BufferOf("abcd");
  // With 4 bytes, 0 + 5 and 3 + 2 both end at 5, one past the end. A negative offset or size is
  // refused too: here -1 does not mean up to the end.
  const struct {
    double offset;
    double size;
  } ranges[] = {{0, 5}, {3, 2}, {-1, 2}, {0, -1}};
  for (const auto& r : ranges) {
    EXPECT_EQ(Result("buffer_save_async", {Real(buffer), Text("x.sav"), Real(r.offset), Real(r.size)}), "real -1")
        << r.offset << ", " << r.size;
    EXPECT_TRUE(Reported("buffer_save_async: the range lies outside the buffer")) << r.offset << ", " << r.size;
  }
  EXPECT_EQ(Async_PendingCount(), 0);
  // Offset 4 is the end of the buffer, which is allowed as long as no bytes are asked for.
  EXPECT_GE(Index("buffer_save_async", {Real(buffer), Text("x.sav"), Real(4), Real(0)}), 0)
      << "an empty range is a file";
}

TEST_F(BufferManagerTest, ALoadLooksInTheGroupFolderThenUnderTheBareName) {
  Ship("level.dat", "xyz");
  const int32_t buffer = BufferOf("..");
  // A size of -1 loads the whole file. Its 3 bytes at offset 2 need 5, so the 2-byte buffer grows
  // although it is fixed.
  const int32_t id = Index("buffer_load_async", {Real(buffer), Text("level.dat"), Real(2), Real(-1)});
  // The file is looked up during the call, which logs it, while its bytes are read later by the
  // request.
  EXPECT_TRUE(Logged("LOAD: checking file level.dat"));
  EXPECT_TRUE(Logged("LOAD: numFiles 1, numBundleFiles 1"));
  EXPECT_EQ(Bytes(buffer), "..") << "nothing is read during the call";
  std::vector<SaveLoadEvent> events = Pass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(Bytes(buffer), "..xyz") << "every kind grows to exactly offset + bytes";

  PutInSaveArea("default/level.dat", "saved");
  // Both folders now hold the name. Two bytes of "saved" replace the dots at the front, and the
  // buffer keeps its size, so "xyz" stays.
  Index("buffer_load_async", {Real(buffer), Text("level.dat"), Real(0), Real(2)});
  events = Pass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Bytes(buffer), "saxyz") << "the group's folder in the save area comes first";

  // A missing file does not stop the request from starting; the failure arrives as an event with
  // status 0.
  Index("buffer_load_async", {Real(buffer), Text("absent.dat"), Real(0), Real(-1)});
  events = Pass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 0);
  EXPECT_EQ(events[0].error, 0);
}

TEST_F(BufferManagerTest, ABufferDeletedWhileItsLoadIsPendingIsNeverTouched) {
  Ship("level.dat", "xyz");
  const int32_t doomed = BufferOf("....");
  Index("buffer_load_async", {Real(doomed), Text("level.dat"), Real(0), Real(-1)});
  Call("buffer_delete", {Real(doomed)});
  // The new buffer takes the freed index, so a request that went by the index alone would load
  // into the wrong buffer.
  const int32_t successor = BufferOf("keep");
  ASSERT_EQ(successor, doomed) << "the index was handed out again";
  const std::vector<SaveLoadEvent> events = Pass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 0);
  EXPECT_EQ(Bytes(successor), "keep");
  EXPECT_TRUE(Logged("BUFFER: [level.dat] not loaded: its buffer was deleted"));
}

TEST_F(BufferManagerTest, TheGroupProtocolRefusesWhatItCannotDo) {
  RuntimeErrorCapture errors;
  const int32_t buffer = BufferOf("abcd");

  // No group is open at this point, so there is nothing to end.
  EXPECT_EQ(Result("buffer_async_group_end", {}), "real -1");
  EXPECT_EQ(errors.Last(), "no matching buffer_group_begin");

  for (const char* name : {"two words", "tab\there", "back\\slash", "a/b", "line\nend"}) {
    // Each name has to cause its own report; without the clear, the one before it would satisfy
    // the check. A refused name opens no group either, or the next begin would report a second
    // group instead.
    errors.Clear();
    Call("buffer_async_group_begin", {Text(name)});
    EXPECT_EQ(errors.Last(), "Group name should not contain whitespace or slash characters.") << name;
  }

  errors.Clear();
  Call("buffer_async_group_begin", {Text("g")});
  // The second begin is refused and "g" stays open, still empty, which is what the end below
  // complains about.
  Call("buffer_async_group_begin", {Text("h")});
  EXPECT_EQ(errors.Last(), "only one buffer group at a time");
  EXPECT_EQ(Result("buffer_async_group_end", {}), "real -1");
  EXPECT_EQ(errors.Last(), "no content in group to save");

  errors.Clear();
  Call("buffer_async_group_begin", {Text("g")});
  EXPECT_TRUE(errors.Texts().empty()) << "the empty group's end closed it";
  Call("buffer_save_async", {Real(buffer), Text("s.sav"), Real(0), Real(1)});
  // The save before it made this a save group. Saves in a group also return -1, so it is the error
  // text that shows the refusal.
  EXPECT_EQ(Result("buffer_load_async", {Real(buffer), Text("l.dat"), Real(0), Real(-1)}), "real -1");
  EXPECT_EQ(errors.Last(), "mixing async save and loads in the same group");
  EXPECT_GE(Index("buffer_async_group_end", {}), 0) << "the save part still goes";
  EXPECT_EQ(Pass().size(), 1u);
  // The refused load took nothing from the group: its one save ends up in the folder named after
  // the group.
  EXPECT_EQ(TempFolder::Read(SaveArea("g/s.sav")), "a");
}

TEST_F(BufferManagerTest, ALoadGroupMayNotMixTheProgramsFolderWithTheSaveArea) {
  RuntimeErrorCapture errors;
  Ship("a.dat", "A");
  Ship("b.dat", "B");
  const int32_t buffer = BufferOf("..");
  // Files a and b are in the program's folder, while x and y exist nowhere. Missing files count as
  // not being from the program's folder, so x and y together may start, but a with x is a mix.
  const struct {
    std::vector<const char*> files;
    bool starts;
  } groups[] = {{{"a.dat", "b.dat"}, true}, {{"x.dat", "y.dat"}, true}, {{"a.dat", "x.dat"}, false}};
  for (const auto& group : groups) {
    errors.Clear();
    Call("buffer_async_group_begin", {Text("g")});
    for (const char* file : group.files) Call("buffer_load_async", {Real(buffer), Text(file), Real(0), Real(1)});
    const int32_t id = Index("buffer_async_group_end", {});
    EXPECT_EQ(id >= 0, group.starts) << group.files[0] << ", " << group.files[1];
    EXPECT_EQ(errors.Last(), group.starts ? "" : "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_EQ(Async_PendingCount(), group.starts ? 1 : 0);
    // Completes the started request, so the pending count begins at 0 for the next row.
    Pass();
  }
}

TEST_F(BufferManagerTest, GroupOptionsAnswerAndUnknownOnesAreLogged) {
  const std::string folder = m_root.At("chosen");
  // An answer of 0 does not mark an option as unknown, since savepadindex, saveslotsize and
  // temprloc give it too. The log line is what tells "Subtitle" from those.
  const struct {
    const char* option;
    ScriptValue value;
    const char* result;
  } cases[] = {
      {"subtitle", Text("Saving"), "real 1"},
      {"slottitle", Text("Slot 1"), "real 1"},
      {"showdialog", Real(1), "real 1"},
      {"savepadindex", Real(2), "real 0"},
      {"saveslotsize", Real(4096), "real 0"},
      {"temprloc", Text(folder.c_str()), "real 0"},
      {"Subtitle", Text("case matters"), "real 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Result("buffer_async_group_option", {Text(c.option), c.value}), c.result) << c.option;
  EXPECT_TRUE(Logged("unknown option Subtitle passed to F_BUFFER_Async_Group_Option"));
  EXPECT_TRUE(LoadSave_IsWhitelisted(WHITELIST_WRITE, (folder + "/x.sav").c_str())) << "temprloc opens the folder";
}

TEST_F(BufferManagerTest, VertexBuffersThatDoNotExistAreReported) {
  // No vertex buffer is created in this test, so index 0 names none. The destination is a real
  // buffer, which puts the blame for the last report on the source alone.
  const int32_t destination = BufferOf("....");
  EXPECT_EQ(Result("buffer_create_from_vertex_buffer", {Real(0), Real(BUFFER_FIXED), Real(1)}), "real -1");
  EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."));
  EXPECT_EQ(Result("buffer_create_from_vertex_buffer_ext", {Real(0), Real(0), Real(1), Real(0), Real(1)}), "real -1");
  EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."));
  Call("buffer_copy_from_vertex_buffer", {Real(0), Real(0), Real(1), Real(destination), Real(0)});
  EXPECT_TRUE(Reported("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"));
  EXPECT_EQ(Bytes(destination), "....");
}

TEST_F(BufferManagerTest, RegistersEveryBuiltinInOrder) {
  int first = -1;
  int last = -1;
  ASSERT_TRUE(Code_Function_Find("buffer_create", &first));
  ASSERT_TRUE(Code_Function_Find("buffer_copy_from_vertex_buffer", &last));
  // Ids are handed out one after another, so the distance between the first and the last built-in
  // gives their number. An extra or missing registration in between changes it.
  EXPECT_EQ(last - first + 1, kBufferBuiltinCount);
  // Each offset is the distance from buffer_create, so a built-in that was moved shows up even
  // when the total count is still right.
  const struct {
    const char* name;
    int offset;
    int argc;
  } spots[] = {{"buffer_save_async", 12, 4},
               {"buffer_async_group_end", 15, 0},
               {"buffer_exists", 18, 1},
               {"buffer_base64_decode", 26, 1},
               {"buffer_get_surface", 30, 5}};
  for (const auto& spot : spots) {
    int id = -1;
    // Starts at a value that no row expects, so a lookup that leaves it untouched fails the check.
    int argc = -2;
    ASSERT_TRUE(Code_Function_Find(spot.name, &id));
    EXPECT_EQ(id - first, spot.offset) << spot.name;
    Code_Function_GetInfo(id, nullptr, nullptr, &argc);
    EXPECT_EQ(argc, spot.argc) << spot.name;
  }
}

}  // namespace
