#include "Files/Code/VariableList.h"

#include <cstring>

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

}  // namespace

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
  for (CVariableNode* node = m_buckets[hash & kBucketMask]; node != nullptr; node = node->chain) {
    if (node->hash != hash || node->key.Kind() != VALUE_STRING || node->key.str == nullptr) continue;
    // Names are short and a matching hash nearly always means the same name: a byte loop here
    // costs less than a call into the library's comparison.
    const char* text = node->key.str->text;
    if (text == nullptr) continue;
    const char* other = name;
    while (*text == *other && *text != 0) {
      ++text;
      ++other;
    }
    if (*text == *other) return node;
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
