// Command 2 of the remote debugger: one message that describes the loaded game, so the debugger
// can show names and set breakpoints. Code units are named by their handle (the low 32 bits of
// their first word's address, sign-extended, as command 9 resolves them). A unit without
// bytecode (every unit of a compiled game) goes with size 0 and handle 0.
#include <cstring>
#include <memory>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/Debugger.h"
#include "Files/Networking/Socket.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Script/Script.h"
#include "Files/Timeline/Timeline.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"

namespace {

constexpr int kSentEventTypes = 11;  // types 0 to 10; the table's twelfth is not sent

// The message is built in a grow buffer's block (the debugger's reply buffer, which it is sent
// from) through a cursor of its own: a field is a store, and the block doubles when full. Counts
// known only after their entries are stored over their places.
class Message {
 public:
  explicit Message(IBuffer* out) : m_out(out) {
    m_begin = m_at = out->GetData();
    m_end = m_begin + (out->GetSize() > 0 ? out->GetSize() : 0);
  }
  [[gnu::always_inline]] void U32(uint32_t v) {
    if (Room(4)) Store(v);
  }
  void Handle(const void* address) {
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
    const auto wide = address ? static_cast<uint64_t>(static_cast<int64_t>(low)) : 0;
    if (Room(8)) Store(wide);
  }
  [[gnu::always_inline]] void Text(const char* text) {
    if (text == nullptr) {
      // A missing text (every instance entry without a side file) is one fixed store.
      static constexpr uint8_t kNull[] = {7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0};
      if (!Room(sizeof kNull)) return;
      std::memcpy(m_at, kNull, sizeof kNull);
      m_at += sizeof kNull;
      return;
    }
    const size_t n = std::strlen(text) + 1;
    if (!Room(4 + n)) return;
    Store(static_cast<uint32_t>(n));
    CopyText(m_at, text, n);
    m_at += n;
  }
  // u32 n, the n bytes, and zeros up to the next multiple of 4.
  [[gnu::always_inline]] void Blob(const void* bytes, uint32_t n) {
    if (!Room(4 + size_t{n} + 4)) return;
    Store(n);
    if (n == 0) return;
    std::memcpy(m_at, bytes, n);
    m_at += n;
    // Four zeros, of which the padding is kept (the next field goes over the rest).
    Store(uint32_t{0});
    m_at -= 4 - ((4 - (n & 3)) & 3);
  }
  // A count known only after its entries: its place now, its value later.
  int Later() {
    const int at = Size();
    U32(0);
    return at;
  }
  void Fill(int at, uint32_t v) {
    if (!m_failed) std::memcpy(m_begin + at, &v, 4);
  }
  int Size() const { return static_cast<int>(m_at - m_begin); }
  // True when some field found no room (the buffer could not grow): the message is not whole.
  bool Failed() const { return m_failed; }
  // The buffer's position and used size after the message.
  void Finish() {
    m_out->Seek(0, Size());
    m_out->MarkWritten(Size());
  }

 private:
  template <typename T>
  void Store(T v) {
    std::memcpy(m_at, &v, sizeof v);
    m_at += sizeof v;
  }
  // The n bytes of a text (its zero included). Most names are short: up to 32 bytes they go in
  // two overlapping fixed-size copies, plain loads and stores rather than a call.
  static void CopyText(uint8_t* to, const char* from, size_t n) {
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8 && n < 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      for (size_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(from[i]);
    } else {
      std::memcpy(to, from, n);
    }
  }
  bool Room(size_t n) { return static_cast<size_t>(m_end - m_at) >= n || Grow(n); }
  [[gnu::noinline]] bool Grow(size_t n) {
    if (m_failed) return false;
    const int64_t used = Size();
    int64_t size = m_end - m_begin > 0 ? m_end - m_begin : 1;
    while (size < used + static_cast<int64_t>(n)) size *= 2;
    if (!m_out->ResizeTo(size)) {
      m_failed = true;
      return false;
    }
    m_begin = m_out->GetData();
    m_at = m_begin + used;
    m_end = m_begin + m_out->GetSize();
    return true;
  }

  IBuffer* m_out;
  uint8_t* m_begin;
  uint8_t* m_at;
  uint8_t* m_end;
  bool m_failed = false;
};

const uint32_t* FirstWord(const CCode* code) {
  return code && code->m_bytecode && code->m_bytecode->size > 0 ? code->m_bytecode->words : nullptr;
}

// Code index and handle of a unit; a missing unit is 0xFFFFFFFF and handle 0.
[[gnu::always_inline]] inline void CodeReference(Message& m, const CCode* code) {
  m.U32(code ? static_cast<uint32_t>(code->m_codeIndex) : 0xFFFFFFFFu);
  m.Handle(FirstWord(code));
}

void WriteCodeUnits(Message& m) {
  m.U32(static_cast<uint32_t>(Code_ListCount()));
  for (CCode* code = Code_ListHead(); code; code = code->m_next) {
    m.U32(static_cast<uint32_t>(code->m_codeIndex));
    m.Text(code->m_name);
    VMBuffer* const bytecode = code->m_bytecode;
    // A unit not yet run still reads its words from the game data: its own copy is made now, so
    // the handle sent is where a breakpoint will find the words.
    if (bytecode && !bytecode->words && bytecode->source) bytecode->Prepare();
    const uint32_t* const words = FirstWord(code);
    m.Blob(words, words ? static_cast<uint32_t>(code->m_bytecode->size) : 0u);
  }
}

void WriteObjects(Message& m) {
  const int countAt = m.Later();
  uint32_t written = 0;
  for (int32_t i = 0; i < Object_Count(); ++i) {
    const CObjectResource* const object = Object_Data(i);
    if (object == nullptr) continue;
    ++written;
    m.U32(static_cast<uint32_t>(i));
    m.U32(object->m_flags);
    m.U32(static_cast<uint32_t>(object->m_spriteIndex));
    m.U32(static_cast<uint32_t>(object->m_maskIndex));
    m.U32(static_cast<uint32_t>(object->m_depth));
    m.U32(static_cast<uint32_t>(object->m_parentIndex >= 0 ? object->m_parentIndex : -100));
    m.Text(object->m_name);
    for (int type = 0; type < kSentEventTypes; ++type) {
      const EventRow& row = object->m_events[type];
      const int eventsAt = m.Later();
      uint32_t events = 0;
      for (int32_t subtype = 0; subtype < row.count; ++subtype) {
        const CEvent* const event = row.events[subtype];
        if (event == nullptr) continue;
        ++events;
        m.U32(static_cast<uint32_t>(subtype));
        CodeReference(m, event->m_code);
        m.Text(event->m_code ? event->m_code->m_name : nullptr);
      }
      m.Fill(eventsAt, events);
    }
  }
  m.Fill(countAt, written);
}

void WriteScripts(Message& m) {
  const int countAt = m.Later();
  const int count = Script_Count();
  for (int i = 0; i < count; ++i) {
    const CScript* const script = Script_At(i);
    const int32_t codeIndex = script ? script->m_codeIndex : -1;
    m.U32(static_cast<uint32_t>(codeIndex));
    if (codeIndex >= 0) m.Handle(FirstWord(script->m_code));
    m.Text(Script_NameOf(i));
  }
  m.Fill(countAt, static_cast<uint32_t>(count > 0 ? count : 0));
}

void WriteNameList(Message& m, const VariableNames& names, int32_t base) {
  m.U32(static_cast<uint32_t>(names.count));
  for (int i = 0; i < names.count; ++i) {
    m.U32(static_cast<uint32_t>(base + i));
    m.Text(names.names[i]);
  }
}

void WriteNames(Message& m) {
  const int functions = Code_Function_Count();
  m.U32(static_cast<uint32_t>(functions));
  for (int i = 0; i < functions; ++i) {
    const char* name = nullptr;
    Code_Function_GetInfo(i, &name, nullptr, nullptr);
    m.Text(name);
  }
  int variables = 0;
  while (variables < kBuiltinVariableCapacity && Variable_BuiltIn_At(variables) && Variable_BuiltIn_At(variables)->name)
    ++variables;
  m.U32(static_cast<uint32_t>(variables));
  for (int i = 0; i < variables; ++i) m.Text(Variable_BuiltIn_At(i)->name);
  WriteNameList(m, Code_Variable_GlobalNames(), 0);
  WriteNameList(m, Code_Variable_InstanceNames(), kVariableSlotBase);
  const int groups = Code_Variable_LocalNameGroupCount();
  m.U32(static_cast<uint32_t>(groups));
  for (int g = 0; g < groups; ++g) {
    VariableNames names;
    m.Text(Code_Variable_LocalNameGroup(g, &names));
    WriteNameList(m, names, 200000);
  }
  m.Handle(VM_StringList());
  const uint32_t strings = VM_StringCount();
  m.U32(strings);
  for (uint32_t i = 0; i < strings; ++i) m.Text(VM_StringAt(i));
}

void WriteRoomCode(Message& m) {
  const int32_t rooms = Room_Count();
  m.U32(static_cast<uint32_t>(rooms));
  int instanceName = 0;  // counts the instance entries of the whole message
  for (int32_t i = 0; i < rooms; ++i) {
    const CRoom* const room = Room_Data(i);
    m.Text(room ? Room_Name(i) : nullptr);
    if (room && room->m_creationCode) {
      CodeReference(m, room->m_creationCode);
    } else {
      m.U32(0xFFFFFFFFu);
    }
    const int countAt = m.Later();
    uint32_t written = 0;
    const RoomDefinition* const definition = room ? room->Definition() : nullptr;
    if (definition) {
      for (const RoomInstanceDefinition& instance : definition->instances) {
        if (instance.objectIndex < 0) continue;
        const CCode* const code = Code_GetUnit(instance.creationCode);
        if (code == nullptr || code->m_codeIndex == -1) continue;
        ++written;
        CodeReference(m, code);
        m.Text(VM_DebugInstanceName(instanceName++));
        m.U32(static_cast<uint32_t>(instance.objectIndex));
      }
    }
    m.Fill(countAt, written);
  }
}

void WriteTimelines(Message& m) {
  const int32_t count = TimeLine_Count();
  m.U32(static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const CTimeLine* const timeline = TimeLine_Data(i);
    m.Text(timeline ? TimeLine_Name(i) : "<undefined>");
    const int32_t moments = timeline ? timeline->GetCount() : 0;
    m.U32(static_cast<uint32_t>(moments));
    for (int32_t j = 0; j < moments; ++j) {
      m.U32(static_cast<uint32_t>(timeline->GetTime(j)));
      // A moment that runs a script has no event unit.
      const uintptr_t entry = timeline->GetEvent(j);
      const auto* event = entry && !CTimeLine::IsScriptEntry(entry) ? reinterpret_cast<const CEvent*>(entry) : nullptr;
      CodeReference(m, event ? event->m_code : nullptr);
    }
  }
}

// A section tag: four characters read from the most significant byte down.
constexpr uint32_t Tag(const char (&name)[5]) {
  return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
         static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}

}  // namespace

void Debug_SendGameStructure(qxSocket* link, IBuffer* reply) {
  // Built where it is sent from when that is a grow buffer (as the debugger's reply buffer is);
  // otherwise in a block of its own, then copied in.
  const bool inReply = reply != nullptr && reply->GetType() == BUFFER_GROW;
  std::unique_ptr<IBuffer> own;
  if (!inReply) own = std::make_unique<IBuffer>(1 << 16, BUFFER_GROW, 1);
  IBuffer* const out = inReply ? reply : own.get();
  out->Seek(0, 0);
  Message m(out);
  m.U32(0xBE11C0DE);
  m.U32(0);
  m.U32(2);
  m.U32(Tag("VER_"));
  m.U32(4);
  m.U32(0);  // the operating-system type, as os_type reads it here
  m.U32(Tag("CODE"));
  WriteCodeUnits(m);
  m.U32(Tag("OBJ_"));
  WriteObjects(m);
  m.U32(Tag("SCRT"));
  WriteScripts(m);
  m.U32(Tag("FUNC"));
  WriteNames(m);
  m.U32(Tag("CCOD"));
  WriteRoomCode(m);
  m.U32(Tag("TMLN"));
  WriteTimelines(m);
  if (m.Failed()) {
    g_RunnerLog->Output("Debug_SendGameStructure: the message does not fit in a buffer\n");
    return;
  }
  const auto total = static_cast<uint32_t>(m.Size());
  m.Fill(4, total);
  m.Finish();
  g_RunnerLog->Output("Debug_SendGameStructure: packet size %d\n", static_cast<int>(total));
  if (reply == nullptr) return;
  if (!inReply) {
    reply->Seek(0, 0);
    // A reply that cannot hold the whole message sends none of it (nothing past its block).
    if (reply->WriteBytes(out->GetData(), 1, total) != total) return;
  }
  if (link != nullptr) link->Send(reply->GetData(), static_cast<int>(total));
}
