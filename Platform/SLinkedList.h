#pragma once
// The engine's doubly linked list of item pointers {head, tail, count}: items are appended at
// the tail and the list never owns them; only its nodes, which come from the memory manager.
// Main thread only.
#include <cstdint>

#include "Platform/MemoryManager.h"

template <typename T>
struct SLinkedListNode {
  SLinkedListNode* next;
  SLinkedListNode* previous;
  T* item;
};

template <typename T>
class SLinkedList {
 public:
  using Node = SLinkedListNode<T>;

  SLinkedList() = default;
  ~SLinkedList() { Clear(); }
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;

  // Appends a node holding item at the tail.
  void Append(T* item) {
    Node* const node = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
    node->next = nullptr;
    node->previous = m_tail;
    node->item = item;
    if (m_tail != nullptr)
      m_tail->next = node;
    else
      m_head = node;
    m_tail = node;
    ++m_count;
    ++m_changes;
  }

  // Takes out the first node (from the head) holding item; false when none does.
  bool Remove(const T* item) {
    for (Node* node = m_head; node != nullptr; node = node->next) {
      if (node->item != item) continue;
      if (node->previous != nullptr)
        node->previous->next = node->next;
      else
        m_head = node->next;
      if (node->next != nullptr)
        node->next->previous = node->previous;
      else
        m_tail = node->previous;
      MEM_FREE(node);
      --m_count;
      ++m_changes;
      return true;
    }
    return false;
  }

  // Frees every node; the items are untouched.
  void Clear() {
    Node* node = m_head;
    while (node != nullptr) {
      Node* const next = node->next;
      MEM_FREE(node);
      node = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
    ++m_changes;
  }

  Node* Head() const { return m_head; }
  Node* Tail() const { return m_tail; }
  int32_t Count() const { return m_count; }
  // Moves on at every append, removal and clearing: a copy of the order taken at one value is
  // current while the value stands.
  uint32_t Changes() const { return m_changes; }

 private:
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  int32_t m_count = 0;
  uint32_t m_changes = 0;
};
