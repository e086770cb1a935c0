// The stack half of VM_CheckCode: follows the value stack over every path of a unit from its entry,
// as the handlers will move it, so that no instruction of a unit the check accepts reads an entry
// that was never pushed, takes bytes of one kind as a string, a whole value or a with-record of
// another, or takes object entries for a selector off the stack that it could not follow. Every
// stack cell (4 bytes) carries the kinds of entry it may be part of, its place in that entry, and
// the object-model selector it holds when a path pushed one as a constant. Paths that meet are
// compared from the top of the stack: their cells are joined, kinds and all, to be checked where
// an entry is used, and where one path holds more cells than the other the cells below the part
// both hold are out of reach. The check also finds the deepest the stack gets, which the run
// keeps room for.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/VM/VM.h"

namespace {

// A cell's possible kinds: raw bytes (numbers, and anything copied byte by byte), the two halves
// of a string pointer, the four words of a value and the eight of a with-record. Index 0 of an
// entry is the cell at the lower address, nearer the top of the stack.
enum : uint16_t {
  kRaw = 1u << 0,
  kString0 = 1u << 1,
  kValue0 = 1u << 3,
  kWith0 = 1u << 7,
};
constexpr uint16_t kStarts = kRaw | kString0 | kValue0 | kWith0;
constexpr uint16_t kEnds = kRaw | (kString0 << 1) | (kValue0 << 3) | (kWith0 << 7);
constexpr int kWithCells = 8;  // a with-record: saved self, saved other, the list and its cursor

enum class Entry { Raw, String, Value, With };

// The constant selectors of the object model a 4-byte push may leave, as the cell keeps them:
// -9 and -10, and the numbers that become them when an access adds 100000 (its operand's bit 30).
enum : uint8_t { kNoSelector, kMember, kElement, kMemberLess100000, kElementLess100000 };

uint8_t SelectorClass(int32_t value) {
  switch (value) {
    case -9:
      return kMember;
    case -10:
      return kElement;
    case -100009:
      return kMemberLess100000;
    case -100010:
      return kElementLess100000;
    default:
      return kNoSelector;
  }
}

// The selector an access uses from a cell's constant: -9, -10, or 0 for none of them.
int32_t ObjectSelector(uint8_t selector, bool plus100000) {
  if (plus100000) return selector == kMemberLess100000 ? -9 : selector == kElementLess100000 ? -10 : 0;
  return selector == kMember ? -9 : selector == kElement ? -10 : 0;
}

struct Cell {
  uint16_t kinds;
  uint8_t selector;  // what every path left here, kNoSelector when any left something else
};

uint32_t Word(const uint8_t* code, uint32_t at) {
  uint32_t word;
  std::memcpy(&word, code + at, 4);
  return word;
}

// The stack of one path, or of paths that met, bottom first: the last cell is the one at the
// stack position. Where paths met with different depths, the cells are those every path holds,
// and `below` counts the cells the deepest path holds beneath them, which nothing may read.
struct Stack {
  std::vector<Cell> cells;
  int below = 0;

  int Depth() const { return static_cast<int>(cells.size()); }
  int Deepest() const { return Depth() + below; }
  const Cell& At(int fromTop) const { return cells[cells.size() - 1 - static_cast<size_t>(fromTop)]; }
  void Set(int fromTop, Cell cell) { cells[cells.size() - 1 - static_cast<size_t>(fromTop)] = cell; }
  void Drop(int count) { cells.resize(cells.size() - static_cast<size_t>(count)); }
  void Push(Entry entry, int bytes) {
    const int count = bytes / 4;
    for (int i = count - 1; i >= 0; --i) {
      switch (entry) {
        case Entry::Raw:
          cells.push_back({kRaw, kNoSelector});
          break;
        case Entry::String:
          cells.push_back({static_cast<uint16_t>(kString0 << i), kNoSelector});
          break;
        case Entry::Value:
          cells.push_back({static_cast<uint16_t>(kValue0 << i), kNoSelector});
          break;
        case Entry::With:
          cells.push_back({static_cast<uint16_t>(kWith0 << i), kNoSelector});
          break;
      }
    }
  }
  // A 4-byte constant, which an access may take as its selector.
  void PushConstant(int32_t value) { cells.push_back({kRaw, SelectorClass(value)}); }
  // True when the cells from fromTop hold one whole entry of the kind on every path.
  bool Whole(int fromTop, Entry entry) const {
    const int count = entry == Entry::String ? 2 : entry == Entry::Value ? 4 : entry == Entry::With ? kWithCells : 1;
    const uint16_t first = entry == Entry::String  ? kString0
                           : entry == Entry::Value ? kValue0
                           : entry == Entry::With  ? kWith0
                                                   : kRaw;
    if (fromTop + count > Depth()) return false;
    for (int i = 0; i < count; ++i) {
      if (At(fromTop + i).kinds != static_cast<uint16_t>(first << i)) return false;
    }
    return true;
  }
  // True when an entry ends just above fromTop cells from the top (and one starts there).
  bool Boundary(int fromTop) const {
    if (fromTop == 0 || fromTop == Depth()) return true;
    if (fromTop > Depth()) return false;
    return (At(fromTop - 1).kinds & ~kEnds) == 0 && (At(fromTop).kinds & ~kStarts) == 0;
  }
};

// What reading an entry of a type takes: its cells and the kind it must be.
struct TypeUse {
  int bytes;
  Entry entry;
  bool valid;  // false: the handler refuses the type at run time
};

// The entries of the classic readers (ReadNum, ReleaseEntry): strings and values must be whole.
TypeUse ReadUse(uint32_t type) {
  switch (type) {
    case 0:
    case 3:
      return {8, Entry::Raw, true};
    case 2:
    case 4:
      return {4, Entry::Raw, true};
    case 5:
      return {16, Entry::Value, true};
    case 6:
    case 7:
      return {8, Entry::String, true};
    default:
      return {0, Entry::Raw, false};
  }
}

// The entries a pop stores from, and the object model's operators read (PopValue): the classic
// readers' entries but a typed string (7), which they refuse.
TypeUse PopUse(uint32_t type) { return type == 7 ? TypeUse{0, Entry::Raw, false} : ReadUse(type); }

// The result of a classic two-operand operator on typed entries (neither a value): its bytes and
// kind, or invalid when the pair is always an error. a is the lower entry, b the top one.
TypeUse BinaryResult(uint32_t op, uint32_t a, uint32_t b) {
  const auto number = [](uint32_t t) { return t == VM_REAL || t == VM_INT32 || t == VM_INT64; };
  const bool string = (a == VM_STRING || a == VM_DEBUGSTRING) && (b == VM_STRING || b == VM_DEBUGSTRING);
  const bool numbers = number(a) && number(b);
  const bool anyReal = a == VM_REAL || b == VM_REAL;
  const TypeUse integer = {a == VM_INT32 && b == VM_INT32 ? 4 : 8, Entry::Raw, true};
  const TypeUse real = {8, Entry::Raw, true};
  const TypeUse text = {8, Entry::String, true};
  switch (op) {
    case VMOP_ADD:
      if (string) return text;
      [[fallthrough]];
    case VMOP_SUB:
    case VMOP_MUL:
      if (op == VMOP_MUL && (a == VM_REAL || a == VM_INT32) && (b == VM_STRING || b == VM_DEBUGSTRING)) return text;
      if (!numbers) break;
      return anyReal ? real : integer;
    case VMOP_DIV:
    case VMOP_REM:
    case VMOP_MOD:
      if (!numbers) break;
      return anyReal ? real : integer;
    case VMOP_AND:
    case VMOP_OR:
    case VMOP_XOR:
      if (a == VM_BOOL && b == VM_BOOL) return {4, Entry::Raw, true};
      if (op != VMOP_XOR && ((a == VM_REAL && b == VM_BOOL) || (a == VM_BOOL && b == VM_REAL))) return real;
      if (!numbers) break;
      return anyReal ? real : integer;
    case VMOP_SHL:
    case VMOP_SHR:
      if (!numbers) break;
      return a == VM_INT32 && b == VM_INT32 ? TypeUse{4, Entry::Raw, true} : real;
    default:
      break;
  }
  return {0, Entry::Raw, false};
}

// Cells the check may copy into and out of the states it keeps where paths meet, over a whole
// unit: real units stay far below it; a unit shaped to make the check's own work grow with the
// square of its length (a deep stack carried across many branch targets) is refused instead.
constexpr int64_t kCheckCellBudget = int64_t{1} << 25;

// What a path reaching an instruction below the cells every path holds is told.
constexpr const char* kBelowShared =
    "stack depth differs where paths meet, and an entry below the part they share is read";

class Verifier {
 public:
  Verifier(const uint8_t* code, uint32_t length, char* problem, int capacity)
      : m_code(code), m_length(length), m_problem(problem), m_capacity(capacity) {}

  // resumeAt: a second start, where a run resumes with a whole value on the stack (a try hook's
  // target, reached with the thrown value); -1 none.
  bool Run(uint32_t entry, int64_t resumeAt, VMStackFacts* facts) {
    const size_t slots = m_length / 4 + 1;
    m_states.assign(slots, {});
    m_known.assign(slots, false);
    m_queued.assign(slots, false);
    m_leader.assign(slots, false);
    m_selectorAt.assign(slots, kUnseen);
    // The places paths meet: the starts and every target a branch, a with-block's start or its
    // end can jump to (VM_CheckCode has refused targets off an instruction start).
    if (entry < m_length) m_leader[entry / 4] = true;
    if (resumeAt >= 0 && resumeAt < m_length) m_leader[static_cast<size_t>(resumeAt / 4)] = true;
    for (uint32_t at = 0; at < m_length; at += static_cast<uint32_t>(VM_InstructionLength(Word(m_code, at)))) {
      const uint32_t word = Word(m_code, at);
      if (!VM_CanJump(word)) continue;
      const int64_t to = static_cast<int64_t>(at) + VM_BranchOffset(word);
      if (to >= 0 && to < m_length) m_leader[static_cast<size_t>(to / 4)] = true;
    }
    Stack start;
    if (!Reach(entry, start, false) || !Settle()) return false;
    // A run resumes after a throw, which any later instruction may make: like a backward jump,
    // the resume may not reach what the entry's paths reach with a deeper stack.
    if (resumeAt >= 0) {
      Stack resumed;
      resumed.Push(Entry::Value, 16);
      m_deepest = std::max(m_deepest, resumed.Deepest());
      if (!Reach(static_cast<uint32_t>(resumeAt), resumed, true) || !Settle()) return false;
    }
    if (facts) {
      facts->maxDepth = m_deepest * 4;
      facts->objectSelectors.clear();
      for (size_t i = 0; i < slots; ++i) {
        if (m_selectorAt[i] == -9 || m_selectorAt[i] == -10) {
          facts->objectSelectors.push_back({static_cast<int32_t>(i * 4), m_selectorAt[i]});
        }
      }
    }
    return true;
  }

 private:
  // An access not reached yet, in m_selectorAt; 0 there: the access takes no object entries.
  static constexpr int32_t kUnseen = 1;

  bool Fail(const char* what, uint32_t at) {
    std::snprintf(m_problem, static_cast<size_t>(m_capacity), "%s at offset %u", what, at);
    return false;
  }

  // Walks every start whose state changed until none does. Each pass over a block can only add
  // kinds, drop cells or deepen the part out of reach of the states it reaches (and a path that
  // comes back may not deepen it), so this ends.
  bool Settle() {
    while (!m_work.empty()) {
      const uint32_t at = m_work.back();
      m_work.pop_back();
      m_queued[at / 4] = false;
      if (!Walk(at)) return false;
    }
    return true;
  }

  bool Charge(int64_t cells, uint32_t at) {
    m_cost += cells;
    return m_cost <= kCheckCellBudget || Fail("stack too deep across too many branch targets to check", at);
  }

  // Joins a path's stack into the one recorded at an instruction start, from the top of the
  // stack; a changed state is walked again. again: the path comes back to the instruction (a
  // backward jump or a resume), where a deeper stack would grow each time round.
  bool Reach(uint32_t at, const Stack& stack, bool again) {
    if (at >= m_length) return true;  // the end of the unit ends the run
    Stack& known = m_states[at / 4];
    if (!m_known[at / 4]) {
      if (!Charge(stack.Depth(), at)) return false;
      known = stack;
      m_known[at / 4] = true;
    } else {
      if (again && stack.Deepest() > known.Deepest()) return Fail("stack depth differs where paths meet", at);
      const int shared = std::min(known.Depth(), stack.Depth());
      if (!Charge(shared, at)) return false;
      bool changed = shared < known.Depth();
      known.cells.erase(known.cells.begin(), known.cells.begin() + (known.Depth() - shared));
      const size_t offset = static_cast<size_t>(stack.Depth() - shared);
      for (size_t i = 0; i < known.cells.size(); ++i) {
        Cell& cell = known.cells[i];
        const Cell& other = stack.cells[offset + i];
        const uint16_t kinds = cell.kinds | other.kinds;
        const uint8_t selector = cell.selector == other.selector ? cell.selector : uint8_t{kNoSelector};
        changed |= kinds != cell.kinds || selector != cell.selector;
        cell = {kinds, selector};
      }
      const int below = std::max(known.Deepest(), stack.Deepest()) - shared;
      changed |= below != known.below;
      known.below = below;
      if (!changed) return true;
    }
    if (!m_queued[at / 4]) {
      m_queued[at / 4] = true;
      m_work.push_back(at);
    }
    return true;
  }

  // Walks from an instruction start until the path leaves the straight line.
  bool Walk(uint32_t at) {
    Stack stack = m_states[at / 4];
    if (!Charge(stack.Depth(), at)) return false;
    for (;;) {
      const uint32_t word = Word(m_code, at);
      const uint32_t next = at + static_cast<uint32_t>(VM_InstructionLength(word));
      bool goesOn = true;
      const int before = stack.Depth();
      if (!Step(at, word, &stack, &goesOn)) return false;
      if (stack.Depth() > before && !Charge(stack.Depth() - before, at)) return false;
      m_deepest = std::max(m_deepest, stack.Deepest());
      if (!goesOn || next >= m_length) return true;
      // A start that another path reaches too holds the joined state.
      if (m_leader[next / 4]) return Reach(next, stack, false);
      at = next;
    }
  }

  // Too few cells for a read: an underflow, or cells out of reach where paths met.
  bool Short(const Stack& stack, uint32_t at) { return Fail(stack.below > 0 ? kBelowShared : "stack underflow", at); }
  // Reads an entry of a kind at fromTop cells below the top.
  bool Read(const Stack& stack, int fromTop, const TypeUse& use, uint32_t at) {
    if ((fromTop * 4 + use.bytes) > stack.Depth() * 4) return Short(stack, at);
    if (use.entry != Entry::Raw && !stack.Whole(fromTop, use.entry)) {
      return Fail(use.entry == Entry::String  ? "an entry used as a string that is none"
                  : use.entry == Entry::Value ? "an entry used as a value that is none"
                                              : "an entry used as a with-record that is none",
                  at);
    }
    return true;
  }
  bool Pop(Stack* stack, const TypeUse& use, uint32_t at) {
    if (!Read(*stack, 0, use, at)) return false;
    stack->Drop(use.bytes / 4);
    return true;
  }
  // Moves count cells from the top by bytes; the two ranges swap places. Both must be whole
  // entries (what moves a part of one would join halves of different entries).
  bool Rotate(Stack* stack, int topCells, int belowCells, uint32_t at) {
    if (topCells + belowCells > stack->Depth()) return Short(*stack, at);
    if (!stack->Boundary(topCells) || !stack->Boundary(topCells + belowCells)) {
      return Fail("entries moved in parts", at);
    }
    std::vector<Cell> top(static_cast<size_t>(topCells)), below(static_cast<size_t>(belowCells));
    for (int i = 0; i < topCells; ++i) top[static_cast<size_t>(i)] = stack->At(i);
    for (int i = 0; i < belowCells; ++i) below[static_cast<size_t>(i)] = stack->At(topCells + i);
    for (int i = 0; i < belowCells; ++i) stack->Set(i, below[static_cast<size_t>(i)]);
    for (int i = 0; i < topCells; ++i) stack->Set(belowCells + i, top[static_cast<size_t>(i)]);
    return true;
  }
  bool Target(uint32_t at, uint32_t word, uint32_t* target) {
    const int64_t to = static_cast<int64_t>(at) + VM_BranchOffset(word);
    if (to < 0 || to > m_length || to % 4 != 0) return Fail("branch target off an instruction start", at);
    *target = static_cast<uint32_t>(to);
    return true;
  }
  // Reaches a jump's target from the instruction at `at`.
  bool Jump(uint32_t at, uint32_t target, const Stack& stack) { return Reach(target, stack, target <= at); }

  // The address entries of a variable access: the index, the selector, then the object entries
  // of a -9 (a value) or a -10 (a value and a key value). A selector off the stack names them
  // only where every path pushed that selector as a constant: the run takes them for such an
  // access alone, and raises an error for a -9 or -10 anywhere else.
  bool PopAddress(Stack* stack, uint32_t word, uint32_t operand, uint32_t at) {
    if (!(operand & 0x80000000u) && !Pop(stack, {4, Entry::Raw, true}, at)) return false;
    int32_t selector = 0;
    if (!(operand & 0x20000000u)) {
      if (!Read(*stack, 0, {4, Entry::Raw, true}, at)) return false;
      selector = ObjectSelector(stack->At(0).selector, (operand & 0x40000000u) != 0);
      stack->Drop(1);
      int32_t& seen = m_selectorAt[at / 4];
      seen = seen == kUnseen || seen == selector ? selector : 0;
    } else if (!(operand & 0x40000000u)) {
      selector = static_cast<int16_t>(word & 0xFFFF);
    }
    const int objects = selector == -9 ? 1 : selector == -10 ? 2 : 0;
    for (int i = 0; i < objects; ++i) {
      if (!Pop(stack, {16, Entry::Value, true}, at)) return false;
    }
    return true;
  }

  // One instruction: checks its reads and applies its stack effect. goesOn false when the path
  // ends here (a return, an exit, a branch or an instruction that always stops the run).
  bool Step(uint32_t at, uint32_t word, Stack* stack, bool* goesOn) {
    const uint32_t handler = (word >> 24) & 0x1F;
    const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
    const uint32_t form = (word >> 8) & 0xF;
    const int length = VM_InstructionLength(word);
    const bool hasOperand = length > 4;
    const uint32_t operand = hasOperand ? Word(m_code, at + 4) : 0;
    const TypeUse value = {16, Entry::Value, true};
    const TypeUse raw4 = {4, Entry::Raw, true};
    switch (handler) {
      case VMOP_PUSH:
        switch (t1) {
          case VM_REAL:
          case VM_INT64:
            stack->Push(Entry::Raw, 8);
            return true;
          case VM_FLOAT:
          case VM_INT32:
          case VM_BOOL:
            stack->PushConstant(hasOperand ? static_cast<int32_t>(operand) : 0);
            return true;
          case VM_IMMEDIATE:
            stack->PushConstant(static_cast<int16_t>(word & 0xFFFF));
            return true;
          case VM_STRING:
          case VM_DEBUGSTRING:
            stack->Push(Entry::String, 8);
            return true;
          case VM_VAR:
            if (!PopAddress(stack, word, hasOperand ? operand : 0xAFFFFFFFu, at)) return false;
            stack->Push(Entry::Value, 16);
            return true;
          default:
            return true;
        }
      case VMOP_PUSHLOC:
      case VMOP_PUSHGLB:
      case VMOP_PUSHBLTN:
        stack->Push(Entry::Value, 16);
        return true;
      case VMOP_PUSHI:
        stack->PushConstant(static_cast<int16_t>(word & 0xFFFF));
        return true;
      case VMOP_POP:
        return StepPop(at, word, hasOperand ? operand : 0xAFFFFFFFu, stack, goesOn);
      case VMOP_DUP:
        return StepDup(at, word, stack);
      case VMOP_CONV: {
        if (form != 0) return StepUnaryObjectModel(at, handler, t1, form, stack, goesOn);
        if (((word >> 16) & 0xFF) == 0x52) {
          if (!Pop(stack, raw4, at)) return false;
          stack->Push(Entry::Value, 16);
          return true;
        }
        const TypeUse from = t1 == VM_FLOAT ? TypeUse{4, Entry::Raw, true} : ReadUse(t1);
        if (!from.valid || (t1 == VM_VAR && t2 == VM_VAR)) {
          *goesOn = false;
          return true;
        }
        const TypeUse to = t2 == VM_FLOAT ? TypeUse{4, Entry::Raw, true} : PopUse(t2);
        if (!Pop(stack, from, at)) return false;
        if (!to.valid) {
          *goesOn = false;
          return true;
        }
        stack->Push(to.entry, to.bytes);
        return true;
      }
      case VMOP_MUL:
      case VMOP_DIV:
      case VMOP_REM:
      case VMOP_MOD:
      case VMOP_ADD:
      case VMOP_SUB:
      case VMOP_AND:
      case VMOP_OR:
      case VMOP_XOR:
      case VMOP_SHL:
      case VMOP_SHR: {
        const bool objectModel = handler == VMOP_ADD ? (form == 1 || form == 2) : (handler != VMOP_REM && form != 0);
        if (objectModel) {
          const TypeUse right = PopUse(t1), left = PopUse(t2);
          if (!right.valid || !Pop(stack, right, at)) return right.valid ? false : (*goesOn = false, true);
          if (!left.valid || !Pop(stack, left, at)) return left.valid ? false : (*goesOn = false, true);
          stack->Push(Entry::Value, 16);
          return true;
        }
        const TypeUse right = ReadUse(t1), left = ReadUse(t2);
        if (!right.valid || !left.valid) {
          *goesOn = false;  // an operand of no number type: always the operator's error
          return true;
        }
        if (!Read(*stack, 0, right, at) || !Read(*stack, right.bytes / 4, left, at)) return false;
        TypeUse result = value;
        if (t1 != VM_VAR && t2 != VM_VAR) {
          result = BinaryResult(handler, t2, t1);
          if (!result.valid) {
            *goesOn = false;
            return true;
          }
        }
        stack->Drop((right.bytes + left.bytes) / 4);
        stack->Push(result.entry, result.bytes);
        return true;
      }
      case VMOP_NEG:
      case VMOP_NOT:
        if (form != 0) return StepUnaryObjectModel(at, handler, t1, form, stack, goesOn);
        switch (t1) {
          case VM_REAL:
          case VM_INT64:
          case VM_FLOAT:
          case VM_INT32:
          case VM_BOOL: {
            // Rewritten in place: whatever the bytes were part of, they are plain bytes now.
            const int cells = (t1 == VM_REAL || t1 == VM_INT64) ? 2 : 1;
            if (stack->Depth() < cells) return Short(*stack, at);
            for (int i = 0; i < cells; ++i) stack->Set(i, {kRaw, kNoSelector});
            return true;
          }
          case VM_STRING:
            *goesOn = false;
            return true;
          case VM_VAR:
            return Read(*stack, 0, value, at);
          default:
            return true;
        }
      case VMOP_SET: {
        if (form >= 7) {
          const TypeUse right = PopUse(t1), left = PopUse(t2);
          if (!right.valid || !Pop(stack, right, at)) return right.valid ? false : (*goesOn = false, true);
          if (!left.valid || !Pop(stack, left, at)) return left.valid ? false : (*goesOn = false, true);
          stack->Push(Entry::Raw, 4);
          return true;
        }
        // Types without a reader count their table size, read as nothing.
        const auto use = [](uint32_t t) {
          const TypeUse read = ReadUse(t);
          return read.valid ? read : TypeUse{VM_StackEntrySize(t), Entry::Raw, true};
        };
        if (!Pop(stack, use(t1), at) || !Pop(stack, use(t2), at)) return false;
        stack->Push(Entry::Raw, 4);
        return true;
      }
      case VMOP_B: {
        uint32_t target;
        if (!Target(at, word, &target)) return false;
        *goesOn = false;
        return Jump(at, target, *stack);
      }
      case VMOP_BT:
      case VMOP_BF: {
        uint32_t target;
        if (!Target(at, word, &target) || !Pop(stack, raw4, at)) return false;
        return Jump(at, target, *stack);
      }
      case VMOP_CALL:
        return StepCall(at, word, hasOperand, stack, goesOn);
      case VMOP_PUSHENV: {
        uint32_t target;
        if (!Target(at, word, &target)) return false;
        if (!Pop(stack, (word & 0x00800000u) ? value : raw4, at)) return false;
        stack->Push(Entry::With, 4 * kWithCells);
        return Jump(at, target, *stack);
      }
      case VMOP_POPENV: {
        if (!Read(*stack, 0, {4 * kWithCells, Entry::With, true}, at)) return false;
        uint32_t target;
        if (VM_CanJump(word) && (!Target(at, word, &target) || !Jump(at, target, *stack))) return false;
        stack->Drop(kWithCells);
        return true;
      }
      case VMOP_RET: {
        // The returned entry: nothing for .e (an undefined value is pushed), .f (refused at run
        // time) and the types from .ds on.
        // An entry deeper than the stack is no entry: ret returns undefined then (the handler
        // checks that against its frame), as units that end in an error before it often have.
        // Where paths met with different depths, the deeper one would return what lies below.
        *goesOn = false;
        if (t1 >= VM_DEBUGSTRING || t1 == VM_FLOAT) return true;
        const TypeUse returned = PopUse(t1);
        if (stack->Depth() * 4 < returned.bytes) return stack->below == 0 || Short(*stack, at);
        return Read(*stack, 0, returned, at);
      }
      case VMOP_EXIT:
        *goesOn = false;
        return true;
      default: {  // popz, and break words
        if ((word >> 24) == 0xFF) {
          if ((word & 0xFFFF) == 0xFFFF) return Read(*stack, 0, raw4, at);
          return true;
        }
        if (t1 >= 8) return true;
        const TypeUse use = ReadUse(t1).valid ? ReadUse(t1) : TypeUse{VM_StackEntrySize(t1), Entry::Raw, true};
        return Pop(stack, use, at);
      }
    }
  }

  bool StepUnaryObjectModel(uint32_t at, uint32_t handler, uint32_t t1, uint32_t form, Stack* stack, bool* goesOn) {
    const TypeUse use = PopUse(t1);
    if (!use.valid) {
      *goesOn = false;
      return true;
    }
    if (!Pop(stack, use, at)) return false;
    const bool toBool = (handler == VMOP_NOT && form == 1) || (handler == VMOP_CONV && (form & 1) != 0);
    stack->Push(toBool ? Entry::Raw : Entry::Value, toBool ? 4 : 16);
    return true;
  }

  bool StepPop(uint32_t at, uint32_t word, uint32_t operand, Stack* stack, bool* goesOn) {
    const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
    if (t1 == VM_IMMEDIATE) {
      // The move form: the swap of two entries of type 2's size, then the position moved by the
      // signed count in bits 8-15.
      const int size = VM_StackEntrySize(t2);
      const int e = static_cast<int8_t>(word & 0xFF) * 4;
      if (size == 0 || e != size) {
        *goesOn = false;
        return true;
      }
      if (!Rotate(stack, size / 4, size / 4, at)) return false;
      const int shift = static_cast<int8_t>((word >> 8) & 0xFF);
      if (shift > 0) {
        if (shift > stack->Depth()) return Short(*stack, at);
        stack->Drop(shift);
      } else {
        stack->Push(Entry::Raw, -shift * 4);
      }
      return true;
    }
    if (t1 != VM_INT32 && t1 != VM_VAR) {
      *goesOn = false;
      return true;
    }
    if (t1 == VM_VAR && (t2 == 8 || t2 == 9)) {
      if (!PopAddress(stack, word, operand, at)) return false;
      if (t2 == 8) stack->Push(Entry::Value, 16);
      return true;
    }
    const TypeUse stored = PopUse(t2);
    if (!stored.valid) {
      *goesOn = false;
      return true;
    }
    if (t1 == VM_VAR) return PopAddress(stack, word, operand, at) && Pop(stack, stored, at);
    return Pop(stack, stored, at) && PopAddress(stack, word, operand, at);
  }

  bool StepDup(uint32_t at, uint32_t word, Stack* stack) {
    const uint32_t typeByte = (word >> 16) & 0xFF;
    const uint32_t immediate = word & 0xFFFF;
    int size = 0;
    Entry entry = Entry::Raw;
    switch (typeByte) {
      case 0:
      case 3:
        size = 8;
        break;
      case 1:
      case 2:
      case 4:
        size = 4;
        break;
      case 5:
        size = 16;
        entry = Entry::Value;
        break;
      case 6:
        size = 8;
        entry = Entry::String;
        break;
      default:
        return true;
    }
    const int cells = size / 4;
    if ((immediate & 0xFF00) == 0 || (immediate & 0x8000)) {
      const bool single = (immediate & 0x8000) != 0;
      const int first = single ? static_cast<int>(immediate & 0x7FFF) : 0;
      const int count = single ? 1 : static_cast<int>(immediate & 0x7FFF) + 1;
      for (int i = 0; i < count; ++i) {
        if (!Read(*stack, (first + i) * cells, {size, entry, true}, at)) return false;
      }
      // Copies of strings and values are entries of their own; other copies are plain bytes,
      // which keep the selectors they copy.
      if (entry != Entry::Raw) {
        for (int i = 0; i < count; ++i) stack->Push(entry, size);
        return true;
      }
      std::vector<Cell> copies;
      for (int i = (first + count) * cells - 1; i >= first * cells; --i) {
        copies.push_back({kRaw, stack->At(i).selector});
      }
      stack->cells.insert(stack->cells.end(), copies.begin(), copies.end());
      return true;
    }
    if (typeByte != 5) return true;
    const int top = static_cast<int>((immediate >> 4) & 15), below = static_cast<int>(immediate & 15);
    return Rotate(stack, top * 4, below * 4, at);
  }

  bool StepCall(uint32_t at, uint32_t word, bool hasOperand, Stack* stack, bool* goesOn) {
    const uint32_t type = (word >> 16) & 0xF;
    const int argc = static_cast<int>(word & 0xFFFF);
    const TypeUse value = {16, Entry::Value, true};
    int taken = argc;
    if (type == VM_VAR) {
      taken = argc + 2;  // the function value and its this value above the arguments
    } else if (type != VM_INT32 || !hasOperand) {
      *goesOn = false;
      return true;
    }
    if (static_cast<int64_t>(taken) * 4 > stack->Depth()) return Short(*stack, at);
    for (int i = 0; i < taken; ++i) {
      if (!Read(*stack, i * 4, value, at)) return false;
    }
    stack->Drop(taken * 4);
    stack->Push(Entry::Value, 16);
    return true;
  }

  const uint8_t* m_code;
  uint32_t m_length;
  char* m_problem;
  int m_capacity;
  std::vector<Stack> m_states;
  std::vector<bool> m_known, m_queued, m_leader;
  std::vector<uint32_t> m_work;
  // Per word: the object-model selector the access there takes from the stack on every path
  // (-9 or -10), 0 for none, kUnseen before a path reaches it.
  std::vector<int32_t> m_selectorAt;
  int m_deepest = 0;  // cells
  int64_t m_cost = 0;
};

}  // namespace

bool VM_CheckStack(const uint8_t* code, uint32_t length, uint32_t entry, char* problem, int capacity, int64_t resumeAt,
                   VMStackFacts* facts) {
  Verifier verifier(code, length, problem, capacity);
  return verifier.Run(entry, resumeAt, facts);
}
