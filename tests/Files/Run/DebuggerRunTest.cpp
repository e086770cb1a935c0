// The remote debugger attached to a running game: the frame loop runs the world's steps and
// serves the debugger's server once a frame; the test is the debugger, over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/MainLoop.h"
#include "OpenGLRun.h"
#include "RunWorld.h"
#include "Support/DebuggerClient.h"
#include "Support/RecordingGraphics.h"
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
  OpenGLRun gl;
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
