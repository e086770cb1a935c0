#pragma once
// The trace chain: every running compiled function keeps a frame on its own stack naming itself
// and its current source line, linked from one head pointer, so that an error report can name
// the chain of calls that led to it. Main thread only.
#include <cstdint>

struct TraceFrame {
  TraceFrame* previous;  // null at the bottom
  const char* name;      // a constant text such as "ozl_Script_<name>"; a built-in's record for the interpreter
  int32_t line;          // current source line; below 0 when there is none
};

// The head the chain is linked from. By default the engine's own; a compiled game hands over
// the address of its head in its link record and the chain is then read through that.
TraceFrame** Trace_HeadAddress();
void Trace_SetHeadAddress(TraceFrame** head);  // null restores the engine's own head
inline TraceFrame* Trace_Head() { return *Trace_HeadAddress(); }

// Entry of a compiled function: fills the frame with the head as previous frame, the name and
// line 0, and makes it the head.
void TraceFrame_Push(TraceFrame* frame, const char* name);
// Exit: the head becomes the frame's previous frame.
void TraceFrame_Pop(TraceFrame* frame);

// Appends the chain's lines, innermost first, to text (capacity bytes, NUL kept, cut to fit):
// "called from - %s (line %d)\n", or "called from - %s\n" for a line below 0.
void Trace_AppendChain(char* text, int capacity);

// Keeps a frame on the chain for the scope of a compiled function.
class CTraceScope {
 public:
  explicit CTraceScope(const char* name) { TraceFrame_Push(&m_frame, name); }
  ~CTraceScope() { TraceFrame_Pop(&m_frame); }
  CTraceScope(const CTraceScope&) = delete;
  CTraceScope& operator=(const CTraceScope&) = delete;
  void SetLine(int line) { m_frame.line = line; }

 private:
  TraceFrame m_frame;
};
