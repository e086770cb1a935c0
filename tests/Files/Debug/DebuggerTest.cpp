// The remote debugger over loopback: a test client connects to the debugger's server (127.0.0.1)
// and sends packets; the game side is served by TickDebugger between the client's reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"
#include "Files/Run/Run.h"
#include "Files/Runner/ErrorReporter.h"
#include "Files/VM/VM.h"
#include "Support/DebuggerClient.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGraphics.h"
#include "Support/ValueBuilders.h"
#include "host/window/null/NullWindow.h"
#include "tools/DataWriter/CodeChunks.h"

namespace {

using debugger_client::Client;
using debugger_client::Packet;
using debugger_client::Reader;

// Little-endian on the wire, so a reply begins with the bytes DE C0 11 BE. The raw request header
// in the 16 MiB test starts with the same word.
constexpr uint32_t kReplyMagic = 0xBE11C0DE;

// Gives each test a fresh server with one client already connected. Client and game side share one
// thread: whenever the client has to wait, it calls TickDebugger so that the server can answer.
class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug_Reset();
    // Port 0 lets the system choose a free port, so Debug_ServerPort must be asked for the real
    // one before connecting.
    ASSERT_EQ(Debug_CreateServer(0, 1), 0);
    ASSERT_NE(Debug_ServerPort(), 0);
    ASSERT_TRUE(m_client.Connect(Debug_ServerPort(), TickDebugger));
  }
  // The debugger's state and the breakpoint list outlive the fixture object, so both are emptied
  // here. Otherwise they would leak into the next test.
  void TearDown() override {
    m_client.Close();
    Debug_Reset();
    Breakpoint_ClearAll();
  }
  // Returns the next unread reply, whichever packet caused it. A test that sends a packet with a
  // reply of its own must read that reply before calling Ask.
  std::vector<uint8_t> Ask(const Packet& packet) {
    m_client.Send(packet);
    return m_client.ReadReply(TickDebugger);
  }
  // Sends a control packet and serves it: a status behind it is answered only after it.
  void Control(const Packet& packet) {
    m_client.Send(packet);
    // The status reply has three header words, then the paused word at offset 12 and the echo at
    // offset 16, so 20 bytes are the least that hold the echo. 77 is an arbitrary mark. Flags 0
    // have a side effect: they switch frame pacing on.
    const std::vector<uint8_t> status = Ask(Packet(1).U32(77).S32(0));
    ASSERT_GE(status.size(), 20u);
    uint32_t echo;
    std::memcpy(&echo, status.data() + 16, 4);
    ASSERT_EQ(echo, 77u) << "the next reply is the status's";
  }

  // Declared before the client and built before SetUp runs, so it is already recording when the
  // connect message is printed.
  ConsoleRecorder m_console;
  Client m_client;
};

// The main window is the null back end's, open, so its raises are counted.
class OpenWindow {
 public:
  OpenWindow() {
    auto window = std::make_unique<CNullWindow>();
    // The raw pointer is taken before the move, because ownership then passes to the host window
    // layer. It serves only to open the window and read the raise count while this object lives.
    m_window = window.get();
    HostWindow_UseBackend(std::move(window));
    m_window->Open(WindowOpenParams{});
  }
  ~OpenWindow() { HostWindow_Stop(); }
  int Raises() const { return m_window->BringToFrontCount(); }

 private:
  CNullWindow* m_window;
};

TEST_F(DebuggerTest, ConnectingSaysSoOnTheDebugConsole) {
  EXPECT_TRUE(Debug_IsConnected());
  ASSERT_FALSE(m_console.MessageLines().empty());
  EXPECT_EQ(m_console.MessageLines().back(), "Debugger connected\n");
}

TEST_F(DebuggerTest, BatchEnvelopes) {
  // A count of zero or less echoes the count alone.
  const std::vector<uint8_t> negative = Ask(Packet(19).S32(-3));
  // Magic, total length 16 with the header counted in, command 19, then the count -3 as FD FF FF
  // FF.
  const std::vector<uint8_t> expected = {0xDE, 0xC0, 0x11, 0xBE, 16, 0, 0, 0, 19, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(negative, expected);

  // {7, 1}: one reply, each sub-command's number then its payload.
  const std::vector<uint8_t> both = Ask(Packet(19).S32(2).U32(7).U32(1).U32(424242).U32(1).U32(5).S32(0));
  // Command 7 is sent with a count of 1 and the id 424242, command 1 with echo 5 and flags 0. The
  // answers follow each other without a length of their own, so the words must be read strictly in
  // order.
  Reader r{both};
  EXPECT_EQ(r.U32(), kReplyMagic);
  EXPECT_EQ(r.U32(), both.size()) << "the total-length word";
  EXPECT_EQ(r.U32(), 19u);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 7u);
  EXPECT_EQ(r.U32(), 1u) << "instances asked";
  EXPECT_EQ(r.U32(), 424242u);
  EXPECT_EQ(r.U32(), 0u) << "no such instance";
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 0u) << "not paused";
  EXPECT_EQ(r.U32(), 5u) << "the echo";
  // These two depend on the run, so they are read only to move the reader on to the next field.
  r.S32();  // the frame rate
  r.U32();  // the memory figure
  EXPECT_EQ(r.U64(), 0u);

  // A control command inside a batch is unknown there: only its number is left.
  m_console.Clear();
  const std::vector<uint8_t> pause = Ask(Packet(19).S32(1).U32(3));
  Reader p{pause};
  // Skips the magic and the length, leaving the reader on the command word.
  p.at = 8;
  EXPECT_EQ(p.U32(), 19u);
  EXPECT_EQ(p.U32(), 1u);
  EXPECT_EQ(p.U32(), 3u);
  EXPECT_EQ(p.Left(), 0u);
  EXPECT_FALSE(Debug_IsPaused());
  ASSERT_EQ(m_console.RunnerLines().size(), 1u);
  EXPECT_EQ(m_console.RunnerLines()[0], "Debug_ReadCommand: unknown command 3\n");
}

// A header announcing 16 MiB commits nothing: the client's buffer stays as it was made while the
// rest has not come, and the client stays connected.
TEST_F(DebuggerTest, AnAnnouncedPacketGrowsNoBufferBeforeItsBytesCome) {
  // The third word is the announced length, 16 << 20 = 16777216, which must show up in m_expected
  // below. Only these 16 header bytes are ever sent.
  const uint32_t header[4] = {kReplyMagic, 44, 16u << 20, 1};
  m_client.SendRaw(header, sizeof header);
  qxServer* const server = Debug_Server();
  ASSERT_NE(server, nullptr);
  qxSocket* client = nullptr;
  // The server's set holds the listener beside its clients. The fixture made a single connection,
  // so the one other member is that client's server-side socket.
  for (int slot = 0; slot < SocketSet::kCapacity; ++slot)
    if (qxSocket* member = server->Member(slot); member != nullptr && member != server->Listener()) client = member;
  ASSERT_NE(client, nullptr);
  // Loopback delivery may take several ticks. The deadline turns a header that never arrives into
  // a failed check instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (client->m_held < 16 && std::chrono::steady_clock::now() < deadline) TickDebugger();
  EXPECT_EQ(client->m_held, 16);
  EXPECT_EQ(client->m_expected, static_cast<int32_t>(16u << 20));
  EXPECT_EQ(client->ReceiveCapacity(), net_wire::kClientReceiveBuffer);
  EXPECT_TRUE(Debug_IsConnected());
}

TEST_F(DebuggerTest, UnknownCommandSendsNothing) {
  m_console.Clear();
  // Control also proves the silence: had command 5 been answered, that answer would be read in
  // place of the status and the echo of 77 would not match.
  Control(Packet(5));
  ASSERT_FALSE(m_console.MessageLines().empty());
  EXPECT_EQ(m_console.MessageLines()[0], "ProcessDebugPacket called with unknown command 5\n");
}

TEST_F(DebuggerTest, RequestsCutToTheirBytes) {
  // Counts past what the packet holds: the batch and the instance list stop at the end.
  const std::vector<uint8_t> batch = Ask(Packet(19).S32(1000000).U32(7).U32(2000000000));
  // The batch claims 1000000 sub-commands but carries one, and that one claims 2000000000
  // instances but carries no id. The reply must give the counts really served, 1 and 0, not the
  // ones asked for.
  Reader r{batch};
  r.at = 4;
  EXPECT_EQ(r.U32(), batch.size());
  r.at = 12;
  EXPECT_EQ(r.U32(), 1u) << "the count of sub-commands answered";
  EXPECT_EQ(r.U32(), 7u);
  EXPECT_EQ(r.U32(), 0u) << "no ids behind the instance count";
  EXPECT_EQ(r.Left(), 0u);
}

TEST(DebuggerStringTest, MissingTextGoesAsNull) {
  IBuffer buffer(16, BUFFER_GROW, 1);
  Debug_WriteString(&buffer, nullptr);
  const std::vector<uint8_t> bytes(buffer.GetData(), buffer.GetData() + buffer.GetPosition());
  // The length word counts the terminator: six characters of <null> plus the zero make 7.
  const std::vector<uint8_t> expected = {7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0};
  EXPECT_EQ(bytes, expected);
}

TEST_F(DebuggerTest, ControlCommands) {
  // Made before any command, since a resume raises the main window and the test counts those
  // raises.
  const OpenWindow window;
  EXPECT_EQ(Ask(Packet(15)),
            (std::vector<uint8_t>{0xDE, 0xC0, 0x11, 0xBE, 16, 0, 0, 0, 15, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}))
      << "nothing picked yet";

  Control(Packet(3));
  EXPECT_TRUE(Debug_IsPaused());
  EXPECT_TRUE(g_Paused) << "the frame loop runs no step";
  // Paused ticks count no frames.
  const std::vector<uint8_t> status = Ask(Packet(1).U32(9).S32(0));
  Reader r{status};
  // Offset 12 is the first word behind the magic, length and command. Most replies in these tests
  // are read from there.
  r.at = 12;
  EXPECT_EQ(r.U32(), 1u) << "paused";
  EXPECT_EQ(r.U32(), 9u);
  EXPECT_EQ(r.S32(), INT32_MIN) << "no frames counted";
  EXPECT_EQ(window.Raises(), 0);
  Control(Packet(4));
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(g_Paused);
  EXPECT_EQ(window.Raises(), 1) << "a resume raises the window";

  // Command 14 overwrites this global, so its value is kept and put back for the tests that
  // follow.
  const int32_t room = NewRoom;
  Control(Packet(14));
  EXPECT_EQ(NewRoom, kNewRoomRestartGame);
  NewRoom = room;

  // Status flags: bit 1 switches pacing off; flags 0 switch it back.
  Ask(Packet(1).U32(1).S32(3));
  // Flags 3 are binary 11, so bit 1 (value 2) is set and pacing goes off.
  EXPECT_FALSE(Debug_FramePacing());
  Ask(Packet(1).U32(1).S32(0));
  EXPECT_TRUE(Debug_FramePacing());
}

TEST_F(DebuggerTest, LeavingAPausedGameRestoresIt) {
  const OpenWindow window;
  Control(Packet(3));
  // Has to come after Control, whose own status packet carries flags 0 and would switch pacing
  // back on.
  Ask(Packet(1).U32(1).S32(3));
  ASSERT_FALSE(Debug_FramePacing());
  m_console.Clear();
  m_client.Close();
  // The server notices the closed connection only while it is being ticked. The bound keeps a
  // missed disconnect from hanging the test.
  for (int i = 0; i < 100000 && Debug_IsConnected(); ++i) TickDebugger();
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_TRUE(Debug_FramePacing());
  // Losing the debugger counts as a resume, so the window is raised just as command 4 would raise
  // it.
  EXPECT_EQ(window.Raises(), 1);
  ASSERT_FALSE(m_console.MessageLines().empty());
  EXPECT_EQ(m_console.MessageLines()[0], "Debugger disconnected\n");
}

TEST_F(DebuggerTest, BreakpointsLandAfterThePoll) {
  const DataWriter::AssembledCode code = DataWriter::Assemble("push.i 7\npopz.i\npopz.i\n");
  CCode unit(0, 0);
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
  unit.m_bytecode->Prepare();
  uint32_t* const words = unit.m_bytecode->words;
  // words[2] is the first popz.i, because push.i 7 fills two words, the instruction and its
  // operand. Its value is kept to compare with once the breakpoint is gone.
  const uint32_t second = words[2];
  // A handle is the low 32 bits of the address, sign-extended to 64, as in WireIdentity below.
  const auto handle = static_cast<uint64_t>(
      static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&words[2])))));
  uint32_t elsewhere = 0;
  const auto outside = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&elsewhere));

  // Each entry is a handle and a switch, 1 to set and 0 to remove. Two are sent, but only the one
  // that lies inside the unit's code may be counted.
  m_client.Send(Packet(9).U32(2).U64(handle).U32(1).U64(outside).U32(1));
  Ask(Packet(1).U32(1).S32(0));  // the poll that took command 9 has returned
  EXPECT_EQ(Breakpoint_Count(), 1);
  EXPECT_EQ(words[2], kBreakWord) << "written once the poll returned";
  EXPECT_EQ(elsewhere, 0u) << "a handle outside every unit writes nothing";

  Breakpoint_RestoreAll();
  m_client.Send(Packet(9).U32(1).U64(handle).U32(0));
  Ask(Packet(1).U32(1).S32(0));
  EXPECT_EQ(Breakpoint_Count(), 0);
  EXPECT_EQ(words[2], second);
}

// The number by which the debugger names an object: the low 32 bits of its address, sign-extended
// to 64. The address 0x7F1290000010 becomes 0xFFFFFFFF90000010, while 0x7F1240000010 becomes
// 0x40000010. The upper half is lost, so an identity can't be turned back into a pointer; it can
// only be compared with those of known objects.
uint64_t WireIdentity(const void* address) {
  const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
  return static_cast<uint64_t>(static_cast<int64_t>(low));
}

// A global holding an array of the given rows (one cell each), and the array's identity.
class ReachableArrays {
 public:
  // The old global object and its slot count are saved before the body replaces them. The two
  // slots hold one array each, which makes both arrays reachable from the global object.
  ReachableArrays() : m_previous(Variable_GlobalObject()), m_previousSlots(Variable_GlobalSlotCount()) {
    m_global = QXObjectBase::Acquire(2, VALUE_UNSET, true);
    Variable_SetGlobalObject(m_global, 2);
  }
  // The old global goes back first, so that the global pointer never refers to a recycled object.
  ~ReachableArrays() {
    Variable_SetGlobalObject(m_previous, m_previousSlots);
    QXObjectBase::Recycle(m_global);
  }
  // Fills column 0 of rows 0 to rows - 1, each cell holding its own row number, so a reader can
  // tell from the value which row it got. The array pointer is read after the writes, since they
  // are what give the unset slot its array.
  uint64_t Rows(int slot, int rows) {
    ScriptValue* const variable = m_global->GetSlotDirect(slot);
    for (int r = 0; r < rows; ++r) {
      const ScriptValue cell = value_test::Real(r);
      Variable_WriteIndexed(variable, &cell, r * kArrayRowStride);
    }
    return WireIdentity(variable->arr);
  }

 private:
  QXObjectBase* m_previous;
  int m_previousSlots;
  QXObjectBase* m_global;
};

TEST_F(DebuggerTest, ArrayRowsAreSentTenAtMost) {
  ReachableArrays globals;
  const uint64_t big = globals.Rows(0, 25);
  const uint64_t small = globals.Rows(1, 7);
  struct Case {
    uint64_t handle;
    int32_t first;
    uint32_t rows, start, sent;
  };
  // With 25 rows, starting at 20 leaves 5 to send, while starting at 3 leaves 22 and is cut to 10.
  // A first row of -1 asks for the whole array: all 7 rows of the small one are sent, but of the
  // big one only the row count, with no rows behind it.
  const Case cases[] = {
      {big, 20, 25, 20, 5}, {big, 3, 25, 3, 10}, {big, -1, 25, 0, 0},
      {small, -1, 7, 0, 7}, {0, 0, 0, 0, 0},     {big ^ 0x10, 0, 0, 0, 0},  // the identity of nothing reachable
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> reply = Ask(Packet(12).U32(1).U64(c.handle).S32(c.first));
    Reader r{reply};
    r.at = 4;
    EXPECT_EQ(r.U32(), reply.size());
    r.at = 12;
    EXPECT_EQ(r.U32(), 1u);
    // The handle is echoed even when nothing was found for it, so the client can match the answer
    // to its question.
    EXPECT_EQ(r.U64(), c.handle);
    EXPECT_EQ(r.U32(), c.rows) << c.first;
    EXPECT_EQ(r.U32(), c.start);
    // An ASSERT, because the loop below reads as many rows as this count promises.
    ASSERT_EQ(r.U32(), c.sent);
    for (uint32_t row = c.start; row < c.start + c.sent; ++row) {
      EXPECT_EQ(r.U32(), 1u) << "one cell";
      EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
      double v = 0;
      // Copied bytewise because the value isn't aligned: the first one starts at offset 44, which
      // is no multiple of 8.
      std::memcpy(&v, reply.data() + r.at, 8);
      r.at += 8;
      EXPECT_EQ(v, row);
    }
    EXPECT_EQ(r.Left(), 0u);
  }
}

TEST_F(DebuggerTest, ObjectsOnlyByWalk) {
  QXObjectBase* const previous = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  QXObjectBase* const global = QXObjectBase::Acquire(1, VALUE_UNSET, true);
  Variable_SetGlobalObject(global, 1);
  uint32_t notAnObject = 0;
  // Three handles in one request: zero, the identity of a plain local variable, and the real
  // global object. The second must be answered as not found, without its memory being taken for an
  // object.
  const std::vector<uint8_t> reply =
      Ask(Packet(8).U32(3).U64(0).U64(WireIdentity(&notAnObject)).U64(WireIdentity(global)));
  Reader r{reply};
  r.at = 12;
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U64(), 0u);
  EXPECT_EQ(r.U32(), 0u) << "handle 0";
  EXPECT_EQ(r.U64(), WireIdentity(&notAnObject));
  EXPECT_EQ(r.U32(), 0u) << "nothing reachable has it";
  EXPECT_EQ(r.U64(), WireIdentity(global));
  EXPECT_EQ(r.U32(), 1u) << "the global object is reachable";
  EXPECT_EQ(r.U32(), 0u) << "and has no properties";
  EXPECT_EQ(r.Left(), 0u);
  // The checks above are EXPECTs, which carry on after a failure, so the old global is still put
  // back before this one is recycled.
  Variable_SetGlobalObject(previous, previousSlots);
  QXObjectBase::Recycle(global);
}

TEST_F(DebuggerTest, BufferPagesAndContainerWrites) {
  const int32_t index = Buffer_Create(3000, BUFFER_FIXED, 1);
  ASSERT_GE(index, 0);
  // Marks the first byte of the last page, so the check below can tell that the bytes sent really
  // start at offset 2048.
  Buffer_Get(index)->GetData()[2048] = 0x5A;
  struct Case {
    int32_t page;
    uint32_t offset, bytes;
  };
  // Pages are 1024 bytes, so 3000 bytes make two full pages and a last one of 3000 - 2048 = 952.
  // Page 5 lies past the end and is answered with that last page, the same as page 2.
  for (const Case& c : {Case{5, 2048, 952}, Case{1, 1024, 1024}, Case{2, 2048, 952}}) {
    const std::vector<uint8_t> reply = Ask(Packet(16).S32(1).S32(index).U32(c.page));
    Reader r{reply};
    r.at = 12;
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(index));
    EXPECT_EQ(r.U32(), 3000u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(BUFFER_FIXED));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u) << "position";
    EXPECT_EQ(r.U32(), c.offset) << c.page;
    EXPECT_EQ(r.U32(), c.bytes);
    EXPECT_EQ(r.Left(), c.bytes);
    if (c.offset == 2048) {
      EXPECT_EQ(reply[r.at], 0x5A);
    }
  }
  Buffer_Delete(index);
  const std::vector<uint8_t> gone = Ask(Packet(16).S32(1).S32(index).U32(0));
  Reader g{gone};
  g.at = 12;
  EXPECT_EQ(g.U32(), 1u);
  EXPECT_EQ(g.U32(), static_cast<uint32_t>(index));
  // A deleted buffer still gets its index echoed, but the size word is -1 and no further field
  // follows.
  EXPECT_EQ(g.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(g.Left(), 0u);

  const std::vector<uint8_t> write = Ask(Packet(17).U32(9).U32(0).U32(0).U32(0).U32(0).F64(1));
  Reader w{write};
  w.at = 12;
  EXPECT_EQ(w.U32(), 0u) << "kind 9 is no container";
  EXPECT_EQ(w.Left(), 0u);
}

TEST_F(DebuggerTest, RunTimeErrorWaitsForTheDebugger) {
  // The requests wait in the socket; the pause loop serves them in order and ends on the resume.
  m_client.Send(Packet(11).S32(0));
  m_client.Send(Packet(4));
  // Blocks on this same thread until a resume is served, so both packets must have been sent
  // beforehand. Without the queued command 4 the call would not return.
  EXPECT_FALSE(Error_ShowDialog("boom", false)) << "the game goes on; no dialog";
  EXPECT_FALSE(Debug_IsPaused());
  // No tick function is needed, as the reply was already sent from inside the pause loop. That is
  // also why it says paused although the game has resumed by now.
  const std::vector<uint8_t> state = m_client.ReadReply(nullptr);
  Reader r{state};
  r.at = 12;
  EXPECT_EQ(r.U32(), 1u) << "paused";
  const std::string text = Error_Form().text;
  ASSERT_NE(text.find("boom"), std::string::npos);
  // The expected end of the reply is a length word that counts the terminator, the text, and a
  // zero byte. A text of 4 characters would give 5, 0, 0, 0, the characters, 0.
  std::vector<uint8_t> tail;
  const auto n = static_cast<uint32_t>(text.size() + 1);
  tail.insert(tail.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
  tail.insert(tail.end(), text.begin(), text.end());
  tail.push_back(0);
  // Checked first so that the comparison below can't start before the beginning of the reply.
  ASSERT_GE(state.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), state.end() - static_cast<long>(tail.size())))
      << "the error text closes the state";

  // Sent once: the next state has none.
  m_client.Send(Packet(3));
  const std::vector<uint8_t> again = Ask(Packet(11).S32(0));
  // An empty text is still sent, as length 1 and its terminator.
  const std::vector<uint8_t> empty = {1, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(empty.begin(), empty.end(), again.end() - 5));
  Control(Packet(4));

  // A step ends the wait with 1.
  m_client.Send(Packet(6).U32(1));
  EXPECT_EQ(Debug_PauseAndWait(), 1);
  EXPECT_EQ(g_DebugStep.mode, 1);
  // The step mode is global and would otherwise stay set for later tests.
  g_DebugStep.mode = -1;
}

TEST(DebuggerCaptureTest, ConsoleTextOnlyWhileSwitchedOn) {
  Debug_Reset();
  Debug_SendText("off ");
  // Only text sent from here on is kept. The length 3 below is "on" with its terminator, so
  // nothing of "off " was stored.
  Debug_Switches().capture = true;
  Debug_SendText("on");
  IBuffer out(16, BUFFER_GROW, 1);
  Debug_WriteOutput(&out);
  EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetPosition()),
            (std::vector<uint8_t>{3, 0, 0, 0, 'o', 'n', 0}));
  Debug_Reset();
}

TEST_F(DebuggerTest, SurfacePixelsBehindFiveFields) {
  CRecordingGraphics graphics(64, 64);
  ASSERT_NE(graphics.Device(), nullptr);
  const int32_t surface = GR_Surface_Create(256, 128, -1);
  ASSERT_GE(surface, 0);
  // Two surfaces are asked for in one packet. The second id is taken far above the created one so
  // that it names no surface.
  const std::vector<uint8_t> reply = Ask(Packet(18).S32(2).S32(surface).U32(0).S32(surface + 1000).U32(0));
  Reader r{reply};
  r.at = 4;
  EXPECT_EQ(r.U32(), reply.size());
  r.at = 12;
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.S32(), GR_Surface_Get(surface)->textureId);
  EXPECT_EQ(r.S32(), surface);
  EXPECT_EQ(r.U32(), 256u);
  EXPECT_EQ(r.U32(), 128u);
  // The byte count of the pixels: 256 * 128 * 4 = 131072.
  EXPECT_EQ(r.U32(), 131072u);
  r.at += 131072;
  // A missing surface is answered by this single word in place of the five fields and the pixels.
  EXPECT_EQ(r.S32(), -1) << "no such surface";
  EXPECT_EQ(r.Left(), 0u);
  GR_Surface_Free(surface, true);
}

TEST_F(DebuggerTest, StartHoldEndsOnlyWithAResume) {
  Debug_Switches().startHold = true;
  Control(Packet(3));
  // Extra ticks after the pause show that time alone doesn't end the hold either.
  for (int i = 0; i < 3; ++i) TickDebugger();
  EXPECT_TRUE(Debug_Switches().startHold) << "still waiting while paused";
  Control(Packet(4));
  EXPECT_FALSE(Debug_Switches().startHold) << "the first room started with the resume";
  EXPECT_FALSE(Debug_IsPaused());
}

TEST(DebuggerCaptureTest, OutputIsTakenOnce) {
  Debug_Reset();
  IBuffer empty(16, BUFFER_GROW, 1);
  Debug_WriteOutput(&empty);
  EXPECT_EQ(std::vector<uint8_t>(empty.GetData(), empty.GetData() + empty.GetPosition()),
            (std::vector<uint8_t>{1, 0, 0, 0, 0}));

  // Debug_AppendOutput stores the text although the capture switch is off after the reset;
  // Debug_SendText is the one that looks at the switch.
  Debug_AppendOutput("ab");
  IBuffer first(16, BUFFER_GROW, 1), second(16, BUFFER_GROW, 1);
  Debug_WriteOutput(&first);
  // The first write took the text out of the capture, so this one finds it empty and writes just a
  // terminator.
  Debug_WriteOutput(&second);
  EXPECT_EQ(std::vector<uint8_t>(first.GetData(), first.GetData() + first.GetPosition()),
            (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 0}));
  EXPECT_EQ(std::vector<uint8_t>(second.GetData(), second.GetData() + second.GetPosition()),
            (std::vector<uint8_t>{1, 0, 0, 0, 0}));

  // A message that would bring the capture to 32767 bytes is dropped whole.
  Debug_AppendOutput(std::string(32000, 'x').c_str());
  // 32000 + 767 = 32767 reaches the limit, so none of the y's are kept. The single z that follows
  // brings the total to 32001 and still fits, so a dropped message doesn't close the capture.
  Debug_AppendOutput(std::string(767, 'y').c_str());
  Debug_AppendOutput("z");
  IBuffer kept(16, BUFFER_GROW, 1);
  Debug_WriteOutput(&kept);
  const std::vector<uint8_t> keptBytes(kept.GetData(), kept.GetData() + kept.GetPosition());
  Reader r{keptBytes};
  EXPECT_EQ(r.Text(), std::string(32000, 'x') + "z");
  Debug_Reset();
}

// The ping: a framed "OZS:Ping" datagram at most every half second from the ping socket's slot,
// to a UDP socket of the test's on 127.0.0.1; a debugger connecting destroys the ping socket.
int64_t g_pingNow = 0;
// Stands in for the debugger's clock, in microseconds, so the test sets the time between pings
// exactly instead of sleeping.
int64_t PingClock() { return g_pingNow; }

TEST_F(DebuggerTest, PingAnnouncesTheGameUntilADebuggerConnects) {
  const int listener = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the address is still 0, so the system picks one; getsockname then reads it back
  // into the same structure.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  const int32_t slot = Network_AllocEntry();
  ASSERT_GE(slot, 0);
  // The slot is filled by hand: an entry, a UDP socket that knows its slot number, and the system
  // socket under it. The pings leave through this slot.
  g_Network.entries[slot].socket = std::make_unique<qxSocket>(SOCKET_UDP);
  g_Network.entries[slot].socket->m_id = slot;
  g_Network.entries[slot].socket->CreateSystemSocket();
  DebuggerSwitches& switches = Debug_Switches();
  // The fixture's client is connected all the while, so an existing connection doesn't hold back
  // the ping. It is the act of connecting that ends it, as the last part shows.
  switches.ping = true;
  switches.pingHost = "127.0.0.1";
  switches.pingPort = port;
  switches.pingSocket = slot;
  const DebugClock previous = Debug_SetClock(PingClock);
  m_console.Clear();
  // The four ticks run at 1000000, 1000000, 1500000 and 1500001. Only the first and the last send,
  // because the gap must be greater than 500000, not equal to it.
  g_pingNow = 1000000;
  TickDebugger();
  TickDebugger();  // the same moment: no second ping
  g_pingNow += 500000;
  TickDebugger();  // half a second exactly: not yet
  g_pingNow += 1;
  TickDebugger();
  Debug_SetClock(previous);

  const std::string line = "PingIP 127.0.0.1 Port:" + std::to_string(port) + "\n";
  EXPECT_EQ(m_console.MessageLines(), (std::vector<std::string>{line, line}));
  // 20 bytes are a 12-byte frame header and the 8 characters of "OZS:Ping", which is why the text
  // is read from offset 12 below.
  EXPECT_EQ(m_console.RunnerLines(), (std::vector<std::string>{"---sent= 20\n", "---sent= 20\n"}));
  for (int i = 0; i < 2; ++i) {
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    uint8_t datagram[64];
    ASSERT_EQ(::recv(listener, datagram, sizeof datagram, 0), 20);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(datagram + 12), 8), "OZS:Ping");
  }
  pollfd p{listener, POLLIN, 0};
  // A zero timeout only looks for a waiting datagram, so a third ping would show here without any
  // delay.
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "two pings only";
  ::close(listener);

  // A debugger connecting ends the ping and frees its socket.
  m_client.Close();
  for (int i = 0; i < 100000 && Debug_IsConnected(); ++i) TickDebugger();
  ASSERT_FALSE(Debug_IsConnected());
  // Drops the disconnect message, so that the first two lines checked below belong to the new
  // connection.
  m_console.Clear();
  ASSERT_TRUE(m_client.Connect(Debug_ServerPort(), TickDebugger));
  EXPECT_FALSE(Debug_Switches().ping);
  EXPECT_EQ(Debug_Switches().pingSocket, -1);
  // The network slot itself must be given back, not just forgotten by the switches.
  EXPECT_EQ(Network_Entry(slot), nullptr);
  ASSERT_GE(m_console.MessageLines().size(), 2u);
  EXPECT_EQ(m_console.MessageLines()[0], "DebuggerDestroyIPSocket " + std::to_string(slot) + "\n");
  EXPECT_EQ(m_console.MessageLines()[1], "Debugger connected\n");
}

}  // namespace
