#pragma once
// Looking ahead of a walk over a long linked list of instances: the list's members in list order,
// kept beside its links, from which the walk fetches the records it will reach. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;

// The members of a long instance list in list order, kept beside its links so that a walk can
// fetch the records ahead of where it stands: following the links alone waits on each record's
// memory before it learns the next, and past the caches' size that wait is the walk's whole cost.
// Each entry holds the list's own element (the instance itself, or the node that holds it) and
// the instance.
// The array is a guide only. It is taken again from the links when the list's change count moved
// on since it was taken, and a walk checks at every step that the array agrees with the links; at
// the first disagreement (the list changed during the walk) it stops looking ahead. A stale
// array therefore costs speed, never a different walk; nothing is read through its pointers.
class CInstanceLookahead {
 public:
  // Shorter lists are walked without looking ahead: their records stay in the caches.
  static constexpr int32_t kMinimumCount = 2048;
  // How many elements ahead of the walk are fetched.
  static constexpr size_t kDistance = 12;

  // The instance record's cache lines a walk reads, as bits of a line mask: the lines start at
  // kFirstLineByte of the record, which instance slots place on a line boundary
  // (Files/Code/Instance.cpp checks that the fields are where these say). The list links, skip
  // flags, depth, sprite and image; position, motion and path position; the alarms.
  static constexpr size_t kFirstLineByte = 64;
  static constexpr uint8_t kLinksLine = 1u << 0;
  static constexpr uint8_t kMotionLine = 1u << 1;
  static constexpr uint8_t kAlarmLine = 1u << 2;
  // The list's element when it is not the instance (a node that holds it), for walks that follow
  // the nodes.
  static constexpr uint8_t kElementLine = 1u << 3;

  struct Entry {
    const void* element;  // what the list links: the instance, or a node holding it
    const CInstance* instance;
  };

  // A walk's position in the array: told each element the walk reaches, in the walk's order.
  class Cursor {
   public:
    Cursor() = default;
    Cursor(const std::vector<Entry>* order, bool backward, uint8_t lines)
        : m_order(order), m_at(backward ? order->size() - 1 : 0), m_backward(backward), m_lines(lines) {}
    void Reached(const void* element) {
      if (m_order == nullptr) return;
      const std::vector<Entry>& order = *m_order;
      if (m_at >= order.size() || order[m_at].element != element) {
        m_order = nullptr;
        return;
      }
      if (!m_backward && m_at + kDistance < order.size())
        Fetch(order[m_at + kDistance]);
      else if (m_backward && m_at >= kDistance)
        Fetch(order[m_at - kDistance]);
      m_at = m_backward ? m_at - 1 : m_at + 1;
    }

    // The array the cursor follows; null when it does not look ahead, or no longer.
    const std::vector<Entry>* Order() const { return m_order; }
    // From here on the walk follows the elements too, and they are fetched ahead with the rest.
    void FetchElements() { m_lines |= kElementLine; }

   private:
    // The element (when the walk follows the elements) and the instance record's lines that the
    // walk reads.
    void Fetch(const Entry& entry) const {
      if ((m_lines & kElementLine) != 0 && entry.element != entry.instance) FetchLine(entry.element);
      const char* const bytes = reinterpret_cast<const char*>(entry.instance) + kFirstLineByte;
      if ((m_lines & kLinksLine) != 0) FetchLine(bytes);
      if ((m_lines & kMotionLine) != 0) FetchLine(bytes + 64);
      if ((m_lines & kAlarmLine) != 0) FetchLine(bytes + 128);
    }
    // A prefetch of the line at p, which may no longer be in use (a prefetch never faults). The
    // compiler's own prefetch built-in counts as free of effects and is dropped as dead code
    // under a run-time condition; the instruction itself is not.
    static void FetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
      asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
      __builtin_prefetch(p);
#endif
    }

    const std::vector<Entry>* m_order = nullptr;  // null: not looking ahead
    size_t m_at = 0;
    bool m_backward = false;
    uint8_t m_lines = 0;
  };

  // A cursor for a walk over a list of count members whose change count stands at changes;
  // when the array is stale, take(order) appends the list's entries to it in list order. With
  // backward the walk goes from the list's end to its start; lines are the record's lines the
  // walk reads. A short list gets a cursor that does nothing.
  template <typename Take>
  Cursor Start(int32_t count, uint32_t changes, bool backward, uint8_t lines, Take&& take) {
    if (count < kMinimumCount) return {};
    if (!m_taken || m_changes != changes) {
      m_order.clear();
      take(m_order);
      m_changes = changes;
      m_taken = true;
    }
    if (m_order.empty()) return {};
    return Cursor(&m_order, backward, lines);
  }

 private:
  std::vector<Entry> m_order;
  uint32_t m_changes = 0;
  bool m_taken = false;
};
