#pragma once
// Instance variable lists: a small 64-bucket hash map from a key value to a variable value.
// Keyed by property name it is a script object's property map; keyed by variable id it holds
// the variables of an instance that live outside its slots, and goes into the game save by
// variable name. Nodes are never given back to the memory manager: one free list shared by
// every list recycles them. Main thread only.
#include <cstdint>
#include <memory>

#include "Files/Code/ScriptValue.h"

class IBuffer;

struct CVariableNode {
  CVariableNode* chain;   // next node of the same bucket
  CVariableNode* second;  // in a list: the node inserted before it (kept, never walked);
                          // free: the next free node
  ScriptValue key;        // a string (name keys) or an int32 (id keys, kind 7)
  ScriptValue value;
  uint32_t hash;  // names: CRC-32; values: ScriptValue_GetHash; ids: the id
};

class CVariableList {
 public:
  static constexpr int kBucketCount = 64;
  static constexpr uint32_t kBucketMask = kBucketCount - 1;
  // What GetById gives for an absent variable when uninitialised variables are errors: a
  // number no script is likely to compute by accident.
  static constexpr double kUninitialisedReal = 12345678.9;
  // From this many nodes on, a list keeps a side index from each name to the node a bucket walk
  // finds first (the newest of that name), so a look-up stops costing a walk of a chain that
  // grows with the list. The buckets and their order stay as they are: they give the for-in
  // order and the save record. Below it, the common case, a list costs what it always did.
  static constexpr int32_t kNameIndexFrom = 64;

  CVariableList();
  // Frees every node (Clear).
  virtual ~CVariableList();
  CVariableList(const CVariableList&) = delete;
  CVariableList& operator=(const CVariableList&) = delete;

  // Pushes the node at the head of bucket hash & 63; it becomes the newest; count + 1.
  void InsertNode(CVariableNode* node);
  // Matches the key's 32-bit payload in bucket id & 63. Null when absent.
  CVariableNode* FindById(int32_t id) const;
  bool ContainsId(int32_t id) const;
  // A string key with byte-equal text and the name's CRC-32. Null when absent or name is null.
  CVariableNode* FindByName(const char* name) const;
  // The same with the name's CRC-32 already known (CRC32_String of it).
  CVariableNode* FindByName(const char* name, uint32_t hash) const;
  // A string key whose recorded length is length and whose bytes are the length bytes of name
  // (no NUL among them; hash their CRC-32): the first a bucket walk finds. Null when absent.
  CVariableNode* FindByNameOfLength(const char* name, uint32_t hash, uint32_t length) const;
  // A key equal to the given one within the mathematics epsilon. Null when absent.
  CVariableNode* FindByValue(const ScriptValue* key) const;

  // Clears the out-of-range and not-found flags, then reads the variable (or one cell of it)
  // into out. An absent id gives real 0 and true, or, when the game makes uninitialised
  // variables errors, kUninitialisedReal and false.
  bool GetById(int32_t id, int32_t arrayIndex, ScriptValue* out) const;
  // Clears the out-of-range flag, finds or creates the id's node and writes the value (or one
  // cell). False when the write failed (the out-of-range flag is then set).
  bool SetById(int32_t id, int32_t arrayIndex, const ScriptValue* value);

  // Nodes come from the shared free list, else from the memory manager, links cleared.
  // Key int32 id, value real 0, hash id & 63.
  static CVariableNode* NewIdNode(int32_t id);
  // Key a new string copy of the name, value real 0, hash the name's CRC-32.
  static CVariableNode* NewNamedNode(const char* name);
  // Key a counted copy of key, hash ScriptValue_GetHash of it; the value is undefined for the
  // caller to set.
  static CVariableNode* NewValueNode(const ScriptValue* key);
  // Key and value counted copies.
  static CVariableNode* NewValueNode(const ScriptValue* key, const ScriptValue* value);
  // Key, value and hash copied from the source node.
  static CVariableNode* CloneNode(const CVariableNode* source);
  // Pushes the node on the free list, then frees its key and value (both undefined).
  static void FreeNode(CVariableNode* node);
  // Unlinks the node from its bucket, count - 1, and frees it. A node not in this list is
  // left alone.
  void RemoveNode(CVariableNode* node);

  // Frees every node; empty buckets, count 0, no newest node.
  void Clear();
  // Clears, then inserts a clone of every source node, buckets 0 to 63, each in chain order.
  // Copying a list onto itself keeps it as it is.
  void CopyFrom(const CVariableList& source);

  // The save record: count (s32), then per node, buckets 0 to 63 in chain order, the
  // variable's name (string item) and its value record.
  void WriteToBuffer(IBuffer* buffer) const;
  // Replaces the contents with a save record. A name the game does not know is reported on the
  // message console and its value skipped. Returns false when the record is cut short; what
  // was read before stays.
  bool ReadFromBuffer(IBuffer* buffer);

  // The node count from which this list indexes its names (kNameIndexFrom unless set; INT32_MAX
  // never). Setting it builds or drops the index at once. Look-ups and every order are the same
  // either way: tests and benchmarks set it to compare.
  void SetNameIndexFrom(int32_t count);
  bool HasNameIndex() const { return m_nameIndex != nullptr; }

  int32_t Count() const { return m_count; }
  CVariableNode* Newest() const { return m_newest; }
  CVariableNode* BucketHead(int index) const { return m_buckets[index]; }

  // Nodes waiting on the shared free list (for tests and statistics).
  static int32_t FreeNodeCount();

  // Counts the changes to which nodes any list holds (an insert, a removal, a clear). While it
  // stays the same, a node found earlier is still in its list under the same key, and a name
  // found in no list is still absent: look-ups may keep node pointers between calls.
  static uint64_t ShapeStamp() { return s_shapeStamp; }
  // Counts every shape change above and every write in place into a node of a name-keyed list
  // (a property map's value or attributes), or into a side of an accessor pair that a map
  // already holds. While it stays the same, every named node and every stored pair holds the
  // bytes it held before: a caller may trust what it read from them without reading them again.
  // Whoever writes into a named node or a stored pair in place calls NoteValueWrite first; so do
  // the object model when it sets an object's internal slot (an Array's element store) and the
  // collector when it takes objects back, whose addresses come out again.
  static uint64_t WriteStamp() { return s_writeStamp; }
  static void NoteValueWrite() { ++s_writeStamp; }

 private:
  class NameIndex;
  // Builds the index from the buckets when the list has reached its size for one.
  void BuildNameIndex();

  static inline uint64_t s_shapeStamp = 0;
  static inline uint64_t s_writeStamp = 0;

  CVariableNode* m_buckets[kBucketCount];
  CVariableNode* m_newest;
  int32_t m_count;
  int32_t m_nameIndexFrom = kNameIndexFrom;
  std::unique_ptr<NameIndex> m_nameIndex;  // null below m_nameIndexFrom nodes
};
