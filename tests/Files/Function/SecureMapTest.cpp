// The secure map built-ins: the machine header, the exact bytes of a secure file, a round trip on
// one machine through a file and through a buffer, and the refusal of a changed header, another
// machine's file and malformed files.
#include <cstdio>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Secure_Map.h"
#include "Files/IO/Win32/Platform_MachineId.h"
#include "Files/Support/Digest.h"
#include "JsonFixture.h"
#include "Platform/MemoryManager.h"

namespace {

using builtin_test::Call;
using builtin_test::R;

// Headers computed apart from the engine (SHA-1 of the identifier with the scrambled character
// inserted, and of that character's three digits, each with a zero byte, interleaved by eight).
constexpr const char* kMachine = "f00dfeedcafe42a1b2c3d4e5f6071829";
constexpr const char* kMachineHeader =
    "8d123c8e640a7ba792895059c84a191f69b4b72e88089da48e35e6c4b4a837895dd08f31e6604b00";

class SecureMapTest : public JsonBuiltinTest {
 protected:
  void SetUp() override {
    JsonBuiltinTest::SetUp();
    Platform_OverrideMachineIdForTest(kMachine);
  }
  void TearDown() override {
    Platform_OverrideMachineIdForTest(nullptr);
    Buffer_DeleteAll();
    JsonBuiltinTest::TearDown();
  }

  static std::string Header() {
    char* const header = DsMapSecure_MachineHeader();
    std::string text = header;
    MEM_FREE(header);
    return text;
  }

  // A map {name: "Ann", scores: [3, 4.5], opts: {on: true}}.
  static double SampleMap() {
    const double map = NewMap();
    const double scores = R("ds_list_create", {});
    const double options = NewMap();
    Call("ds_list_add", {scores, 3});
    Call("ds_list_add", {scores, 4.5});
    Call("ds_map_add", {options, "on", 1});
    Call("ds_map_add", {map, "name", "Ann"});
    Call("ds_map_add_list", {map, "scores", scores});
    Call("ds_map_add_map", {map, "opts", options});
    return map;
  }
};

TEST_F(SecureMapTest, MachineHeaderFollowsTheIdentifier) {
  const struct {
    const char* machine;
    const char* header;
  } cases[] = {
      {kMachine, kMachineHeader},
      {"ab5", "d129376a91d2329654807110ae9793baa572e1e8eb995104f8de9178a1467455e29452b6edbaabac"},
      {"NOT SUPPORTED", "a337808353b637e69f621f789f0239af6f3a9482bd1be1711f0da3c86f0d17a7ff5e881598663efb"},
      {"x", "cefcef13c876b52d8ec5073f4e4676fdf1491a76f35325f3e816e448f3e4fbf566e60006c59ba201"},
      // An empty identifier reads as unsupported.
      {"", "a337808353b637e69f621f789f0239af6f3a9482bd1be1711f0da3c86f0d17a7ff5e881598663efb"},
  };
  for (const auto& c : cases) {
    Platform_OverrideMachineIdForTest(c.machine);
    EXPECT_EQ(Header(), c.header) << c.machine;
    EXPECT_TRUE(DsMapSecure_CheckHeader(c.header)) << c.machine;
  }
  Platform_OverrideMachineIdForTest(kMachine);
  EXPECT_FALSE(DsMapSecure_CheckHeader("8d123c8e"));
  EXPECT_FALSE(DsMapSecure_CheckHeader(nullptr));
}

TEST_F(SecureMapTest, SystemIdentifierIsTheMachineIdFile) {
  Platform_OverrideMachineIdForTest(nullptr);
  char* id = nullptr;
  Platform_GetMachineId(&id);
  std::string expected = TempFolder::Read("/etc/machine-id");
  if (expected == "<missing>" || expected.empty()) expected = kMachineIdUnsupported;
  expected = expected.substr(0, expected.find('\n'));
  EXPECT_EQ(id, expected);
  MEM_FREE(id);
}

TEST_F(SecureMapTest, FileOfAnEmptyMapIsByteExact) {
  // "{ }" and its zero byte in base64, after the header.
  Call("ds_map_secure_save", {NewMap(), "empty.dat"});
  EXPECT_EQ(Read(Save("empty.dat")), std::string(kMachineHeader) + "eyB9AA==");
  // A handle that names no map saves the same.
  EXPECT_EQ(R("ds_map_secure_save", {-1, "none.dat"}), 0);
  EXPECT_EQ(Read(Save("none.dat")), std::string(kMachineHeader) + "eyB9AA==");
}

TEST_F(SecureMapTest, RoundTripOnOneMachineAndNowhereElse) {
  const double map = SampleMap();
  EXPECT_EQ(R("ds_map_secure_save", {map, "profile/save.dat"}), 0);
  const std::string saved = Read(Save("profile/save.dat"));
  ASSERT_EQ(saved.substr(0, 80), kMachineHeader);

  const double loaded = R("ds_map_secure_load", {"profile/save.dat"});
  ASSERT_GE(loaded, 0);
  EXPECT_NE(loaded, map);
  EXPECT_EQ(MapContents(loaded), MapContents(map));

  // One header character changed: refused, and no map is made.
  std::string changed = saved;
  changed[17] = changed[17] == '0' ? '1' : '0';
  Saved("profile/save.dat", changed);
  const int before = LiveMaps();
  EXPECT_EQ(R("ds_map_secure_load", {"profile/save.dat"}), -1);
  EXPECT_EQ(LiveMaps(), before);

  // The untouched file on another machine.
  Saved("profile/save.dat", saved);
  Platform_OverrideMachineIdForTest("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(R("ds_map_secure_load", {"profile/save.dat"}), -1);
  Platform_OverrideMachineIdForTest(kMachine);
  EXPECT_GE(R("ds_map_secure_load", {"profile/save.dat"}), 0);
  EXPECT_TRUE(NothingReported());
}

// The base64 text of text and its zero byte.
std::string Base64(const std::string& text) {
  std::string encoded(static_cast<size_t>(Base64_EncodedSize(static_cast<int64_t>(text.size()) + 1)), '\0');
  Base64_Encode(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int64_t>(text.size()) + 1, encoded.data());
  encoded.resize(encoded.size() - 1);
  return encoded;
}

TEST_F(SecureMapTest, MalformedFilesGiveMinusOne) {
  const std::string header = kMachineHeader;
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", header.substr(0, 30)},
      {"header only", header},
      {"header with a zero byte", header.substr(0, 40) + std::string(1, '\0') + header.substr(41) + "eyB9AA=="},
      {"body outside the alphabet", header + "!!!!"},
      {"body is not JSON", header + "bm90IGpzb24A"},                // "not json\0"
      {"body is an array", header + "WzFdAA=="},                    // "[1]\0"
      {"body is an object and more", header + "eyJhIjoxfSB4AA=="},  // "{\"a\":1} x\0"
      {"body nested beyond the limit",
       header + Base64("{\"a\": " + std::string(5000, '[') + std::string(5000, ']') + "}")},
  };
  for (const auto& c : cases) {
    Saved("bad.dat", c.bytes);
    const int before = LiveMaps();
    EXPECT_EQ(R("ds_map_secure_load", {"bad.dat"}), -1) << c.why;
    EXPECT_EQ(LiveMaps(), before) << c.why;
  }
  EXPECT_EQ(R("ds_map_secure_load", {"missing.dat"}), -1);
  EXPECT_TRUE(NothingReported());
}

TEST_F(SecureMapTest, FailedWriteIsLoggedAndStillZero) {
  Saved("blocker", "a file where a folder should be");
  EXPECT_EQ(R("ds_map_secure_save", {SampleMap(), "blocker/save.dat"}), 0);
  EXPECT_NE(m_log.Text().find("DS: [" + Save("blocker/save.dat") + "] cannot be written: Not a directory"),
            std::string::npos)
      << m_log.Text();
}

TEST_F(SecureMapTest, RoundTripThroughABuffer) {
  const double map = SampleMap();
  const int32_t buffer = Buffer_Create(16, BUFFER_GROW, 1);
  EXPECT_EQ(R("ds_map_secure_save_buffer", {map, buffer}), 0);
  IBuffer* const bytes = Buffer_Get(buffer);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->GetData()), 80), kMachineHeader);
  bytes->Seek(0, 0);
  const double loaded = R("ds_map_secure_load_buffer", {buffer});
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(MapContents(loaded), MapContents(map));

  // A changed header in the buffer.
  bytes->GetData()[3] ^= 1;
  bytes->Seek(0, 0);
  EXPECT_EQ(R("ds_map_secure_load_buffer", {buffer}), -1);

  // Too small a fixed buffer takes the write's code; bad indices give -1.
  const int32_t small = Buffer_Create(16, BUFFER_FIXED, 1);
  EXPECT_EQ(R("ds_map_secure_save_buffer", {map, small}), -2);
  EXPECT_EQ(R("ds_map_secure_load_buffer", {small}), -1);
  EXPECT_EQ(R("ds_map_secure_load_buffer", {77}), -1);
  EXPECT_TRUE(NothingReported());
  EXPECT_EQ(R("ds_map_secure_save_buffer", {map, 77}), -1);
  EXPECT_TRUE(Reported("Illegal Buffer Index"));
}

}  // namespace
