// Extensions: the records and their sizing rules, "EXTN" through the writer and the reader and one
// chunk written out by hand, the set-up (the maker's package, the per-id tables, library
// functions defined from the game's folder), calls by id, the init and final runners, and the
// order in which a name resolves: script, then extension function, then built-in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/Random.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Extension/Extension.h"
#include "Files/Extension/ExtensionRecords.h"
#include "Files/Extension/ExternalCall.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

using ds_test::Real;

using DataWriter::CDataWriter;
using DataWriter::ExtensionFileRecord;
using DataWriter::ExtensionFunctionRecord;
using DataWriter::ExtensionPackageRecord;

// ---- Records ----

TEST(ExtensionRecordsTest, NewRecordsAndTheirRanges) {
  // A new record reports -1 arguments, which a record with a declared count, 0 included, can be
  // told apart from, and every type slot read here gives real.
  CExtensionFunction function;
  EXPECT_EQ(function.GetArgCount(), -1);
  EXPECT_EQ(function.GetReturnType(), EXTENSION_REAL);
  EXPECT_EQ(function.GetArgType(0), EXTENSION_REAL);
  EXPECT_EQ(function.GetArgType(16), EXTENSION_REAL);
  function.SetArgType(15, EXTENSION_STRING);
  // Types are kept for indexes 0 to 15. Setting 16 or -1 is dropped without touching a neighbour,
  // and reading 16 still gives the default although slot 15 now holds a string type.
  function.SetArgType(16, EXTENSION_STRING);
  function.SetArgType(-1, EXTENSION_STRING);
  EXPECT_EQ(function.GetArgType(15), EXTENSION_STRING);
  EXPECT_EQ(function.GetArgType(16), EXTENSION_REAL);

  CExtensionFile file;
  file.SetFunctionCount(3);
  EXPECT_EQ(file.GetFunction(-1), nullptr);
  EXPECT_EQ(file.GetFunction(3), nullptr);
  file.GetFunction(1)->SetName("kept");
  file.GetFunction(2)->SetName("dropped");
  // Shrinking to 1 leaves index 0 alone, so both named records go, the one called "kept" included.
  // Growing back must not bring the old names up again, which is what the next checks look at.
  file.SetFunctionCount(1);
  EXPECT_EQ(file.GetFunctionCount(), 1);
  file.SetFunctionCount(3);  // the regrown places are fresh records
  EXPECT_EQ(file.GetFunction(1)->GetName(), nullptr);
  EXPECT_EQ(file.GetFunction(2)->GetArgCount(), -1);
  // A negative count is taken as 0.
  file.SetFunctionCount(-4);
  EXPECT_EQ(file.GetFunctionCount(), 0);
}

TEST(ExtensionRecordsTest, FindFunctionTakesTheEarliestDeclaration) {
  CExtensionPackage package;
  package.SetFileCount(3);
  // File 0 has a function that never gets a name, so the search has to pass over a null name
  // before it reaches the two called "shared".
  for (int j = 0; j < 3; ++j) package.GetFile(j)->SetFunctionCount(1);
  package.GetFile(1)->GetFunction(0)->SetName("shared");
  package.GetFile(1)->GetFunction(0)->SetId(1);
  package.GetFile(2)->GetFunction(0)->SetName("shared");
  package.GetFile(2)->GetFunction(0)->SetId(2);
  ASSERT_NE(package.FindFunction("shared"), nullptr);
  // Both files declare the name, and the ids tell them apart: 1 means the lower file index won.
  // The next check shows that letter case counts.
  EXPECT_EQ(package.FindFunction("shared")->GetId(), 1);
  EXPECT_EQ(package.FindFunction("Shared"), nullptr);
  EXPECT_EQ(package.GetFile(3), nullptr);
}

// A new package draws its "temp" number from the script generator, advancing its sequence.
TEST(ExtensionRecordsTest, NewPackageNameComesFromTheScriptGenerator) {
  Random_SetSeed(1234);
  // The expected number is drawn by hand from the same seed the constructor will start from, so
  // the two agree only if the constructor makes this very draw first.
  const uint32_t expected = Random_Int(999);
  Random_SetSeed(1234);
  CExtensionPackage package;
  EXPECT_EQ(std::string(package.GetName()), "temp" + std::to_string(expected));
  Random_SetSeed(1234);
  Random_Next();
  // This is the second value after the seed. Reading it right after a package is constructed shows
  // that the constructor uses up exactly one step, so creating packages shifts the random numbers
  // that come after.
  const uint32_t next = Random_Next();
  Random_SetSeed(1234);
  CExtensionPackage first;
  EXPECT_EQ(Random_Next(), next);
}

// ---- The chunk, the set-up and calls ----

class ExtensionTest : public ::testing::Test {
 protected:
  // Packages, the load error and the run options are shared by the whole process, so each test
  // starts by clearing what an earlier one may have left.
  void SetUp() override {
    Extension_FreeAll();
    LoadGame_ClearError();
    g_RunOptions.headless = true;
  }
  // The resets stand here and not at the end of the tests because a failed ASSERT leaves a test
  // early. The library test, for one, turns calls off and relies on this to turn them on again.
  void TearDown() override {
    Extension_FreeAll();
    Script_ResetTable();
    Code_Function_Finish();
    DLL_SetCallsDisabled(false);
    Error_Reset();
    NewRoom = kNewRoomNone;
    g_RunOptions.headless = false;
  }
  // Builds a chunk with the project's writer and reads it straight back, returning the reader's
  // verdict. It does not call Extension_Prepare, so a test that needs lookup or calls by id must
  // do that next.
  bool Load(const std::vector<ExtensionPackageRecord>& packages) {
    CDataWriter w;
    w.Chunk("EXTN", [&](CDataWriter& c) { DataWriter::WriteEXTN(c, packages); });
    m_data = w.Finish();
    return Extension_Load(ChunkOf(m_data, "EXTN"));
  }
  // The bytes of the chunk built last. The round-trip test overwrites them with zeros after
  // loading to show that the records do not point into them.
  std::vector<uint8_t> m_data;
};

// Makes a record whose exported name equals its script name. Convention, return type and argument
// types stay at the writer's defaults unless a test sets them.
ExtensionFunctionRecord Function(const std::string& name, int32_t id) {
  ExtensionFunctionRecord f;
  f.name = name;
  f.id = id;
  f.externalName = name;
  return f;
}

TEST_F(ExtensionTest, RoundTripOfPackagesFilesAndFunctions) {
  ExtensionFunctionRecord f = Function("ext_fn", 4);
  f.externalName = "ext_fn_export";
  f.convention = 12;
  f.returnType = 1;
  f.argTypes = {1, 2, 1};
  ExtensionFunctionRecord wide = Function("wide", 5);
  // 20 types are more than the 16 a record keeps, so this one shows what happens to the surplus.
  wide.argTypes.assign(20, 1);
  ExtensionFileRecord file;
  file.fileName = "lib.so";
  file.initName = "init_fn";
  file.finalName = "final_fn";
  file.kind = 4;
  file.functions = {f, wide};
  ExtensionPackageRecord package;
  package.name = "Pack";
  package.secondText = "second";
  package.thirdText = "third";
  package.files = {file};
  ExtensionPackageRecord absent;
  // A package marked as not present still takes its place in the list: the count is 2, index 0
  // reads as null and "Pack" stays at index 1.
  absent.present = false;
  ASSERT_TRUE(Load({absent, package}));

  ASSERT_EQ(Extension_PackageCount(), 2);
  EXPECT_EQ(Extension_Package(0), nullptr);
  const CExtensionPackage* p = Extension_Package(1);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->GetName(), "Pack");
  ASSERT_EQ(p->GetFileCount(), 1);
  const CExtensionFile* e = p->GetFile(0);
  EXPECT_STREQ(e->GetFileName(), "lib.so");
  EXPECT_STREQ(e->GetInitName(), "init_fn");
  EXPECT_STREQ(e->GetFinalName(), "final_fn");
  EXPECT_EQ(e->GetKind(), 4);
  ASSERT_EQ(e->GetFunctionCount(), 2);
  const CExtensionFunction* g = e->GetFunction(0);
  EXPECT_STREQ(g->GetName(), "ext_fn");
  EXPECT_STREQ(g->GetExternalName(), "ext_fn_export");
  EXPECT_EQ(g->GetId(), 4);
  EXPECT_EQ(g->GetConvention(), 12);
  EXPECT_EQ(g->GetReturnType(), 1);
  EXPECT_EQ(g->GetArgCount(), 3);
  EXPECT_EQ(g->GetArgType(0), 1);
  EXPECT_EQ(g->GetArgType(1), 2);
  EXPECT_EQ(g->GetArgType(2), 1);
  // Index 3 lies past the three declared types and reads the default, the same 2 that the
  // out-of-range index 16 gives below.
  EXPECT_EQ(g->GetArgType(3), 2);
  // 20 types: the count stays, 16 are kept.
  const CExtensionFunction* w = e->GetFunction(1);
  EXPECT_EQ(w->GetArgCount(), 20);
  EXPECT_EQ(w->GetArgType(15), 1);
  EXPECT_EQ(w->GetArgType(16), 2);
  // The texts are copies: they stay when the data goes.
  m_data.assign(m_data.size(), 0);
  EXPECT_STREQ(g->GetName(), "ext_fn");
}

// One package with one file and one function, written out word by word from the layout.
TEST_F(ExtensionTest, GoldenChunk) {
  CDataWriter w;
  w.Chunk("EXTN", [](CDataWriter& c) {
    // Every pointer below is p plus an offset in this payload. The package at +8 has five words
    // (20 bytes), so the file starts at +28; its six words (24 bytes) put the function at +52, and
    // its eight words end at +84. Adding a word moves everything after it.
    const uint32_t p = c.Position();
    auto text = [&](const char* s) { return c.StringHere(s); };
    c.U32(1);      // +0 package count
    c.U32(p + 8);  // +4 package 0
    // package at +8: name, second, third, file count 1, file offset
    DataWriter::Slot texts[6];
    // The text pointers are reserved now and patched at the end, because the strings are placed
    // after the last fixed word and their positions are not known yet.
    for (int i = 0; i < 3; ++i) texts[i] = c.Reserve();
    c.U32(1);
    c.U32(p + 28);
    // file at +28: file name, final, init, kind 4, function count 1, function offset
    for (int i = 3; i < 6; ++i) texts[i] = c.Reserve();
    c.U32(4);
    c.U32(1);
    c.U32(p + 52);
    // function at +52: name, id 6, convention 12, return 1, external name, 2 arguments: 1, 2
    const DataWriter::Slot fname = c.Reserve();
    c.U32(6);
    c.U32(12);
    c.U32(1);
    const DataWriter::Slot ename = c.Reserve();
    c.U32(2);
    c.U32(1);
    c.U32(2);
    const char* const strings[6] = {"Golden", "s", "t", "g.so", "fin", "ini"};
    // The slots are filled in the order they were reserved: the three package texts, then file
    // name, final name and init name. The final name comes before the init name in the layout, so
    // these two are easily swapped.
    for (int i = 0; i < 6; ++i) c.Patch(texts[i], text(strings[i]));
    c.Patch(fname, text("gold_fn"));
    c.Patch(ename, text("gold_export"));
  });
  m_data = w.Finish();
  ASSERT_TRUE(Extension_Load(ChunkOf(m_data, "EXTN")));
  const CExtensionPackage* p = Extension_Package(0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->GetName(), "Golden");
  const CExtensionFile* f = p->GetFile(0);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->GetFileName(), "g.so");
  EXPECT_STREQ(f->GetFinalName(), "fin");
  EXPECT_STREQ(f->GetInitName(), "ini");
  EXPECT_EQ(f->GetKind(), 4);
  const CExtensionFunction* fn = f->GetFunction(0);
  ASSERT_NE(fn, nullptr);
  EXPECT_STREQ(fn->GetName(), "gold_fn");
  EXPECT_STREQ(fn->GetExternalName(), "gold_export");
  EXPECT_EQ(fn->GetId(), 6);
  EXPECT_EQ(fn->GetConvention(), 12);
  EXPECT_EQ(fn->GetReturnType(), 1);
  EXPECT_EQ(fn->GetArgCount(), 2);
  EXPECT_EQ(fn->GetArgType(0), 1);

  // The writer lays the package, file and function out at the same places.
  ExtensionFunctionRecord r = Function("gold_fn", 6);
  r.externalName = "gold_export";
  r.convention = 12;
  r.returnType = 1;
  r.argTypes = {1, 2};
  ExtensionFileRecord file{"g.so", "fin", "ini", 4, {r}};
  ExtensionPackageRecord package{true, "Golden", "s", "t", {file}};
  CDataWriter mine;
  mine.Chunk("EXTN", [&](CDataWriter& c) { DataWriter::WriteEXTN(c, {package}); });
  std::vector<uint8_t> written = mine.Finish();
  const CGameChunk a = ChunkOf(m_data, "EXTN");
  const CGameChunk b = ChunkOf(written, "EXTN");
  // The eight words left out (+8, +12, +16, +28, +32, +36, +52 and +68) point to texts, which the
  // writer may place elsewhere. Counts, ids, types and the pointers between records must match.
  for (uint32_t at : {0u, 4u, 20u, 24u, 40u, 44u, 48u, 56u, 60u, 64u, 72u, 76u, 80u}) {
    uint32_t x = 0, y = 0;
    std::memcpy(&x, a.Payload() + at, 4);
    std::memcpy(&y, b.Payload() + at, 4);
    EXPECT_EQ(x, y) << "payload word at +" << at;
  }
}

// Each case must be refused with a message that names the chunk, not merely fail.
TEST_F(ExtensionTest, MalformedChunks) {
  struct Case {
    const char* what;
    std::function<void(CDataWriter&)> body;
  };
  const Case cases[] = {
      {"package outside the data",
       [](CDataWriter& c) {
         c.U32(1);
         c.U32(0xFFFFFF00u);
       }},
      {"file count beyond the data",
       [](CDataWriter& c) {
         const uint32_t p = c.Position();
         c.U32(1);
         c.U32(p + 8);
         // The three texts are zero and only the count is bad. 0x40000000 pointers of 4 bytes make
         // 2^32 bytes, which becomes 0 in 32-bit arithmetic, so a size check done in that width
         // would let it through.
         c.U32(0), c.U32(0), c.U32(0), c.U32(0x40000000u);
       }},
      {"package count beyond the chunk",
       [](CDataWriter& c) {
         // Three packages are announced, but only one pointer follows.
         c.U32(3);
         c.U32(0);
       }},
      {"an id that would size the tables to gigabytes",
       [](CDataWriter& c) {
         // This chunk is well formed, since the normal writer makes it. Only the id is refused,
         // and already at load, before Extension_Prepare builds tables that reach up to the
         // highest id.
         ExtensionPackageRecord huge;
         huge.name = "Huge";
         huge.files = {{"h.so", "", "", 4, {Function("huge_fn", 0x7FFFFFFF)}}};
         DataWriter::WriteEXTN(c, {huge});
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clearing the message makes each case produce its own; otherwise the text of the previous
    // case would satisfy the check.
    LoadGame_ClearError();
    RunnerLogCapture log;
    CDataWriter w;
    w.Chunk("EXTN", k.body);
    m_data = w.Finish();
    EXPECT_FALSE(Extension_Load(ChunkOf(m_data, "EXTN")));
    EXPECT_NE(std::string(LoadGame_LastError()).find("[EXTN]"), std::string::npos) << LoadGame_LastError();
    Extension_FreeAll();
  }
}

TEST_F(ExtensionTest, EmptyChunk) {
  // No packages is a valid state: loading, set-up and both runners succeed with nothing to do, and
  // a lookup gives -1 for not found.
  ASSERT_TRUE(Load({}));
  EXPECT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_FindFunction("anything"), -1);
  EXPECT_TRUE(Extension_RunInit());
  EXPECT_TRUE(Extension_RunFinal());
}

TEST_F(ExtensionTest, MakersPackageIsIgnored) {
  ExtensionPackageRecord maker;
  maker.name = kMakerPackageName;
  // The init name matches no declared function, so Extension_RunInit would fail if this package
  // were still in use, and id 40 would then be the highest instead of 7.
  maker.files = {{"m.so", "", "maker_init", 4, {Function("maker_fn", 40)}}};
  ExtensionPackageRecord game;
  game.name = "Game";
  game.files = {{"g.so", "", "", 4, {Function("game_fn", 3), Function("other_fn", 7)}}};
  ASSERT_TRUE(Load({maker, game}));
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_Package(0), nullptr);
  EXPECT_EQ(Extension_FindFunction("maker_fn"), -1);
  EXPECT_EQ(Extension_HighestId(), 7);
  EXPECT_TRUE(Extension_RunInit());  // the maker's init never runs (it names nothing)

  // Starting from 5 separates the two successful outcomes: id 3 leaves the value alone, while id
  // 5, a gap between the declared 3 and 7, overwrites it with 0. Ids outside 0 to 7 fail.
  ScriptValue result = Real(5);
  EXPECT_TRUE(Extension_Call(3, 0, nullptr, &result));  // no library: the result stays
  EXPECT_EQ(result.real, 5);
  EXPECT_TRUE(Extension_Call(5, 0, nullptr, &result));  // an id without a function: real 0
  EXPECT_EQ(result.real, 0);
  EXPECT_FALSE(Extension_Call(8, 0, nullptr, &result));
  EXPECT_FALSE(Extension_Call(-1, 0, nullptr, &result));
  EXPECT_TRUE(Extension_CallById(kCallIdExtensionBase + 7, 0, nullptr, &result));
}

TEST_F(ExtensionTest, InitAndFinalNames) {
  ExtensionPackageRecord game;
  game.name = "Game";
  // One function serves as both init and final, and its id is 0, the lowest valid one. The runners
  // succeed here although the function has no library behind it: what they require is that the
  // name can be found.
  game.files = {{"g.so", "game_fn", "game_fn", 4, {Function("game_fn", 0)}}};
  ASSERT_TRUE(Load({game}));
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_TRUE(Extension_RunInit());
  EXPECT_TRUE(Extension_RunFinal());

  ExtensionPackageRecord broken;
  broken.name = "Broken";
  broken.files = {{"b.so", "nowhere_final", "nowhere", 4, {}}};
  ASSERT_TRUE(Load({broken}));
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_FALSE(Extension_RunInit());
  EXPECT_STREQ(Error_LastText(), "Could not locate initialization function nowhere");
  // Without this reset the text of the failed init would still be there, and the last check could
  // not tell that the final runner reported its own error.
  Error_Reset();
  EXPECT_FALSE(Extension_RunFinal());
  EXPECT_STREQ(Error_LastText(), "Could not locate finalization function nowhere_final");
}

// A library function is defined from the game's folder and called by id; "-ext" makes it 0.
TEST_F(ExtensionTest, LibraryFunctionIsFoundAndCalled) {
  const std::string library = EXTENSION_TEST_LIBRARY;
  // The folder keeps its slash: "/a/b/x.so" splits into "/a/b/" and "x.so". With no slash, rfind
  // gives npos, npos + 1 wraps to 0, and the whole path counts as the file name.
  const std::string folder = library.substr(0, library.rfind('/') + 1);
  const std::string file = library.substr(folder.size());
  // Must come before Extension_Prepare, because the library is looked for in the folder of this
  // path.
  File_SetGameFilePath((folder + "data.win").c_str());
  ExtensionFunctionRecord add = Function("extension_add", 2);
  // The export name differs from the script name, so the call works only if lookup uses
  // "extension_add" and the library is asked for "ext_add".
  add.externalName = "ext_add";
  add.argTypes = {2, 2};
  ExtensionPackageRecord package;
  package.name = "Lib";
  package.files = {{file, "", "", 1, {add}}};
  ASSERT_TRUE(Load({package}));
  ASSERT_TRUE(Extension_Prepare());
  const int id = Extension_FindFunction("extension_add");
  ASSERT_EQ(id, 2);
  ScriptValue args[2] = {Real(20), Real(22)};
  ScriptValue result = Real(-1);
  EXPECT_TRUE(Extension_Call(id, 2, args, &result));
  EXPECT_EQ(result.real, 42.0);

  DLL_SetCallsDisabled(true);
  // Back to -1, so the 0 expected below must have been written by the call and is not left over.
  result = Real(-1);
  EXPECT_TRUE(Extension_CallById(kCallIdExtensionBase + id, 2, args, &result));
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 0.0);
  File_SetGameFilePath(nullptr);
}

// Does nothing because the test resolves names and never calls them.
void Nothing(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {}

TEST_F(ExtensionTest, ScriptBeatsExtensionBeatsBuiltin) {
  // The built-in table has to be empty first: the ids are positions in it, so "shared" becomes 0
  // and "builtin_only" becomes 1, as checked below.
  Code_Function_Finish();
  Code_Function_Add("shared", Nothing, 0);
  Code_Function_Add("builtin_only", Nothing, 0);
  ExtensionPackageRecord package;
  package.name = "Game";
  package.files = {{"g.so", "", "", 4, {Function("shared", 9), Function("extension_only", 3)}}};
  ASSERT_TRUE(Load({package}));
  ASSERT_TRUE(Extension_Prepare());

  int id = -1;
  EXPECT_TRUE(Code_Function_Find("shared", &id));
  // The base added to the id tells which kind was found. The built-in "shared" would have given 0;
  // the extension's own id 9 comes back on top of the extension base.
  EXPECT_EQ(id, kCallIdExtensionBase + 9);
  EXPECT_TRUE(Code_Function_Find("extension_only", &id));
  EXPECT_EQ(id, kCallIdExtensionBase + 3);
  EXPECT_TRUE(Code_Function_Find("builtin_only", &id));
  EXPECT_EQ(id, 1);

  CDataWriter w;
  // The scripts are read only now, after "shared" has already resolved to the extension. The same
  // lookup must then give script index 1, so the order is applied at each search and not fixed by
  // the first result.
  w.Chunk("SCPT", [](CDataWriter& c) { DataWriter::WriteSCPT(c, {{"first", 0}, {"shared", 1}}); });
  std::vector<uint8_t> scripts = w.Finish();
  const CGameChunk chunk = ChunkOf(scripts, "SCPT");
  ASSERT_TRUE(Script_ReadChunk(chunk.Payload(), chunk.Length(), scripts.data(), static_cast<int64_t>(scripts.size())));
  EXPECT_TRUE(Code_Function_Find("shared", &id));
  EXPECT_EQ(id, kCallIdScriptBase + 1);
  EXPECT_TRUE(Code_Function_Find("extension_only", &id));
  EXPECT_EQ(id, kCallIdExtensionBase + 3);
}

}  // namespace
