#include "Files/Code/VariableList.h"

#include <cstring>
#include <vector>

#include "Files/Buffer/Crc32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Buffer/ValueCompare.h"
#include "Files/Code/Array.h"
#include "Files/Code/Console.h"
#include "Files/Code/Variable.h"
#include "Files/Options/OptionFlags.h"
#include "Platform/MemoryManager.h"

namespace {

// Nodes that left a list, linked through their second link; shared by every list.
CVariableNode* s_freeNodes = nullptr;
int32_t s_freeNodeCount = 0;

// The access kind under which a saved variable id is named: an instance's own variable.
constexpr int kInstanceAccess = -1;

void SetUndefined(ScriptValue* value) {
  value->i64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

void SetReal(ScriptValue* value, double real) {
  value->real = real;
  value->flags = 0;
  value->kind = VALUE_REAL;
}

// A node off the free list, else a new one; links cleared, key and value undefined.
CVariableNode* TakeNode() {
  CVariableNode* node = s_freeNodes;
  if (node != nullptr) {
    s_freeNodes = node->second;
    --s_freeNodeCount;
    // Freed nodes lie where their lists had them: the misses of the next two overlap this
    // node's use. The next one was fetched by the previous take, so reading its link rarely
    // waits, and a caller taking nodes in a loop has every node asked for two takes early.
    if (s_freeNodes != nullptr) {
      __builtin_prefetch(s_freeNodes, 1);
      if (CVariableNode* const after = s_freeNodes->second) __builtin_prefetch(after, 1);
    }
  } else {
    node = static_cast<CVariableNode*>(MEM_ALLOC_CLEAR(sizeof(CVariableNode)));
  }
  node->chain = nullptr;
  node->second = nullptr;
  SetUndefined(&node->key);
  SetUndefined(&node->value);
  node->hash = 0;
  return node;
}

CVariableNode* NewIdKeyNode(int32_t id, uint32_t hash) {
  CVariableNode* const node = TakeNode();
  node->key.i64 = 0;
  node->key.i32 = id;
  node->key.kind = VALUE_INT32;
  node->hash = hash;
  return node;
}

// Whether the node's key is a name the index can hold (FindByName passes over the others).
bool IsNamed(const CVariableNode* node) {
  return node->key.Kind() == VALUE_STRING && node->key.str != nullptr && node->key.str->text != nullptr;
}

// Names are short and a matching hash nearly always means the same name: a byte loop here
// costs less than a call into the library's comparison.
bool SameText(const char* text, const char* other) {
  while (*text == *other && *text != 0) {
    ++text;
    ++other;
  }
  return *text == *other;
}

}  // namespace

// From a name and its hash to the node a walk of the name's bucket finds first. Open addressing
// with linear probing, kept at most half full. A slot holds, beside the node, what tells one name
// from another: the hash, its key's recorded length, and the name itself when it has at most
// eight bytes, else a pointer to its text. A probe of a short name, the usual kind, is thus
// decided by the slot alone, without the name's text or the node. (A slot stays 24 bytes: a
// larger one would put the table of 100,000 names above the size the system heap maps on its own,
// each growth then touching fresh pages.)
class CVariableList::NameIndex {
 public:
  // The recorded length of a key whose text ends before it (a NUL inside the key): such a slot
  // is compared by its whole text.
  static constexpr uint32_t kIrregular = UINT32_MAX;

  // A name looked up: text, hash, length (its text's: a NUL ends it) and, when that is at most
  // eight, its bytes.
  struct Probe {
    const char* text;
    uint64_t head;
    uint32_t hash;
    uint32_t length;
  };
  static Probe ProbeOf(const char* text, uint32_t hash, uint32_t length) {
    return {text, length <= kShort ? ShortName(text, length) : 0, hash, length};
  }

  explicit NameIndex(int32_t names) { Resize(names); }

  // The node of the name and its key's recorded length (kIrregular for a key with a NUL inside).
  CVariableNode* Find(const Probe& probe, uint32_t* keyLength) const {
    for (uint32_t at = Home(probe.hash);; at = (at + 1) & m_mask) {
      const Slot& slot = m_slots[at];
      if (slot.node == nullptr) return nullptr;
      if (slot.hash != probe.hash) continue;
      // The caller reads the node next: fetch it while the name is compared.
      __builtin_prefetch(slot.node);
      if (!Matches(slot, probe)) continue;
      if (keyLength != nullptr) *keyLength = slot.length;
      return slot.node;
    }
  }
  CVariableNode* Find(const char* text, uint32_t hash) const {
    return Find(ProbeOf(text, hash, static_cast<uint32_t>(std::strlen(text))), nullptr);
  }

  // The named node becomes the one found for its name.
  void Put(CVariableNode* node) {
    if ((m_used + 1) * 2 > static_cast<int64_t>(m_slots.size())) Resize(m_used + 1);
    const Slot put = SlotOf(node);
    const char* const text = node->key.str->text;
    const Probe probe = ProbeOf(text, node->hash, static_cast<uint32_t>(std::strlen(text)));
    for (uint32_t at = Home(node->hash);; at = (at + 1) & m_mask) {
      Slot& slot = m_slots[at];
      if (slot.node == nullptr) {
        slot = put;
        ++m_used;
        return;
      }
      if (slot.hash == node->hash && Matches(slot, probe)) {
        slot = put;
        return;
      }
    }
  }

  // The node's name now leads to the replacement, or, with none, leaves the index.
  void Replace(const CVariableNode* node, CVariableNode* replacement) {
    uint32_t at = Home(node->hash);
    while (m_slots[at].node != node) {
      if (m_slots[at].node == nullptr) return;
      at = (at + 1) & m_mask;
    }
    if (replacement != nullptr) {
      m_slots[at] = SlotOf(replacement);
      return;
    }
    // Backward shift: a later slot whose home is not cyclically within (hole, slot] moves into
    // the hole, so every probe from a home still meets its node before an empty slot.
    uint32_t hole = at;
    for (uint32_t next = (hole + 1) & m_mask; m_slots[next].node != nullptr; next = (next + 1) & m_mask) {
      const uint32_t home = Home(m_slots[next].hash);
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      m_slots[hole] = m_slots[next];
      hole = next;
    }
    m_slots[hole] = {};
    --m_used;
  }

 private:
  // Names of up to this many bytes live in their slots.
  static constexpr uint32_t kShort = 8;

  struct Slot {
    CVariableNode* node = nullptr;
    // A regular name of up to kShort bytes: its bytes, zeros past its end. Else its text.
    union {
      uint64_t name = 0;
      const char* text;
    };
    uint32_t hash = 0;
    uint32_t length = 0;  // the key's recorded length, or kIrregular
  };
  static_assert(sizeof(Slot) == 24, "a node, a name and two words");

  // The bytes of a text of at most kShort bytes, zeros past its end.
  static uint64_t ShortName(const char* text, uint32_t length) {
    uint64_t name = 0;
    std::memcpy(&name, text, length);
    return name;
  }

  static Slot SlotOf(CVariableNode* node) {
    const SharedString* const key = node->key.str;
    const auto length = static_cast<uint32_t>(std::strlen(key->text));
    Slot slot;
    slot.node = node;
    slot.hash = node->hash;
    if (key->length < 0 || static_cast<uint32_t>(key->length) != length) {
      slot.length = kIrregular;
      slot.text = key->text;
    } else if (length <= kShort) {
      slot.length = length;
      slot.name = ShortName(key->text, length);
    } else {
      slot.length = length;
      slot.text = key->text;
    }
    return slot;
  }

  // Whether the slot's name is the probe's text (its text up to the first NUL). A regular key's
  // recorded length is its text's, so unequal lengths are unequal names.
  static bool Matches(const Slot& slot, const Probe& probe) {
    if (slot.length == probe.length) {
      return probe.length <= kShort ? slot.name == probe.head : SameText(slot.text, probe.text);
    }
    return slot.length == kIrregular && SameText(slot.text, probe.text);
  }

  // The hash spread by a multiplicative step over the table's bits: the bucket walk already
  // uses the low bits, and names that share a bucket must not share a home.
  uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_shift; }

  void Resize(int64_t names) {
    int bits = 7;
    while ((int64_t{1} << bits) < names * 2) ++bits;
    std::vector<Slot> old(size_t{1} << bits);
    old.swap(m_slots);
    m_mask = static_cast<uint32_t>(m_slots.size() - 1);
    m_shift = 32 - bits;
    m_used = 0;
    for (const Slot& slot : old) {
      if (slot.node == nullptr) continue;
      uint32_t at = Home(slot.hash);
      while (m_slots[at].node != nullptr) at = (at + 1) & m_mask;
      m_slots[at] = slot;
      ++m_used;
    }
  }

  std::vector<Slot> m_slots;
  uint32_t m_mask = 0;
  int m_shift = 32;
  int64_t m_used = 0;
};

CVariableList::CVariableList() : m_buckets{}, m_newest(nullptr), m_count(0) {}

CVariableList::~CVariableList() { Clear(); }

void CVariableList::InsertNode(CVariableNode* node) {
  ++s_shapeStamp;
  ++s_writeStamp;
  CVariableNode*& head = m_buckets[node->hash & kBucketMask];
  node->chain = head;
  node->second = m_newest;
  head = node;
  m_newest = node;
  ++m_count;
  if (!IsNamed(node)) return;
  if (m_nameIndex != nullptr) {
    m_nameIndex->Put(node);
  } else if (m_count >= m_nameIndexFrom) {
    BuildNameIndex();
  }
}

void CVariableList::BuildNameIndex() {
  m_nameIndex = std::make_unique<NameIndex>(m_count);
  for (CVariableNode* const head : m_buckets) {
    for (CVariableNode* node = head; node != nullptr; node = node->chain) {
      // The first of a name in its chain is the one a walk finds.
      if (IsNamed(node) && m_nameIndex->Find(node->key.str->text, node->hash) == nullptr) m_nameIndex->Put(node);
    }
  }
}

void CVariableList::SetNameIndexFrom(int32_t count) {
  m_nameIndexFrom = count;
  m_nameIndex.reset();
  if (m_count >= count) BuildNameIndex();
}

CVariableNode* CVariableList::FindById(int32_t id) const {
  for (CVariableNode* node = m_buckets[static_cast<uint32_t>(id) & kBucketMask]; node != nullptr; node = node->chain) {
    if (node->key.i32 == id) return node;
  }
  return nullptr;
}

bool CVariableList::ContainsId(int32_t id) const { return FindById(id) != nullptr; }

CVariableNode* CVariableList::FindByName(const char* name) const {
  if (name == nullptr) return nullptr;
  return FindByName(name, CRC32_String(name));
}

CVariableNode* CVariableList::FindByName(const char* name, uint32_t hash) const {
  if (name == nullptr) return nullptr;
  if (m_nameIndex != nullptr) return m_nameIndex->Find(name, hash);
  for (CVariableNode* node = m_buckets[hash & kBucketMask]; node != nullptr; node = node->chain) {
    if (node->hash == hash && IsNamed(node) && SameText(node->key.str->text, name)) return node;
  }
  return nullptr;
}

CVariableNode* CVariableList::FindByNameOfLength(const char* name, uint32_t hash, uint32_t length) const {
  if (name == nullptr) return nullptr;
  if (m_nameIndex != nullptr) {
    // The index finds the first node of the text; only a key with a NUL inside it can differ in
    // length, and then the walk below decides.
    uint32_t keyLength = 0;
    CVariableNode* const node = m_nameIndex->Find(NameIndex::ProbeOf(name, hash, length), &keyLength);
    if (node == nullptr) return nullptr;
    if (keyLength == length) return node;
  }
  for (CVariableNode* node = m_buckets[hash & kBucketMask]; node != nullptr; node = node->chain) {
    if (node->hash != hash || !IsNamed(node)) continue;
    const SharedString* const key = node->key.str;
    if (static_cast<uint32_t>(key->length) != length) continue;
    // Names are a few bytes long: a loop here costs less than a call into the library.
    uint32_t same = 0;
    while (same < length && key->text[same] == name[same]) ++same;
    if (same == length) return node;
  }
  return nullptr;
}

CVariableNode* CVariableList::FindByValue(const ScriptValue* key) const {
  const uint32_t hash = ScriptValue_GetHash(key);
  for (CVariableNode* node = m_buckets[hash & kBucketMask]; node != nullptr; node = node->chain) {
    if (node->hash == hash && ScriptValue_Compare(node->key, *key, g_MathEpsilon) == 0) return node;
  }
  return nullptr;
}

bool CVariableList::GetById(int32_t id, int32_t arrayIndex, ScriptValue* out) const {
  g_ArrayOutOfRange.failed = 0;
  g_ArrayOutOfRange.notFound = 0;
  CVariableNode* const node = FindById(id);
  if (node != nullptr) return Variable_ReadIndexed(out, &node->value, arrayIndex);
  if (Option_IsSet(OPTION_UNINITIALISED_VARIABLES_ARE_ERRORS)) {
    SetReal(out, kUninitialisedReal);
    return false;
  }
  SetReal(out, 0.0);
  return true;
}

bool CVariableList::SetById(int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  g_ArrayOutOfRange.failed = 0;
  CVariableNode* node = FindById(id);
  if (node == nullptr) {
    node = NewIdNode(id);
    InsertNode(node);
  }
  Variable_WriteIndexed(&node->value, value, arrayIndex);
  return g_ArrayOutOfRange.failed == 0;
}

CVariableNode* CVariableList::NewIdNode(int32_t id) {
  CVariableNode* const node = NewIdKeyNode(id, static_cast<uint32_t>(id) & kBucketMask);
  SetReal(&node->value, 0.0);
  return node;
}

CVariableNode* CVariableList::NewNamedNode(const char* name) {
  CVariableNode* const node = TakeNode();
  ScriptValue_InitString(&node->key, name);
  node->key.flags = 0;
  SetReal(&node->value, 0.0);
  node->hash = CRC32_String(name);
  return node;
}

CVariableNode* CVariableList::NewValueNode(const ScriptValue* key) {
  CVariableNode* const node = TakeNode();
  node->key = *key;
  node->hash = ScriptValue_GetHash(key);
  return node;
}

CVariableNode* CVariableList::NewValueNode(const ScriptValue* key, const ScriptValue* value) {
  CVariableNode* const node = NewValueNode(key);
  node->value = *value;
  return node;
}

CVariableNode* CVariableList::CloneNode(const CVariableNode* source) {
  CVariableNode* const node = TakeNode();
  node->key = source->key;
  node->value = source->value;
  node->hash = source->hash;
  return node;
}

void CVariableList::FreeNode(CVariableNode* node) {
  node->chain = nullptr;
  node->second = s_freeNodes;
  s_freeNodes = node;
  ++s_freeNodeCount;
  ScriptValue_FreeToUndefined(&node->key);
  ScriptValue_FreeToUndefined(&node->value);
}

void CVariableList::RemoveNode(CVariableNode* node) {
  CVariableNode** link = &m_buckets[node->hash & kBucketMask];
  while (*link != nullptr && *link != node) link = &(*link)->chain;
  if (*link == nullptr) return;
  ++s_shapeStamp;
  ++s_writeStamp;
  *link = node->chain;
  if (m_nameIndex != nullptr && IsNamed(node) && m_nameIndex->Find(node->key.str->text, node->hash) == node) {
    // The name now leads to its older node, the next of that name further down the chain.
    CVariableNode* older = node->chain;
    while (older != nullptr &&
           !(older->hash == node->hash && IsNamed(older) && SameText(older->key.str->text, node->key.str->text))) {
      older = older->chain;
    }
    m_nameIndex->Replace(node, older);
  }
  if (m_newest == node) m_newest = node->second;
  --m_count;
  FreeNode(node);
}

void CVariableList::Clear() {
  ++s_shapeStamp;
  ++s_writeStamp;
  for (CVariableNode*& head : m_buckets) {
    CVariableNode* node = head;
    head = nullptr;
    while (node != nullptr) {
      CVariableNode* const next = node->chain;
      FreeNode(node);
      node = next;
    }
  }
  m_count = 0;
  m_newest = nullptr;
  m_nameIndex.reset();
}

void CVariableList::CopyFrom(const CVariableList& source) {
  if (&source == this) return;
  Clear();
  for (CVariableNode* const head : source.m_buckets) {
    for (const CVariableNode* node = head; node != nullptr; node = node->chain) InsertNode(CloneNode(node));
  }
}

void CVariableList::WriteToBuffer(IBuffer* buffer) const {
  ScriptValue count;
  SetReal(&count, m_count);
  buffer->Write(BUFFER_S32, &count);
  for (CVariableNode* const head : m_buckets) {
    for (const CVariableNode* node = head; node != nullptr; node = node->chain) {
      buffer->WriteString(Code_Variable_Name(nullptr, kInstanceAccess, node->key.i32));
      ScriptValue_WriteToBuffer(&node->value, buffer);
    }
  }
}

bool CVariableList::ReadFromBuffer(IBuffer* buffer) {
  Clear();
  ScriptValue countValue;
  SetReal(&countValue, 0.0);
  if (buffer->Read(BUFFER_S32, &countValue) != 0) return false;
  const int32_t count = static_cast<int32_t>(countValue.real);
  for (int32_t i = 0; i < count; ++i) {
    // A count beyond the records ends at the end of the bytes, not with a warning per record.
    if (buffer->GetPosition() >= buffer->GetUsedSize()) return false;
    char* const name = buffer->ReadString();
    if (name == nullptr) return false;
    const int32_t id = Code_Variable_FindName(name);
    bool read = false;
    if (id < 0) {
      g_MessageConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name);
      ScriptValue skipped;
      SetUndefined(&skipped);
      read = ScriptValue_ReadFromBuffer(&skipped, buffer);
      ScriptValue_FreeToUndefined(&skipped);
    } else {
      CVariableNode* const node = NewIdKeyNode(id, static_cast<uint32_t>(id));
      read = ScriptValue_ReadFromBuffer(&node->value, buffer);
      InsertNode(node);
    }
    MEM_FREE(name);
    if (!read) return false;
  }
  return true;
}

int32_t CVariableList::FreeNodeCount() { return s_freeNodeCount; }
