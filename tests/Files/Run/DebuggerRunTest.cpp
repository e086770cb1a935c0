// The remote debugger attached to a running game: the frame loop runs the world's steps and
// serves the debugger's server once a frame; the test is the debugger, over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/RunWorldFixture.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Support/DebuggerClient.h"
#include "Support/OpenGLFixture.h"
#include "Support/RecordingGraphics.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/RunSupport/FakeClock.h"

namespace {

using debugger_client::Client;
using debugger_client::Packet;
using debugger_client::Reader;
using run_world::Obj;
using run_world::Placed;
using run_world::Room;

constexpr int32_t kStep = 3;

std::vector<uint8_t> Bytes(const IBuffer& buffer) {
  return {buffer.GetData(), buffer.GetData() + buffer.GetPosition()};
}

class DebuggerRunTest : public run_world::RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    // o_box steps with a log line; its 16 x 16 box covers the room's origin, where the mouse is.
    DataWriter::ObjectRecord box = Obj("o_box");
    box.sprite = AddBoxSprite();
    box.events[kStep] = {Logs(0, "step")};
    Load({box}, {Room("rm_run", {Placed(0, 100001, 0, 0)})});
    Run_GameStart();
    Run_EnterMainLoop();
    g_RunFlag = true;
    Debug_Reset();
    ASSERT_EQ(Debug_CreateServer(0, 1), 0);
    ASSERT_TRUE(m_client.Connect(Debug_ServerPort(), MainLoop_Frame));
  }
  void TearDown() override {
    m_client.Close();
    Debug_Reset();
    g_Paused = false;
    g_RunFlag = false;
    IO_ClearKeyAndMouseState();
    RunWorld::TearDown();
  }
  std::vector<uint8_t> Ask(const Packet& packet) {
    m_client.Send(packet);
    return m_client.ReadReply(MainLoop_Frame);
  }
  // Frames until the reply to a status with this echo has come: every packet sent before it has
  // been served.
  void Served(uint32_t echo) {
    const std::vector<uint8_t> status = Ask(Packet(1).U32(echo).S32(0));
    ASSERT_GE(status.size(), 20u);
    Reader r{status};
    r.at = 16;
    ASSERT_EQ(r.U32(), echo);
  }
  int32_t Picked() {
    const std::vector<uint8_t> reply = Ask(Packet(15));
    Reader r{reply};
    r.at = 12;
    return r.S32();
  }

  const CRecordingGraphics m_graphics{64, 48};
  const CFakeClock m_clock{1000000};
  Client m_client;
};

TEST_F(DebuggerRunTest, StatusPauseInstancesAndResumeOverLoopback) {
  ASSERT_NE(m_graphics.Device(), nullptr);
  // The status: every field but the two figures of the moment (frame rate and memory) as built.
  const std::vector<uint8_t> status = Ask(Packet(1).U32(5).S32(0));
  IBuffer tail(64, BUFFER_GROW, 1);
  Debug_WriteOutput(&tail);
  Profiler::WriteToBuffer(&tail);
  std::vector<uint8_t> expected = {0xDE, 0xC0, 0x11, 0xBE, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
  const auto total = static_cast<uint32_t>(expected.size() + 4 + 12 + tail.GetPosition());
  std::memcpy(expected.data() + 4, &total, 4);
  ASSERT_EQ(status.size(), total);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), status.begin()));
  const std::vector<uint8_t> tailBytes = Bytes(tail);
  EXPECT_TRUE(std::equal(tailBytes.begin(), tailBytes.end(), status.end() - static_cast<long>(tailBytes.size())));
  EXPECT_EQ(std::vector<uint8_t>(status.begin() + 28, status.begin() + 36), std::vector<uint8_t>(8, 0));

  // Pause, then a batch of the instance and one that is not there.
  m_client.Send(Packet(3));
  const std::vector<uint8_t> batch = Ask(Packet(19).S32(1).U32(7).U32(2).U32(100001).U32(100099));
  EXPECT_TRUE(Debug_IsPaused());
  IBuffer instance(256, BUFFER_GROW, 1);
  Debug_WriteInstance(&instance, Instance_FindById(100001));
  std::vector<uint8_t> want = {0xDE, 0xC0, 0x11, 0xBE, 0, 0, 0, 0, 19,   0,    0, 0, 1, 0, 0, 0,
                               7,    0,    0,    0,    2, 0, 0, 0, 0xA1, 0x86, 1, 0, 1, 0, 0, 0};
  const std::vector<uint8_t> one = Bytes(instance);
  want.insert(want.end(), one.begin(), one.end());
  want.insert(want.end(), {0x03, 0x87, 1, 0, 0, 0, 0, 0});
  const auto wantTotal = static_cast<uint32_t>(want.size());
  std::memcpy(want.data() + 4, &wantTotal, 4);
  EXPECT_EQ(batch, want);

  // Paused, the frames serve the debugger and step nothing.
  m_log.clear();
  Served(6);
  Served(7);
  EXPECT_TRUE(m_log.empty());

  m_client.Send(Packet(4));
  Served(8);
  EXPECT_FALSE(Debug_IsPaused());
  m_log.clear();
  MainLoop_Frame();
  EXPECT_EQ(m_log, std::vector<std::string>{"step"}) << "the loop steps again";
  m_client.Close();
  for (int i = 0; i < 1000 && Debug_IsConnected(); ++i) MainLoop_Frame();
  EXPECT_FALSE(Debug_IsConnected());
}

// The handle of the first event of this type of object 0, read from the structure message.
uint64_t EventHandle(const std::vector<uint8_t>& message, int type) {
  Reader r{message};
  r.at = 28;  // header, VER_ and its two words, the CODE tag
  const uint32_t units = r.U32();
  for (uint32_t i = 0; i < units; ++i) {
    r.U32();
    r.Text();
    r.at += (r.U32() + 3) & ~3u;
  }
  r.U32();  // OBJ_
  if (r.U32() == 0) return 0;
  r.at += 24;
  r.Text();
  for (int t = 0; t < 11; ++t) {
    const uint32_t events = r.U32();
    for (uint32_t e = 0; e < events; ++e) {
      r.U32();
      r.U32();
      const uint64_t handle = r.U64();
      r.Text();
      if (t == type) return handle;
    }
  }
  return 0;
}

// The step event as bytecode: the structure message names it, a breakpoint at an offset of it
// stops the game inside the event, and a watch sent then sees the event's instance.
TEST_F(DebuggerRunTest, AStructureHandleTakesABreakpointAndAWatchSeesTheEvent) {
  const bool builtIns = Variable_BuiltIn_Count() == 0;
  if (builtIns) Variable_BuiltIn_Init();  // the watch reads self.id
  CCode* const step = Object_Data(0)->m_events[kStep].events[0]->m_code;
  ASSERT_NE(step, nullptr);
  const CompiledFunctionEntry* const compiled = step->m_compiled;
  const DataWriter::AssembledCode code = DataWriter::Assemble("push.i 5\npopz.i\npush.i 6\npopz.i\n");
  step->m_compiled = nullptr;
  step->m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);

  std::vector<uint8_t> message, paused, batch;
  std::atomic<bool> done{false};
  // The debugger's side runs on its own thread: while the game waits inside the event, the main
  // thread serves it from the pause.
  std::thread debugger([&] {
    m_client.Send(Packet(2));
    message = m_client.ReadReply(nullptr);
    const uint64_t handle = EventHandle(message, kStep);
    if (handle != 0) {
      m_client.Send(Packet(9).U32(1).U64(handle + 8).U32(1));
      for (int i = 0; i < 2000 && paused.empty(); ++i) {
        m_client.Send(Packet(1).U32(70).S32(0));
        const std::vector<uint8_t> status = m_client.ReadReply(nullptr);
        if (status.size() >= 16 && status[12] == 1) paused = status;
      }
      if (!paused.empty()) {
        m_client.Send(debugger_client::WatchRequest({}));  // count 0: answered alone
        m_client.ReadReply(nullptr);
        Packet watch(19);
        watch.S32(1).U32(10);
        const Packet one = debugger_client::WatchRequest({[] {
          const DataWriter::AssembledCode id = DataWriter::Assemble("push.v self.id\nret.v");
          debugger_client::Watch w;
          w.id = 5;
          w.code = id.bytes;
          w.variables = {{"id", {id.variables.at(0).at}}};
          return w;
        }()});
        watch.Raw(one.data.data() + 16, one.data.size() - 16);
        m_client.Send(watch);
        batch = m_client.ReadReply(nullptr);
      }
    }
    m_client.Send(Packet(9).U32(1).U64(handle + 8).U32(0));
    m_client.Send(Packet(4));
    done = true;
  });
  for (int i = 0; i < 200000 && !done; ++i) MainLoop_Frame();
  debugger.join();
  Served(1);
  delete step->m_bytecode;
  step->m_bytecode = nullptr;
  step->m_compiled = compiled;
  if (builtIns) Variable_BuiltIn_Clear();

  ASSERT_GE(message.size(), 24u);
  uint32_t total;
  std::memcpy(&total, message.data() + 4, 4);
  EXPECT_EQ(total, message.size());
  EXPECT_NE(EventHandle(message, kStep), 0u) << "the event's unit has bytecode";
  ASSERT_FALSE(paused.empty()) << "the breakpoint stopped the game";
  // The batch: one sub-command, 10, one watch, id 5, a real: the instance's id.
  Reader r{batch};
  r.at = 12;
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 10u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 5u);
  ASSERT_EQ(r.U32(), 0u) << "a real, not " << r.Text();
  const uint64_t bits = r.U64();
  double id;
  std::memcpy(&id, &bits, 8);
  EXPECT_EQ(id, 100001);
  EXPECT_FALSE(Debug_IsPaused());
}

// While paused, the instance under the mouse is picked only when the first button goes down:
// holding it does not pick again (the instance moved away meanwhile), a new press does.
TEST_F(DebuggerRunTest, APickHappensOnlyOnThePressEdge) {
  EXPECT_EQ(Picked(), -1);
  m_client.Send(Packet(3));
  Served(1);
  IO_MouseState.down[0][1] = 1;
  Served(2);  // a tick polls, then picks: the pick is seen by the next packet
  EXPECT_EQ(Picked(), 100001);
  CInstance* const box = Instance_FindById(100001);
  box->m_x = box->m_y = 200;
  box->MarkBoxDirty();
  Served(3);
  EXPECT_EQ(Picked(), 100001) << "held, not pressed again";
  IO_MouseState.down[0][1] = 0;
  Served(4);
  EXPECT_EQ(Picked(), 100001);
  IO_MouseState.down[0][1] = 1;
  Served(5);
  EXPECT_EQ(Picked(), -1) << "a new press over nothing";
}

// Command 18 on OpenGL: a 256 x 128 surface cleared to one colour comes back as its 131,072
// bytes behind the five fields, read on the main thread (the tick's).
TEST(DebuggerOpenGLTest, SurfacePixelsReadFromTheGLTexture) {
  OpenGLFixture gl;
  ASSERT_NE(gl.Start(), nullptr);
  const int32_t surface = GR_Surface_Create(256, 128, -1);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(Start_Frame());
  ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
  GR_D3D_Clear(0xFF2040C0u, 1.0f, 0, 1);
  GR_Surface_ResetTarget();
  End_Frame(false);

  Debug_Reset();
  ASSERT_EQ(Debug_CreateServer(0, 1), 0);
  Client client;
  ASSERT_TRUE(client.Connect(Debug_ServerPort(), TickDebugger));
  client.Send(Packet(18).S32(1).S32(surface).U32(0));
  const std::vector<uint8_t> reply = client.ReadReply(TickDebugger);
  client.Close();
  Debug_Reset();
  GR_Surface_FreeAll();

  ASSERT_EQ(reply.size(), 12u + 4 + 20 + 131072);
  Reader r{reply};
  r.at = 12;
  EXPECT_EQ(r.U32(), 1u);
  r.U32();  // the texture id
  EXPECT_EQ(r.S32(), surface);
  EXPECT_EQ(r.U32(), 256u);
  EXPECT_EQ(r.U32(), 128u);
  EXPECT_EQ(r.U32(), 131072u);
  uint32_t first;
  std::memcpy(&first, reply.data() + r.at, 4);
  std::vector<uint8_t> channels(reinterpret_cast<const uint8_t*>(&first), reinterpret_cast<const uint8_t*>(&first) + 4);
  std::sort(channels.begin(), channels.end());
  EXPECT_EQ(channels, (std::vector<uint8_t>{0x20, 0x40, 0xC0, 0xFF})) << "the clear colour, whatever its order";
  for (size_t at = r.at; at < reply.size(); at += 4) {
    uint32_t pixel;
    std::memcpy(&pixel, reply.data() + at, 4);
    if (pixel != first) {
      ADD_FAILURE() << "pixel " << (at - r.at) / 4 << " differs";
      break;
    }
  }
}

}  // namespace
