/*
 * Links caller-owned frames into a stack through a replaceable head pointer and prints that stack
 * as text. Push and pop only relink pointers and allocate nothing, so a frame must stay alive
 * until it is popped.
 */
#include "Files/Code/Trace.h"

#include <cstdio>
#include <cstring>

namespace {
TraceFrame* g_ownHead = nullptr;
TraceFrame** g_head = &g_ownHead;
}  // namespace

TraceFrame** Trace_HeadAddress() { return g_head; }

void Trace_SetHeadAddress(TraceFrame** head) { g_head = head ? head : &g_ownHead; }

void TraceFrame_Push(TraceFrame* frame, const char* name) {
  frame->previous = *g_head;
  frame->name = name;
  frame->line = 0;
  *g_head = frame;
}

// Frames must be popped in reverse order of pushing: popping an outer frame first also drops the
// inner ones from the chain.
void TraceFrame_Pop(TraceFrame* frame) { *g_head = frame->previous; }

void Trace_AppendChain(char* text, int capacity) {
  if (capacity <= 0) return;
  int used = static_cast<int>(strnlen(text, capacity - 1));
  for (const TraceFrame* frame = *g_head; frame && used < capacity - 1; frame = frame->previous) {
    const char* const name = frame->name ? frame->name : "";
    const int written = frame->line < 0
                            ? snprintf(text + used, capacity - used, "called from - %s\n", name)
                            : snprintf(text + used, capacity - used, "called from - %s (line %d)\n", name, frame->line);
    if (written < 0) break;
    // snprintf returns the length it wanted, not what fitted. With capacity 32, used 20 and 25
    // wanted, used becomes 31 and the loop ends.
    used += written < capacity - used ? written : capacity - 1 - used;
  }
}
