#pragma once
// The script's vertex buffers as the runner shell reaches them: freeing every buffer at shutdown
// and switching the vertex-writing built-ins between their checked and unchecked bodies. Not
// built yet: until they are, these say so once on stderr and do nothing.

// Frees every vertex buffer (shutdown, after the pending drawing is flushed).
void VertexBuffer_FreeAll();
// ozl_release_mode: checks on (true) or off for the vertex-writing built-ins.
void Vertex_SetRuntimeChecks(bool checked);
