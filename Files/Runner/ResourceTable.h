#pragma once
// The shape every resource kind's table shares (sprites, backgrounds, fonts, paths, timelines,
// rooms, ...): slots indexed by the resource number, each holding an owned object and its name,
// and the three growable arrays the tables are built from. Storage comes from the memory
// manager. Main thread only.
//
// Handles of the data kinds are stable slots: an add always appends and a deleted slot stays
// empty, so a number a script holds never comes to mean another resource. Tables that reuse
// their lowest empty slot (textures, motion grids, containers) take AddLowestEmpty instead.
#include <cstring>

#include "Platform/MemoryManager.h"

// ---- Growable arrays: {length, element storage} ----
// A new array has length 0 and no storage. Storage never shrinks; a longer length zero-fills
// the added elements.

namespace ResourceArrays {

template <typename E>
void Grow(E** elements, int oldLength, int newLength, const char* file, int line) {
  *elements =
      static_cast<E*>(MemoryManager::Reallocate(*elements, static_cast<int64_t>(newLength) * sizeof(E), file, line));
  if (newLength > oldLength)
    std::memset(static_cast<void*>(*elements + oldLength), 0, (newLength - oldLength) * sizeof(E));
}

// After a growth by one: moves elements i..length-2 up one place to free element i.
template <typename E>
void OpenSlot(E* elements, int length, int i) {
  std::memmove(static_cast<void*>(elements + i + 1), elements + i, (length - 1 - i) * sizeof(E));
}

// Moves elements i+1..length-1 down one place over element i.
template <typename E>
void CloseSlot(E* elements, int length, int i) {
  std::memmove(static_cast<void*>(elements + i), elements + i + 1, (length - 1 - i) * sizeof(E));
}

}  // namespace ResourceArrays

// An array of owned pointers; Dispose(element) gives one element up (null is allowed).
template <typename T, void (*Dispose)(T*)>
struct OwningArray {
  int Length = 0;
  T** Elements = nullptr;

  OwningArray() = default;
  OwningArray(const OwningArray&) = delete;
  OwningArray& operator=(const OwningArray&) = delete;
  ~OwningArray() { setLength(0); }

  // 0: gives up every element and releases the storage. A shorter length gives up the elements
  // it cuts off, so none is lost.
  void setLength(int n) {
    if (n <= 0) {
      for (int i = 0; i < Length; ++i) Dispose(Elements[i]);
      MEM_FREE(Elements);
      Elements = nullptr;
      Length = 0;
      return;
    }
    for (int i = n; i < Length; ++i) {
      Dispose(Elements[i]);
      Elements[i] = nullptr;
    }
    ResourceArrays::Grow(&Elements, Length, n, __FILE__, __LINE__);
    Length = n;
  }
  // Grows by one, moves i..end up one place and stores value at i (i = Length appends).
  void InsertAt(int i, T* value) {
    setLength(Length + 1);
    ResourceArrays::OpenSlot(Elements, Length, i);
    Elements[i] = value;
  }
  // Gives up element i (valid index only), moves the later ones down and shortens by one.
  void Delete(int i) {
    Dispose(Elements[i]);
    ResourceArrays::CloseSlot(Elements, Length, i);
    Elements[Length - 1] = nullptr;
    if (--Length == 0) setLength(0);
  }
  int GetLength() const { return Length; }
  T* Get(int i) const { return Elements[i]; }
};

namespace ResourceArrays {

template <typename T>
void DeleteObject(T* object) {
  delete object;
}

// A block the memory manager gave out is released; a pointer elsewhere (into the game data) is
// left alone.
template <typename T>
void ReleaseOwnBlock(T* block) {
  if (block && MemoryManager::IsOwnBlock(block)) MEM_FREE(block);
}

}  // namespace ResourceArrays

// Owns objects through pointers (destroyed with delete).
template <typename T>
struct cARRAY_CLASS : OwningArray<T, ResourceArrays::DeleteObject<T>> {};

// Owns memory-manager blocks (names); an element that points elsewhere is never released.
template <typename T = char>
struct cARRAY_MEMORY : OwningArray<T, ResourceArrays::ReleaseOwnBlock<T>> {
  static void ReleaseElement(T* element) { ResourceArrays::ReleaseOwnBlock(element); }
};

// Plain 32-bit values.
template <typename T = int>
struct cARRAY_STRUCTURE {
  static_assert(sizeof(T) == 4, "plain 32-bit values");
  int Length = 0;
  T* Elements = nullptr;

  cARRAY_STRUCTURE() = default;
  cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
  cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;
  ~cARRAY_STRUCTURE() { setLength(0); }

  void setLength(int n) {
    if (n <= 0) {
      MEM_FREE(Elements);
      Elements = nullptr;
      Length = 0;
      return;
    }
    ResourceArrays::Grow(&Elements, Length, n, __FILE__, __LINE__);
    Length = n;
  }
  void InsertAt(int i, T value) {
    setLength(Length + 1);
    ResourceArrays::OpenSlot(Elements, Length, i);
    Elements[i] = value;
  }
  void Delete(int i) {
    ResourceArrays::CloseSlot(Elements, Length, i);
    if (--Length == 0) setLength(0);
  }
  int GetLength() const { return Length; }
  T Get(int i) const { return Elements[i]; }
};

// ---- The per-kind table ----

// Slots of owned T objects with their names. Names are the table's copies (memory-manager
// blocks) unless stored with StoreBorrowedName (a name pointing into the game data, which is
// never released). growBy: slots added when an add finds the table full (fonts grow by five).
template <typename T>
class ResourceTable {
 public:
  explicit ResourceTable(int growBy = 1) : m_growBy(growBy > 0 ? growBy : 1) {}
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;
  ~ResourceTable() { Clear(); }

  // Number of slots, empty ones included.
  int Count() const { return m_count; }
  int Capacity() const { return m_objects.Length; }
  bool Exists(int index) const { return index >= 0 && index < m_count && m_objects.Elements[index] != nullptr; }
  // The slot's name when it exists, else "<undefined>".
  const char* Name(int index) const {
    return Exists(index) && m_names.Elements[index] ? m_names.Elements[index] : "<undefined>";
  }
  // First existing slot whose name equals the argument byte for byte; -1 when none.
  int Find(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < m_count; ++i) {
      if (m_objects.Elements[i] && m_names.Elements[i] && std::strcmp(m_names.Elements[i], name) == 0) return i;
    }
    return -1;
  }
  // The slot's object for 0 <= index < count (null when empty), else null.
  T* Data(int index) const { return index >= 0 && index < m_count ? m_objects.Elements[index] : nullptr; }

  // Destroys every object and name; the table is empty.
  void Clear() {
    m_objects.setLength(0);
    m_names.setLength(0);
    m_count = 0;
  }
  // Sizes the table to count slots for a load: the slots beyond count are destroyed, new ones
  // are empty; slots below count keep what they hold until Store replaces it.
  void SetCount(int count) {
    if (count <= 0) {
      Clear();
      return;
    }
    m_objects.setLength(count);
    m_names.setLength(count);
    m_count = count;
  }
  // Replaces slot index's object and name (a copy of name is made); what was there is destroyed.
  void Store(int index, T* object, const char* name) { StoreName(index, object, CopyName(name)); }
  // As Store, keeping the name pointer itself (it must outlive the slot).
  void StoreBorrowedName(int index, T* object, const char* name) { StoreName(index, object, const_cast<char*>(name)); }

  // Appends a slot (stable handles): the new index is the slot count before the add.
  int Append(T* object, const char* name) {
    const int index = m_count;
    if (m_count >= m_objects.Length) {
      const int grown = m_objects.Length + m_growBy;
      m_objects.setLength(grown);
      m_names.setLength(grown);
    }
    ++m_count;
    Store(index, object, name);
    return index;
  }
  // Puts the object in the lowest empty slot, appending only when there is none.
  int AddLowestEmpty(T* object, const char* name) {
    for (int i = 0; i < m_count; ++i) {
      if (!m_objects.Elements[i]) {
        Store(i, object, name);
        return i;
      }
    }
    return Append(object, name);
  }
  // Gives back the last slot of a failed add: the count returns to its old value.
  void DropLast() {
    if (m_count == 0) return;
    --m_count;
    StoreName(m_count, nullptr, nullptr);
  }
  // Destroys the object, empties the slot and releases the name; the count stays. False for an
  // index out of range or an empty slot.
  bool Delete(int index) {
    if (!Exists(index)) return false;
    StoreName(index, nullptr, nullptr);
    return true;
  }

 private:
  static char* CopyName(const char* name) {
    if (!name) return nullptr;
    const size_t length = std::strlen(name);
    char* copy =
        static_cast<char*>(MemoryManager::Allocate(static_cast<int64_t>(length) + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, name, length + 1);
    return copy;
  }
  void StoreName(int index, T* object, char* name) {
    if (m_objects.Elements[index] != object) delete m_objects.Elements[index];
    m_objects.Elements[index] = object;
    if (m_names.Elements[index] != name) cARRAY_MEMORY<char>::ReleaseElement(m_names.Elements[index]);
    m_names.Elements[index] = name;
  }

  int m_growBy;
  int m_count = 0;  // slots in use; the arrays' length is the capacity
  cARRAY_CLASS<T> m_objects;
  cARRAY_MEMORY<char> m_names;
};
