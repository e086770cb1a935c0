#pragma once
// The engine's two hash tables for the object model's hot lookups: CHash, a chained table of
// power-of-two buckets whose nodes keep insertion order (the instance-id table), and CHashMap,
// an open-addressing table with Robin Hood probing (the slot maps of script objects). Nodes and
// entry arrays come from the memory manager. Main thread only; nothing here is locked.
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "Platform/MemoryManager.h"

// Hashing of CHashMap keys. Integer keys hash to (key + 1) & 0x7FFFFFFF, which is one-to-one
// for the slot indices 0 .. 0x7FFFFFFE. Hash 0 marks an empty entry, so the two keys that hash
// to it (-1 and 0x7FFFFFFF) cannot be stored; maps keyed otherwise bring their own traits.
template <typename K>
struct CHashKeyTraits;

template <>
struct CHashKeyTraits<int32_t> {
  static uint32_t Hash(int32_t key) { return (static_cast<uint32_t>(key) + 1u) & 0x7FFFFFFFu; }
  static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// What CHash::Remove and CHash::Clear do with the value of a node they take out.
enum CHashDisposal : int {
  HASH_KEEP = 0,           // the caller keeps the value
  HASH_DELETE = 1,         // delete through its virtual destructor (when not null)
  HASH_FREE = 2,           // release it as a plain memory-manager block
  HASH_DESTRUCT_FREE = 3,  // run its destructor in place, then release the block
  HASH_DISPOSAL_COUNT
};
inline constexpr const char* kHashDisposalNames[] = {"keep", "delete", "free", "destruct+free"};
static_assert(sizeof(kHashDisposalNames) / sizeof(kHashDisposalNames[0]) == HASH_DISPOSAL_COUNT);

template <typename T>
class CHashIterator;

// Integer keys to T pointers in (mask + 1) buckets, each a chain from its oldest to its newest
// node. Duplicate keys are kept; lookups find the oldest. The table never owns its values
// except through the disposal modes of Remove and Clear.
template <typename T>
class CHash {
 public:
  struct Node {
    Node* previous;  // older node of the bucket
    Node* next;      // newer node of the bucket
    int32_t key;
    T* value;
  };
  struct Bucket {
    Node* first;  // oldest
    Node* last;   // newest
  };

  // bucketCount: a power of two. The bucket array is cleared memory-manager memory.
  explicit CHash(int32_t bucketCount) : m_mask(bucketCount - 1), m_count(0) {
    assert(bucketCount > 0 && (bucketCount & (bucketCount - 1)) == 0);
    m_buckets = static_cast<Bucket*>(MEM_ALLOC_CLEAR(sizeof(Bucket) * bucketCount));
  }
  // Frees the nodes and the buckets; the values are left to their owners.
  ~CHash() {
    Clear(HASH_KEEP);
    MEM_FREE(m_buckets);
  }
  CHash(const CHash&) = delete;
  CHash& operator=(const CHash&) = delete;

  // Appends a new node as the newest of bucket key & mask. Never fails (the memory manager
  // ends the process when it has no block).
  Node* Insert(int32_t key, T* value) {
    Node* const node = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
    Bucket& bucket = m_buckets[key & m_mask];
    node->previous = bucket.last;
    node->next = nullptr;
    node->key = key;
    node->value = value;
    if (bucket.last != nullptr)
      bucket.last->next = node;
    else
      bucket.first = node;
    bucket.last = node;
    ++m_count;
    return node;
  }

  // The oldest node with the key, or null.
  Node* FindNode(int32_t key) const {
    for (Node* node = m_buckets[key & m_mask].first; node != nullptr; node = node->next) {
      if (node->key == key) return node;
    }
    return nullptr;
  }
  // The value of the oldest node with the key, or null.
  T* Find(int32_t key) const {
    const Node* const node = FindNode(key);
    return node != nullptr ? node->value : nullptr;
  }

  // Takes out the oldest node with the key, disposes of its value by mode and frees the node.
  // False when the key is absent.
  bool Remove(int32_t key, CHashDisposal mode) {
    Node* const node = FindNode(key);
    if (node == nullptr) return false;
    Unlink(node);
    T* const value = node->value;
    MEM_FREE(node);
    Dispose(value, mode);
    return true;
  }
  // Takes out and frees the oldest node with the key without touching its value.
  bool Detach(int32_t key) { return Remove(key, HASH_KEEP); }

  // Empties the table from the last bucket down to the first, disposing of every value by
  // mode. A bucket's chain is detached before its values are disposed of, so a value whose
  // destructor removes itself from this table finds itself gone already.
  void Clear(CHashDisposal mode) {
    for (int32_t index = m_mask; index >= 0; --index) {
      Node* node = m_buckets[index].first;
      m_buckets[index].first = nullptr;
      m_buckets[index].last = nullptr;
      while (node != nullptr) {
        Node* const newer = node->next;
        T* const value = node->value;
        MEM_FREE(node);
        --m_count;
        Dispose(value, mode);
        node = newer;
      }
    }
  }

  int32_t Count() const { return m_count; }
  int32_t Mask() const { return m_mask; }
  const Bucket& BucketAt(int32_t index) const { return m_buckets[index]; }

 private:
  friend class CHashIterator<T>;

  void Unlink(Node* node) {
    Bucket& bucket = m_buckets[node->key & m_mask];
    if (node->previous != nullptr)
      node->previous->next = node->next;
    else
      bucket.first = node->next;
    if (node->next != nullptr)
      node->next->previous = node->previous;
    else
      bucket.last = node->previous;
    --m_count;
  }

  static void Dispose(T* value, CHashDisposal mode) {
    if (value == nullptr) return;
    switch (mode) {
      case HASH_KEEP:
        break;
      case HASH_DELETE:
        delete value;
        break;
      case HASH_FREE:
        MEM_FREE(value);
        break;
      case HASH_DESTRUCT_FREE:
        value->~T();
        MEM_FREE(value);
        break;
      case HASH_DISPOSAL_COUNT:
        assert(false && "not a disposal mode");
        break;
    }
  }

  Bucket* m_buckets;
  int32_t m_mask;   // bucket count - 1
  int32_t m_count;  // nodes in the table
};

// Walks a CHash bucket by bucket, each bucket from its oldest node. The table must not change
// while the walk goes on.
template <typename T>
class CHashIterator {
 public:
  int32_t bucket = -1;  // -1 once the walk has ended
  typename CHash<T>::Node* node = nullptr;
  const CHash<T>* table = nullptr;

  // Starts at bucket 0 of the table; returns the first value, or null for an empty table.
  T* Begin(const CHash<T>* hash) {
    table = hash;
    bucket = 0;
    return Seek();
  }
  // From the current bucket index onward: the oldest node of the first non-empty bucket
  // becomes current and its value is returned; with none left, bucket -1, node null, null.
  T* Seek() {
    if (bucket >= 0) {
      for (; bucket <= table->m_mask; ++bucket) {
        node = table->m_buckets[bucket].first;
        if (node != nullptr) return node->value;
      }
    }
    bucket = -1;
    node = nullptr;
    return nullptr;
  }
  // The next value in walk order, or null at the end.
  T* Next() {
    if (node == nullptr) return nullptr;
    node = node->next;
    if (node != nullptr) return node->value;
    ++bucket;
    return Seek();
  }
};

// Open addressing with Robin Hood probing over a power-of-two entry array that doubles before
// it is more than 80 % full. K and V are plain values (a slot map: slot index to value cell).
// Count is raised by every Insert, also one that replaces the value of a present key.
template <typename K, typename V, typename Traits = CHashKeyTraits<K>>
class CHashMap {
  static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>, "entries are moved as raw memory");

 public:
  struct Entry {
    K key;
    V value;
    uint32_t hash;  // 0: empty
  };

  // size: a power of two. A slot map starts with 8 entries.
  explicit CHashMap(int32_t size = 8) { Init(size); }
  ~CHashMap() { MEM_FREE(m_entries); }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  // The entry index of the key, or -1. A probe stops as soon as the resident is nearer its
  // home than the key would be.
  int32_t Find(K key) const {
    const uint32_t hash = Traits::Hash(key);
    int32_t index = static_cast<int32_t>(hash & static_cast<uint32_t>(m_mask));
    if (m_entries[index].hash == 0) return -1;
    for (int32_t distance = 0; ProbeDistance(index) >= distance; ++distance) {
      const Entry& entry = m_entries[index];
      if (entry.hash == hash && Traits::Equal(entry.key, key)) return index;
      index = (index + 1) & m_mask;
      if (m_entries[index].hash == 0) return -1;
    }
    return -1;
  }
  // The value of the key, or null.
  V* FindValue(K key) {
    const int32_t index = Find(key);
    return index >= 0 ? &m_entries[index].value : nullptr;
  }

  // Grows first when count is above the threshold, counts the insertion, then places the key
  // (a present key gets the new value).
  void Insert(K key, V value) {
    if (m_count > m_threshold) Grow();
    ++m_count;
    Place(Entry{key, value, Traits::Hash(key)});
  }

  // Takes the key out: the entries after it that are away from their home move back one place
  // each (backward shift), so no tombstone is left. False (nothing changed) when it is absent.
  bool Delete(K key) {
    int32_t index = Find(key);
    if (index < 0) return false;
    for (int32_t next = (index + 1) & m_mask; IsOccupied(m_entries[next]) && ProbeDistance(next) != 0;
         next = (next + 1) & m_mask) {
      m_entries[index] = m_entries[next];
      index = next;
    }
    m_entries[index] = Entry{};
    --m_count;
    return true;
  }

  // Empties the map, keeping its size.
  void Clear() {
    const int32_t size = m_size;
    MEM_FREE(m_entries);
    Init(size);
  }

  // Doubles the size and places every occupied entry again.
  void Grow() {
    Entry* const old = m_entries;
    const int32_t oldSize = m_size;
    const int32_t count = m_count;
    Init(oldSize * 2);
    m_count = count;
    for (int32_t index = 0; index < oldSize; ++index) {
      if (IsOccupied(old[index])) Place(old[index]);
    }
    MEM_FREE(old);
  }

  // Iteration in storage order: *cursor starts at 0; returns the next occupied entry's value
  // and key and moves the cursor past it; null at the end.
  V* Next(int32_t* cursor, K* outKey) {
    for (int32_t index = *cursor; index < m_size; ++index) {
      if (IsOccupied(m_entries[index])) {
        *cursor = index + 1;
        if (outKey != nullptr) *outKey = m_entries[index].key;
        return &m_entries[index].value;
      }
    }
    *cursor = m_size;
    return nullptr;
  }

  // The n-th occupied entry in storage order (n from 0 to count - 1): its value and key; null
  // otherwise (also when double-counted insertions make count exceed the occupied entries).
  V* GetNthEntry(int32_t n, K* outKey) {
    if (n < 0 || n >= m_count) return nullptr;
    for (int32_t index = 0; index < m_size; ++index) {
      if (IsOccupied(m_entries[index]) && n-- == 0) {
        if (outKey != nullptr) *outKey = m_entries[index].key;
        return &m_entries[index].value;
      }
    }
    return nullptr;
  }

  int32_t Size() const { return m_size; }
  int32_t Count() const { return m_count; }
  int32_t Mask() const { return m_mask; }
  int32_t Threshold() const { return m_threshold; }
  const Entry& EntryAt(int32_t index) const { return m_entries[index]; }
  // Distance of the entry at index from its home index.
  int32_t ProbeDistance(int32_t index) const {
    const int32_t home = static_cast<int32_t>(m_entries[index].hash & static_cast<uint32_t>(m_mask));
    return (m_size + index - home) & m_mask;
  }

 private:
  // An entry is occupied when its hash is above 0 as a signed number.
  static bool IsOccupied(const Entry& entry) { return static_cast<int32_t>(entry.hash) > 0; }

  void Init(int32_t size) {
    assert(size > 0 && (size & (size - 1)) == 0);
    m_size = size;
    m_count = 0;
    m_mask = size - 1;
    // 80 % in single precision, truncated: 8 -> 6, 16 -> 12.
    m_threshold = static_cast<int32_t>(static_cast<float>(size) * 0.8f);
    m_entries = static_cast<Entry*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(sizeof(Entry)) * size));
  }

  // Robin Hood placement of a carried entry: a resident nearer its home than the carried entry
  // is to its own gives up its place and is carried on.
  void Place(Entry carried) {
    assert(carried.hash != 0 && "hash 0 marks an empty entry");
    int32_t index = static_cast<int32_t>(carried.hash & static_cast<uint32_t>(m_mask));
    for (int32_t distance = 0;; ++distance) {
      Entry& resident = m_entries[index];
      if (resident.hash == 0) {
        resident = carried;
        return;
      }
      const int32_t residentDistance = ProbeDistance(index);
      if (residentDistance < distance) {
        const Entry displaced = resident;
        resident = carried;
        carried = displaced;
        distance = residentDistance;
      } else if (residentDistance == distance && resident.hash == carried.hash &&
                 Traits::Equal(resident.key, carried.key)) {
        resident.value = carried.value;
        return;
      }
      index = (index + 1) & m_mask;
    }
  }

  int32_t m_size = 0;       // a power of two
  int32_t m_count = 0;      // insertions since Init (replacements included)
  int32_t m_mask = 0;       // size - 1
  int32_t m_threshold = 0;  // size * 0.8, truncated
  Entry* m_entries = nullptr;
};
