#pragma once
// The vertex-format built-ins and the vertex buffers' run-time checks. One format is under
// construction at a time, from vertex_format_begin to vertex_format_end, which registers it and
// answers its id. The add, begin and end built-ins report misuse as non-fatal errors and change
// nothing; a bad argument of vertex_format_delete is a fatal one. Main thread only.
#include "Files/Code/Function.h"

#define VERTEX_BUILTIN(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

VERTEX_BUILTIN(F_VertexFormatBegin);
VERTEX_BUILTIN(F_VertexFormatAddPosition);
VERTEX_BUILTIN(F_VertexFormatAddPosition3D);
VERTEX_BUILTIN(F_VertexFormatAddColour);
VERTEX_BUILTIN(F_VertexFormatAddNormal);
VERTEX_BUILTIN(F_VertexFormatAddTexCoord);
VERTEX_BUILTIN(F_VertexFormatAddCustom);
VERTEX_BUILTIN(F_VertexFormatEnd);
VERTEX_BUILTIN(F_VertexFormatDelete);

// Drops the format under construction, if any (tests, shutdown).
void VertexFormat_AbandonConstruction();

// Run-time checks on (true) or off: the vertex writers, vertex_submit and vertex_freeze swap
// between their checked bodies and unchecked ones that append in call order and skip the
// argument, state and kind checks (their look-ups stay: a bad index does nothing).
void VertexBuffer_SetChecked(bool checked);
