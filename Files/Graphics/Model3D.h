#pragma once
// 3D models: lists of drawing commands mirroring the 3D primitive and shape operations. The
// first draw of a model with a texture argument replays the commands into a recorder node that
// keeps plain triangle, line and point lists and then static device buffers; later draws with
// that texture argument draw the buffers (at most three draw calls), and a change of draw colour
// touches only the vertices that took the draw colour. Ids index a checked table: a negative,
// too large or emptied id does nothing. Main thread only.
#include <cstdint>

// Command kinds: 0 primitive begin (value 0: its kind), 1 primitive end, 2..9 the vertex
// operations (position; colour; texture; texture and colour; normal; normal and colour; normal
// and texture; normal, texture and colour), 10 block, 11 cylinder, 12 cone, 13 ellipsoid,
// 14 wall, 15 floor. Values in the order of the matching operation's arguments after the texture
// is taken out; colours, closed flags and steps are whole numbers.
constexpr int32_t kModelCommandValues = 10;
constexpr int32_t kModelCommandKinds = 16;
struct ModelCommand {
  int32_t kind = 0;
  float values[kModelCommandValues] = {};
};

int32_t Model3D_Create();
void Model3D_Destroy(int32_t id);
// Removes every command and recorder node.
void Model3D_Clear(int32_t id);
// Appends a command (a kind outside 0..15 is refused). Nodes already recorded keep their geometry.
void Model3D_AddCommand(int32_t id, int32_t kind, const float* values, int32_t count);
// Draws the model moved by (x, y, z) before the current world transform; texture as the 3D
// primitives take it.
void Model3D_Draw(int32_t id, float x, float y, float z, int32_t texture);

// The model as a text file: "100", the command count, then per command its kind ("%d") and ten
// values (" %10.4f" each, in the C locale). Saving writes into the save area, whole; false when
// the id is bad or the file cannot be written.
bool Model3D_Save(int32_t id, const char* name);
// Loading clears the model, then reads the file from the save area, else beside the program.
// Found: the commands it holds (never more lines than it has; values missing from a line are 0;
// a kind that draws nothing is kept, so saving writes every line back); a file without the
// "100" header loads nothing.
enum class ModelLoad { Loaded, NotFound, NotLoadable };
ModelLoad Model3D_Load(int32_t id, const char* name);

// For tests: the commands, and the recorder nodes with their triangle-list vertex counts.
int32_t Model3D_CommandCount(int32_t id);
const ModelCommand* Model3D_Command(int32_t id, int32_t index);
int32_t Model3D_NodeCount(int32_t id);
// Vertices of node `node`'s triangle list (-1 without that node), and the list itself.
int32_t Model3D_NodeTriangles(int32_t id, int32_t node);
const void* Model3D_NodeTriangleVertices(int32_t id, int32_t node);
// The device goes: every node releases its static buffers and keeps its lists, from which the
// next draw on a device makes them again.
void Model3D_ReleaseDeviceBuffers();
// Every model goes (end of the run, tests).
void Model3D_DestroyAll();
