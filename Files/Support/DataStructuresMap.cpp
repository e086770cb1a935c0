/*
 * Stores key and value pairs of script values in a bucketed hash table whose buckets are doubly
 * linked chains, oldest pair first. A key is hashed once, the hash masked to a bucket, and the
 * chain searched by hash and then by equality; adding, replacing and deleting all start from that
 * search. A bitmap with one bit per bucket tells which chains exist, and a bucket's pointers mean
 * something only while its bit is set. Bitmap, chain links and pair count must therefore change
 * together. Iteration runs by bucket index and then by age within a bucket, so it is not insertion
 * order.
 */
#include "Files/Support/DataStructuresMap.h"

#include <cstdlib>
#include <cstring>

#include "Files/Buffer/Crc32.h"
#include "Files/Code/Console.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresText.h"
#include "Platform/MemoryManager.h"

namespace {

// Smallest encoding of one pair in a map text: two kind words.
constexpr int64_t kMinPairBytes = 8;

// Hashes the raw bytes of the double, so a lookup finds a real only when its hash also matches;
// being within the comparison's epsilon is not enough.
uint32_t HashDouble(double number) { return CRC32_Bytes(&number, sizeof number); }

// A value that owns nothing yet.
ScriptValue EmptyValue() {
  ScriptValue value;
  DsCell_Zero(&value);
  return value;
}

// Digits of the older pair format are read as upper-case hexadecimal; anything else gives a
// wrong digit, wrapped to a byte, without a message.
uint8_t OlderDigit(char c) {
  // 'A' gives 65 - 65 + 10 = 10. Lower-case 'a' gives 42: as a high digit it is shifted to 0x2A0
  // and narrowed to 0xA0, the same as 'A', but as a low digit its extra 0x20 is ORed into the high
  // one.
  const auto u = static_cast<uint8_t>(c);
  return u <= '9' ? static_cast<uint8_t>(u - '0') : static_cast<uint8_t>(u - 'A' + 10);
}

bool IsOlderTerminator(char c) { return c == ':' || c == ',' || c == '\0'; }

// One key or value of the older format at text[*at], up to the next ':' or ',' or the end.
void ReadOlderItem(const char* text, size_t* at, bool isString, ScriptValue* out) {
  // On return the position rests on the terminator, not past it, so the caller can tell the end of
  // the text from a separator before stepping on.
  const size_t start = *at;
  size_t end = start;
  while (!IsOlderTerminator(text[end])) ++end;
  *at = end;
  const size_t digits = end - start;
  if (isString) {
    std::string bytes;
    bytes.reserve(digits / 2);
    // Two digits make one byte; an odd digit at the end is dropped.
    for (size_t k = 0; k + 1 < digits; k += 2) {
      bytes.push_back(static_cast<char>((OlderDigit(text[start + k]) << 4) | OlderDigit(text[start + k + 1])));
    }
    // Passed as a C string, so a decoded 00 byte ends the text: 410042 gives "A".
    ScriptValue_SetString(out, bytes.c_str());
    return;
  }
  // The 8 bytes of the double, most significant first; digits past the 16th do not fit a real
  // and are passed over, missing ones leave zero bytes.
  uint64_t bits = 0;
  // k counts digits, so the shift falls by 8 per byte: 56 at k = 0, 48 at k = 2, 0 at k = 14. The
  // limit of 16 keeps it from going negative. 3FF0000000000000 gives 1.0, and so does 3FF0 alone.
  for (size_t k = 0; k + 1 < digits && k < 16; k += 2) {
    const uint64_t byte = static_cast<uint8_t>((OlderDigit(text[start + k]) << 4) | OlderDigit(text[start + k + 1]));
    bits |= byte << (56 - 4 * k);
  }
  double real = 0.0;
  std::memcpy(&real, &bits, sizeof real);
  DsValue_SetReal(out, real);
}

}  // namespace

uint32_t DsMap_HashKey(const ScriptValue& key) {
  switch (key.Kind()) {
    case VALUE_STRING:
      return CRC32_String(key.str ? key.str->text : nullptr);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return 0;
    case VALUE_REAL:
    case VALUE_BOOL:
      return HashDouble(key.real);
    case VALUE_INT32:
      return HashDouble(static_cast<double>(key.i32));
    case VALUE_INT64:
      return HashDouble(static_cast<double>(key.i64));
    default:
      return CRC32_Bytes(&key.i64, sizeof key.i64);
  }
}

void DsContainer_Destroy(CDS_Map* map) { delete map; }

CDS_Map::CDS_Map(int32_t buckets) {
  if (buckets <= 0 || buckets > kDsMapMaxBuckets) {
    if (g_RunnerLog)
      g_RunnerLog->Output("DS: [map] bucket count %d refused, using %d\n", buckets, kDsMapDefaultBuckets);
    buckets = kDsMapDefaultBuckets;
  }
  // The bucket array is left uninitialised and only the bitmap is cleared, which makes creating a
  // large empty map cheap. The word count rounds up: 64 buckets need one word, 65 need two.
  m_buckets = static_cast<DsMapBucket*>(MEM_ALLOC(static_cast<int64_t>(buckets) * sizeof(DsMapBucket)));
  m_occupied = static_cast<uint64_t*>(MEM_ALLOC_CLEAR(static_cast<int64_t>((buckets + 63) / 64) * sizeof(uint64_t)));
  if (!m_buckets || !m_occupied) {
    if (g_RunnerLog) g_RunnerLog->Output("DS: [map] out of memory for %d buckets\n", buckets);
    std::abort();
  }
  // Serves both as the mask applied to a hash and as the highest bucket index for the scans.
  m_mask = buckets - 1;
}

CDS_Map::~CDS_Map() {
  // Has to come first, since it walks the buckets and bitmap freed below.
  Clear();
  MEM_FREE(m_buckets);
  MEM_FREE(m_occupied);
}

// Returns the lowest occupied bucket at or after the given one, or -1. Callers pass bucket + 1
// without checking, so an index past the last bucket is a normal way to end.
int32_t CDS_Map::NextOccupied(int32_t from) const {
  if (from > m_mask) return -1;
  int32_t word = from >> 6;
  // Drops the bits below the start: from = 70 is bit 6 of word 1, so bits 0 to 5 are cleared.
  uint64_t bits = m_occupied[word] & (~uint64_t{0} << (from & 63));
  const int32_t lastWord = m_mask >> 6;
  while (!bits) {
    if (++word > lastWord) return -1;
    bits = m_occupied[word];
  }
  // The loop leaves bits non-zero, which the builtin requires, as its result for zero is
  // undefined.
  return (word << 6) + __builtin_ctzll(bits);
}

int32_t CDS_Map::PreviousOccupied(int32_t from) const {
  if (from < 0) return -1;
  if (from > m_mask) from = m_mask;
  int32_t word = from >> 6;
  // Keeps the start bit and those below it: from = 70 shifts by 57 and leaves bits 0 to 6.
  uint64_t bits = m_occupied[word] & (~uint64_t{0} >> (63 - (from & 63)));
  while (!bits) {
    if (--word < 0) return -1;
    bits = m_occupied[word];
  }
  // With bit 6 of word 1 as the highest, 57 zeros lead, and 64 + 63 - 57 gives bucket 70.
  return (word << 6) + 63 - __builtin_clzll(bits);
}

namespace {

// The value ordering's equality of two keys of one hash. Two strings are equal when both have a
// record and their texts match (a record without text reads as the empty text), which is
// decided here without the general comparison.
bool SameKey(const ScriptValue& stored, const ScriptValue& key) {
  if (stored.Kind() == VALUE_STRING && key.Kind() == VALUE_STRING) {
    if (!stored.str || !key.str) return false;
    if (stored.str == key.str) return true;
    const char* const a = stored.str->text ? stored.str->text : "";
    const char* const b = key.str->text ? key.str->text : "";
    return std::strcmp(a, b) == 0;
  }
  return DS_Compare(stored, key) == 0;
}

}  // namespace

DsMapNode* CDS_Map::FindNode(const ScriptValue& key, uint32_t hash) const {
  const auto bucket = static_cast<int32_t>(hash & m_mask);
  // Without this test the loop could follow pointers that were never set or whose nodes are
  // already freed.
  if (!Occupied(bucket)) return nullptr;
  // Walks from the oldest node, so among repeated keys the oldest pair is the one found.
  for (DsMapNode* node = m_buckets[bucket].first; node; node = node->newer) {
    if (node->hash == hash && SameKey(node->pair.key, key)) return node;
  }
  return nullptr;
}

DsMapPair* CDS_Map::Find(const ScriptValue& key) const {
  DsMapNode* const node = FindNode(key, DsMap_HashKey(key));
  return node ? &node->pair : nullptr;
}

// Adds a pair at the new end of its chain without looking for an equal key. Add, Set and Replace
// search first; Copy and ReadOlderFormat rely on repeated keys being kept. When no node can be
// allocated the map stays as it was.
void CDS_Map::Append(uint32_t hash, const ScriptValue& key, const ScriptValue& value) {
  auto* const node = static_cast<DsMapNode*>(MEM_ALLOC(sizeof(DsMapNode)));
  if (!node) {
    if (g_RunnerLog) g_RunnerLog->Output("DS: [map] out of memory adding a pair\n");
    return;
  }
  node->hash = hash;
  // The node's memory is raw, so both cells are made to own nothing before values are stored over
  // them.
  DsCell_Zero(&node->pair.key);
  DsCell_Zero(&node->pair.value);
  DsCell_Store(&node->pair.key, key);
  DsCell_Store(&node->pair.value, value);
  const auto index = static_cast<int32_t>(hash & m_mask);
  DsMapBucket& bucket = m_buckets[index];
  // The first node of a bucket resets both pointers, which may be uninitialised or left over from
  // FreePairs.
  if (!Occupied(index)) {
    bucket.first = nullptr;
    bucket.last = nullptr;
    m_occupied[index >> 6] |= uint64_t{1} << (index & 63);
  }
  node->older = bucket.last;
  node->newer = nullptr;
  if (bucket.last) {
    bucket.last->newer = node;
  } else {
    bucket.first = node;
  }
  bucket.last = node;
  ++m_count;
}

// Takes the node out of its chain but does not free it; the node's hash and links must still be
// intact.
void CDS_Map::Unlink(DsMapNode* node) {
  const auto index = static_cast<int32_t>(node->hash & m_mask);
  DsMapBucket& bucket = m_buckets[index];
  if (node->older) {
    node->older->newer = node->newer;
  } else {
    bucket.first = node->newer;
  }
  if (node->newer) {
    node->newer->older = node->older;
  } else {
    bucket.last = node->older;
  }
  // The bit must go with the last node, because FindFirst, FindLast and the neighbour searches
  // dereference a chain end without a null check once the bit is set.
  if (!bucket.first) m_occupied[index >> 6] &= ~(uint64_t{1} << (index & 63));
  --m_count;
}

bool CDS_Map::Add(const ScriptValue& key, const ScriptValue& value) {
  const uint32_t hash = DsMap_HashKey(key);
  if (FindNode(key, hash)) return false;
  Append(hash, key, value);
  return true;
}

void CDS_Map::Set(const ScriptValue& key, const ScriptValue& value, ScriptValue* out) {
  const uint32_t hash = DsMap_HashKey(key);
  DsMapNode* const node = FindNode(key, hash);
  if (!node) {
    // For a new key there is no old value, so the out value receives the new one.
    if (out) DsCell_Store(out, value);
    Append(hash, key, value);
    return;
  }
  if (out) DsCell_Store(out, node->pair.value);
  // The key is overwritten too, unlike in Replace. The node keeps its hash and place, which stay
  // valid because FindNode matched on that same hash.
  DsCell_Store(&node->pair.key, key);
  DsCell_Store(&node->pair.value, value);
}

// False means the key was absent and the pair was added, not that nothing happened.
bool CDS_Map::Replace(const ScriptValue& key, const ScriptValue& value) {
  const uint32_t hash = DsMap_HashKey(key);
  DsMapNode* const node = FindNode(key, hash);
  if (!node) {
    Append(hash, key, value);
    return false;
  }
  DsCell_Store(&node->pair.value, value);
  return true;
}

bool CDS_Map::Delete(const ScriptValue& key) {
  DsMapNode* const node = FindNode(key, DsMap_HashKey(key));
  if (!node) return false;
  // Unlinked before its cells are released, so the chain no longer leads to a node that is being
  // taken apart.
  Unlink(node);
  ScriptValue_FreeToUndefined(&node->pair.key);
  ScriptValue_FreeToUndefined(&node->pair.value);
  MEM_FREE(node);
  return true;
}

// Releases the pairs without destroying nested children; Clear does that beforehand.
void CDS_Map::FreePairs() {
  // An empty map has no node in any bucket: emptying it again need not walk its thousands of them.
  if (m_count == 0) return;
  for (int32_t bucket = PreviousOccupied(m_mask); bucket >= 0; bucket = PreviousOccupied(bucket - 1)) {
    DsMapNode* node = m_buckets[bucket].first;
    // Clearing the bit is what empties the bucket: its pointers stay stale until Append resets
    // them.
    m_occupied[bucket >> 6] &= ~(uint64_t{1} << (bucket & 63));
    while (node) {
      DsMapNode* const newer = node->newer;
      ScriptValue_FreeToUndefined(&node->pair.key);
      ScriptValue_FreeToUndefined(&node->pair.value);
      MEM_FREE(node);
      node = newer;
    }
  }
  m_count = 0;
}

void CDS_Map::Clear() {
  m_emptying = true;
  // Children are reached through the marks in the values, so they must be destroyed before
  // FreePairs releases those values. The flag is up meanwhile, as a child may lead back to this
  // map.
  if (m_count > 0) ForEach([](const DsMapPair& pair) { DsNested_DestroyChild(pair.value); });
  FreePairs();
  m_emptying = false;
}

DsMapPair* CDS_Map::FindFirst() const {
  const int32_t bucket = NextOccupied(0);
  return bucket >= 0 ? &m_buckets[bucket].first->pair : nullptr;
}

DsMapPair* CDS_Map::FindLast() const {
  const int32_t bucket = PreviousOccupied(m_mask);
  return bucket >= 0 ? &m_buckets[bucket].last->pair : nullptr;
}

// Returns the pair after the first one equal to the key in iteration order, or null when the key
// is absent or last. String keys go straight to their bucket; other kinds scan the whole map,
// since keys that compare equal may have different hashes.
DsMapPair* CDS_Map::FindNext(const ScriptValue& key) const {
  if (key.Kind() == VALUE_STRING) {
    // A string equals only a string of the same text, which has the same hash: the first equal
    // pair in iteration order is the oldest equal one of that bucket.
    const DsMapNode* const node = FindNode(key, DsMap_HashKey(key));
    if (!node) return nullptr;
    if (node->newer) return &node->newer->pair;
    const int32_t bucket = NextOccupied(static_cast<int32_t>(node->hash & m_mask) + 1);
    return bucket >= 0 ? &m_buckets[bucket].first->pair : nullptr;
  }
  // Kept across buckets, so a match at the end of one chain yields the first pair of the next
  // occupied bucket.
  bool found = false;
  for (int32_t bucket = NextOccupied(0); bucket >= 0; bucket = NextOccupied(bucket + 1)) {
    for (DsMapNode* node = m_buckets[bucket].first; node; node = node->newer) {
      if (found) return &node->pair;
      ScriptValue pairKey = node->pair.key;  // plain copy: the kind reduced for the comparison only
      pairKey.kind &= kValueKindMask;
      found = DS_Compare(key, pairKey) == 0;
    }
  }
  return nullptr;
}

DsMapPair* CDS_Map::FindPrevious(const ScriptValue& key) const {
  if (key.Kind() == VALUE_STRING) {
    const DsMapNode* const node = FindNode(key, DsMap_HashKey(key));
    if (!node) return nullptr;
    if (node->older) return &node->older->pair;
    // For bucket 0 this passes -1, which PreviousOccupied answers with -1.
    const int32_t bucket = PreviousOccupied(static_cast<int32_t>(node->hash & m_mask) - 1);
    return bucket >= 0 ? &m_buckets[bucket].last->pair : nullptr;
  }
  DsMapPair* previous = nullptr;
  for (int32_t bucket = NextOccupied(0); bucket >= 0; bucket = NextOccupied(bucket + 1)) {
    for (DsMapNode* node = m_buckets[bucket].first; node; node = node->newer) {
      ScriptValue pairKey = node->pair.key;
      pairKey.kind &= kValueKindMask;
      // Still null when the match is the very first pair.
      if (DS_Compare(key, pairKey) == 0) return previous;
      previous = &node->pair;
    }
  }
  return nullptr;
}

void CDS_Map::Copy(const CDS_Map* source) {
  // Must precede FreePairs, or copying a map onto itself would empty it.
  if (source == this) return;
  FreePairs();
  if (!source) return;
  for (int32_t bucket = source->NextOccupied(0); bucket >= 0; bucket = source->NextOccupied(bucket + 1)) {
    for (const DsMapNode* node = source->m_buckets[bucket].first; node; node = node->newer) {
      // The stored hash is reused, but Append applies this map's own mask, so the bucket counts
      // may differ: hash 70 goes to bucket 6 of 64 and to bucket 70 of 128.
      Append(node->hash, node->pair.key, node->pair.value);
    }
  }
}

// A non-null text takes precedence over the real. An existing pair of that name is left alone and
// gives false.
bool CDS_Map::AddNamed(const char* name, double real, const char* text) {
  ScriptValue key = EmptyValue();
  ScriptValue value = EmptyValue();
  ScriptValue_SetString(&key, name);
  if (text) {
    ScriptValue_SetString(&value, text);
  } else {
    DsValue_SetReal(&value, real);
  }
  const bool added = Add(key, value);
  ScriptValue_FreeToUndefined(&key);
  ScriptValue_FreeToUndefined(&value);
  return added;
}

std::string CDS_Map::WriteToString() const {
  CByteStream stream(0);
  stream.WriteInt(DS_TAG_MAP);
  stream.WriteInt(m_count);
  ForEach([&stream](const DsMapPair& pair) {
    WriteValue(&stream, &pair.key);
    WriteValue(&stream, &pair.value);
  });
  return DsText_ToHex(stream);
}

// Each pair is a type digit, a key and a value. Bit 1 of the type marks a string key and bit 2 a
// string value: 2:3FF0000000000000:4142 gives the key 1.0 and the value "AB". Each step over a
// separator first checks for the end, so a cut-off text yields empty items instead of reading on.
void CDS_Map::ReadOlderFormat(const char* text) {
  size_t at = 0;
  while (text[at] != '\0') {
    const int type = static_cast<uint8_t>(text[at]) - '0';
    ++at;
    if (text[at] != '\0') ++at;  // the ':' after the type
    ScriptValue key = EmptyValue();
    ScriptValue value = EmptyValue();
    ReadOlderItem(text, &at, (type & 1) != 0, &key);
    if (text[at] != '\0') ++at;  // the ':' before the value
    ReadOlderItem(text, &at, (type & 2) != 0, &value);
    // Straight into its bucket: the older format keeps repeated keys.
    Append(DsMap_HashKey(key), key, value);
    ScriptValue_FreeToUndefined(&key);
    ScriptValue_FreeToUndefined(&value);
    if (text[at] == '\0') break;
    ++at;  // the separator
  }
}

bool CDS_Map::ReadFromString(const char* text, bool legacy) {
  // Runs before the text is examined, so a refused text also leaves the map empty.
  FreePairs();
  if (!text || text[0] == '\0' || text[1] == '\0') return false;
  // A colon in second place can only follow the one-digit type of the older format, as the newer
  // one is hexadecimal throughout.
  if (text[1] == ':') {
    ReadOlderFormat(text);
    return true;
  }
  DsTextReader reader(text);
  const int32_t tag = reader.ReadTag();
  if (tag != DS_TAG_MAP && tag != DS_TAG_MAP_OLD) return false;
  Clear();
  int32_t count = 0;
  if (!reader.ReadCount(&count, kMinPairBytes)) {
    DS_LogRefusedText(DS_TYPE_MAP, "count does not fit the text");
    return false;
  }
  ScriptValue key = EmptyValue();
  ScriptValue value = EmptyValue();
  for (int32_t i = 0; i < count && !reader.Bad(); ++i) {
    reader.ReadValue(&key, DS_READ_CURRENT);
    reader.ReadValue(&value, DS_READ_CURRENT);
    // Checked again so that a half-read pair is not added. Add keeps the first of repeated keys,
    // whereas the older format keeps them all.
    if (!reader.Bad()) Add(key, value);
  }
  ScriptValue_FreeToUndefined(&key);
  ScriptValue_FreeToUndefined(&value);
  if (reader.Bad()) {
    DS_LogRefusedText(DS_TYPE_MAP, "text ends before its pairs");
    // Pairs read before the text ran out are dropped as well: the result is the whole map or an
    // empty one.
    FreePairs();
    return false;
  }
  return true;
}

// Keys are marked along with values, since either may hold a reference the collector must see.
void CDS_Map::CollectRefs(uint8_t* marks, int length) const {
  ForEach([marks, length](const DsMapPair& pair) {
    ScriptValue_Mark(&pair.key, marks, length);
    ScriptValue_Mark(&pair.value, marks, length);
  });
}
