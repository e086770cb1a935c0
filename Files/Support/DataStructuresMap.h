#pragma once
// CDS_Map: the script map, key and value pairs in which a key is any script value. Keys hash to
// 32 bits (CRC-32 based) into a fixed number of chained buckets; a key is found by its hash and
// then confirmed by the value ordering. Every walk goes from bucket 0 upward and, within a
// bucket, from the oldest pair to the newest, so the order follows the hashes, not insertion,
// and is the same on every run. Main thread only.
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"

// A key and its value, owned by the map.
struct DsMapPair {
  ScriptValue key;
  ScriptValue value;
};

// One chain link of a bucket; the pair lives inside the node.
struct DsMapNode {
  DsMapNode* older;
  DsMapNode* newer;
  uint32_t hash;
  DsMapPair pair;
};

struct DsMapBucket {
  DsMapNode* first;  // oldest
  DsMapNode* last;   // newest
};

// Buckets of a map made without a count.
constexpr int32_t kDsMapDefaultBuckets = 4096;
// Largest bucket count a script may ask for (64 MB of buckets); larger requests, like counts of
// 0 or less, get the default.
constexpr int32_t kDsMapMaxBuckets = 1 << 22;

// The key hash: CRC-32 of a string's text; of the 8 payload bytes for arrays, pointers, vectors,
// objects, matrices and kind 11; 0 for undefined and unset; of the key as a double for reals,
// bools, int32 and int64 (so 5, the int32 5 and the int64 5 are one key). Other kinds hash their
// payload bytes, as they have no number to convert.
uint32_t DsMap_HashKey(const ScriptValue& key);

class CDS_Map {
 public:
  // A map of n buckets (mask n - 1; a count that is no power of two leaves some unreached).
  // n of 0 or less, or above kDsMapMaxBuckets, gives the default.
  explicit CDS_Map(int32_t buckets = kDsMapDefaultBuckets);
  // Clear (destroying marked children), then the buckets are freed.
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  // The pair whose key compares equal (containers' epsilon) among those of the key's hash.
  DsMapPair* Find(const ScriptValue& key) const;
  bool Exists(const ScriptValue& key) const { return Find(key) != nullptr; }
  // Adds a pair of copies; false (nothing changes) when the key is present: the first wins.
  bool Add(const ScriptValue& key, const ScriptValue& value);
  // Present key: out (when given) gets the old value, then the pair takes key and value.
  // Absent key: out gets the value and the pair is added.
  void Set(const ScriptValue& key, const ScriptValue& value, ScriptValue* out);
  // True when the key was present (its value replaced), false when the pair was added.
  bool Replace(const ScriptValue& key, const ScriptValue& value);
  // Removes the pair of that key (a marked child stays alive); false when absent.
  bool Delete(const ScriptValue& key);
  // Destroys marked children, then frees every pair; the buckets stay.
  void Clear();
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  int32_t BucketCount() const { return m_mask + 1; }

  // Walks in iteration order: the first and last pair, and the pair after or before the first
  // pair whose key compares equal to the given one (null at the ends or for an absent key).
  DsMapPair* FindFirst() const;
  DsMapPair* FindLast() const;
  DsMapPair* FindNext(const ScriptValue& key) const;
  DsMapPair* FindPrevious(const ScriptValue& key) const;

  // Frees this map's pairs (children not destroyed), then copies every pair of the source in
  // its iteration order into this map's own buckets. Copying the map onto itself keeps it.
  void Copy(const CDS_Map* source);
  // Add of a string key with a string value (text given) or a real value.
  bool AddNamed(const char* name, double real, const char* text);

  // Tag 402, the count, then key and value of each pair in iteration order.
  std::string WriteToString() const;
  // Empties the map whatever the text is. The older pair format ("d:key:value,...") when the
  // second character is ':'; else tags 401 and 402. False for any other text, for counts that
  // cannot fit the text and for a text that ends early; the map is then empty.
  bool ReadFromString(const char* text, bool legacy);
  // The key and the value of every pair to the object model's collector.
  void CollectRefs(uint8_t* marks, int length) const;

  bool IsEmptying() const { return m_emptying; }

  // Calls visit(pair) for each pair in iteration order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (int32_t bucket = NextOccupied(0); bucket >= 0; bucket = NextOccupied(bucket + 1)) {
      for (DsMapNode* node = m_buckets[bucket].first; node; node = node->newer) visit(node->pair);
    }
  }

 private:
  // The first occupied bucket at or after `from` / at or before it; -1 when none.
  int32_t NextOccupied(int32_t from) const;
  int32_t PreviousOccupied(int32_t from) const;
  bool Occupied(int32_t bucket) const { return (m_occupied[bucket >> 6] >> (bucket & 63)) & 1u; }
  DsMapNode* FindNode(const ScriptValue& key, uint32_t hash) const;
  // Appends a node holding copies of key and value at the newest end of the hash's bucket.
  void Append(uint32_t hash, const ScriptValue& key, const ScriptValue& value);
  void Unlink(DsMapNode* node);
  // Frees every pair and node, from the highest bucket down; marked children stay alive.
  void FreePairs();
  void ReadOlderFormat(const char* text);

  // A bucket holds nodes only while its bit is set; the others are never read, so a new map
  // clears its bits (one per bucket) and not its buckets, and walks skip empty runs 64 at a time.
  DsMapBucket* m_buckets = nullptr;
  uint64_t* m_occupied = nullptr;
  int32_t m_mask = 0;
  int32_t m_count = 0;
  bool m_emptying = false;
};
