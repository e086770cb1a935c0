#pragma once
// One debugger packet through ProcessDebugPacket, as the server hands it over (no link: replies
// are built and dropped), with the module put back to a fresh run around it. What the control
// commands change (pause, the room request, a step) is undone, so inputs stay independent.
#include <cstddef>
#include <cstdint>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"
#include "Files/Networking/Socket.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"

inline void DebugPacketRun_Once(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return;
  Debug_Reset();
  IBuffer reply(net_wire::kDebuggerBufferSize, BUFFER_GROW, 1);
  ProcessDebugPacket(nullptr, &reply, data, static_cast<int>(size));
  Breakpoint_ClearAll();
  Debug_Reset();
  g_Paused = false;
  NewRoom = kNewRoomNone;
}
