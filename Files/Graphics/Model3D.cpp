/*
 * Keeps 3D models as lists of drawing commands and draws them from geometry recorded once per
 * texture argument. The first draw with an argument replays the commands through the ordinary 3D
 * primitive calls while a sink diverts their vertices into a node's lists, and DrawNode then
 * uploads those lists to device buffers and draws them. Later draws reuse the node and rewrite
 * only vertex colours when the draw colour has changed. The lists stay in memory after the upload,
 * so buffers can be dropped and built again at any draw. Models can also be written to and read
 * from a text format that ignores the process locale.
 */
#include "Files/Graphics/Model3D.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/Primitive3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kLayoutCode36 = 0x152;  // FVF of the 36-byte layout
constexpr int32_t kWorldSlot = 2;

// Holds one kind of geometry as the lasting vertex list and the device buffer made from it. Drop
// gives up only the buffer, and must be called after any change to the vertices because DrawNode
// uploads only when there is no buffer.
struct RecorderList {
  std::vector<VertexNormalColourUV> vertices;
  DeviceVertexBuffer* buffer = nullptr;
  void Drop() {
    if (buffer) buffer->Release();
    buffer = nullptr;
  }
};

// The recorded form of a model for one texture argument. Its destructor releases the buffers, so
// nodes are held through unique_ptr and never copied; a copy would release the same buffers twice.
struct RecorderNode {
  int32_t key = -1;
  uint32_t recordedColour = 0;  // the marked draw colour its vertices took, 0 when none did
  Texture* texture = nullptr;
  RecorderList lists[3];  // triangles, lines, points
  ~RecorderNode() {
    for (RecorderList& list : lists) list.Drop();
  }
};

struct Model {
  std::vector<ModelCommand> commands;
  std::vector<std::unique_ptr<RecorderNode>> nodes;
};

// The index is the id. Models sit behind pointers, so a Model* from Find stays valid when the
// table grows, and a destroyed model leaves a null slot that keeps the other ids unchanged.
std::vector<std::unique_ptr<Model>> g_models;

Model* Find(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_models.size()) return nullptr;
  return g_models[static_cast<size_t>(id)].get();
}

// Clears the lowest bit, so 0xFFFFFFFF becomes 0xFFFFFFFE. Recolour finds vertices by exact
// equality with this value, so the recorded colour and the current one must both come from here.
uint32_t MarkedDrawColour() { return GR_Draw_DeviceColour() & 0xFFFFFFFEu; }

// The sink of the 3D primitives while a node records: every kind becomes a plain list.
void Record(void* context, int32_t kind, int32_t count, const void* data) {
  auto& node = *static_cast<RecorderNode*>(context);
  const auto* v = static_cast<const VertexNormalColourUV*>(data);
  auto& triangles = node.lists[0].vertices;
  auto& lines = node.lists[1].vertices;
  switch (kind) {
    case 1:
      node.lists[2].vertices.insert(node.lists[2].vertices.end(), v, v + count);
      break;
    case 2:
      // An odd last vertex has no partner and is dropped; kind 4 likewise cuts to a multiple of
      // three, so 7 vertices give 6.
      lines.insert(lines.end(), v, v + count - count % 2);
      break;
    case 3:
      // Each inner vertex of a strip is written twice: 4 vertices become 3 segments, or 6 list
      // vertices. Fewer than 2 give nothing.
      for (int32_t i = 0; i + 1 < count; ++i) lines.insert(lines.end(), {v[i], v[i + 1]});
      break;
    case 4:
      triangles.insert(triangles.end(), v, v + count - count % 3);
      break;
    case 5:
      for (int32_t i = 0; i + 2 < count; ++i) {
        // Every second triangle of a strip runs the other way round, so its corners are written in
        // reverse to keep one facing. Five vertices give (0,1,2), (3,2,1) and (2,3,4).
        if (i % 2 == 0) {
          triangles.insert(triangles.end(), {v[i], v[i + 1], v[i + 2]});
        } else {
          triangles.insert(triangles.end(), {v[i + 2], v[i + 1], v[i]});
        }
      }
      break;
    case 6:
      // A fan shares its first vertex: 5 vertices give (0,1,2), (0,2,3) and (0,3,4).
      for (int32_t i = 1; i + 1 < count; ++i) triangles.insert(triangles.end(), {v[0], v[i], v[i + 1]});
      break;
    default:
      break;
  }
}

// Runs the commands through the normal primitive and shape calls while Record is the sink. The
// sink must be taken away again before returning, or later drawing would still land in this node.
void Replay(const Model& model, RecorderNode& node, int32_t texture) {
  GR_3D_SetPrimitiveSink(Record, &node);
  bool tookDrawColour = false;
  for (const ModelCommand& c : model.commands) {
    const float* a = c.values;
    // Goes through a 64-bit integer because converting a negative float straight to unsigned is
    // undefined; -1 comes out as 0xFFFFFFFF.
    const auto colour = [&](int i) { return static_cast<uint32_t>(static_cast<int64_t>(a[i])); };
    const auto whole = [&](int i) { return static_cast<int32_t>(a[i]); };
    // These are the kinds that carry no colour of their own: the vertex operations without a
    // colour argument and all the shapes. A new kind of that sort must be added here, or its
    // vertices will not follow the draw colour.
    tookDrawColour = tookDrawColour || c.kind == 2 || c.kind == 4 || c.kind == 6 || c.kind == 8 ||
                     (c.kind >= 10 && c.kind < kModelCommandKinds);
    switch (c.kind) {
      case 0:
        GR_3D_PrimitiveBegin(static_cast<int32_t>(std::lround(a[0])), texture);
        break;
      case 1:
        GR_3D_PrimitiveEnd();
        break;
      case 2:
        GR_3D_Vertex(a[0], a[1], a[2]);
        break;
      case 3:
        GR_3D_VertexColour(a[0], a[1], a[2], colour(3), a[4]);
        break;
      case 4:
        GR_3D_VertexTexture(a[0], a[1], a[2], a[3], a[4]);
        break;
      case 5:
        GR_3D_VertexTextureColour(a[0], a[1], a[2], a[3], a[4], colour(5), a[6]);
        break;
      case 6:
        GR_3D_VertexNormal(a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      case 7:
        GR_3D_VertexNormalColour(a[0], a[1], a[2], a[3], a[4], a[5], colour(6), a[7]);
        break;
      case 8:
        GR_3D_VertexNormalTexture(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
      case 9:
        GR_3D_VertexNormalTextureColour(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], colour(8), a[9]);
        break;
      case 10:
        GR_3D_DrawBlock(a[0], a[1], a[2], a[3], a[4], a[5], texture, a[6], a[7]);
        break;
      case 11:
        GR_3D_DrawCylinder(a[0], a[1], a[2], a[3], a[4], a[5], texture, a[6], a[7], whole(8) == 1, whole(9));
        break;
      case 12:
        GR_3D_DrawCone(a[0], a[1], a[2], a[3], a[4], a[5], texture, a[6], a[7], whole(8) == 1, whole(9));
        break;
      case 13:
        GR_3D_DrawEllipsoid(a[0], a[1], a[2], a[3], a[4], a[5], texture, a[6], a[7], whole(8));
        break;
      case 14:
        GR_3D_DrawWall(a[0], a[1], a[2], a[3], a[4], a[5], texture, a[6], a[7]);
        break;
      case 15:
        GR_3D_DrawFloor(a[0], a[1], a[2], a[3], a[4], a[5], texture, a[6], a[7]);
        break;
      default:
        break;
    }
  }
  GR_3D_SetPrimitiveSink(nullptr, nullptr);
  // With 0 the node is never recoloured. Otherwise a vertex with an explicit colour that happened
  // to equal the draw colour would change along with it.
  if (!tookDrawColour) node.recordedColour = 0;
}

// Replaces the old draw colour in place and drops all three buffers, so the next DrawNode uploads
// the new colours. recordedColour must move on as well, as the next change searches for it.
void Recolour(RecorderNode& node, uint32_t colour) {
  for (RecorderList& list : node.lists) {
    for (VertexNormalColourUV& v : list.vertices) {
      if (v.colour == node.recordedColour) v.colour = colour;
    }
    list.Drop();
  }
  node.recordedColour = colour;
}

void DrawNode(RecorderNode& node, float x, float y, float z) {
  // Pending batched drawing goes out first, since the world matrix and texture repeat are about to
  // change under it.
  GraphicsFlush();
  Matrix44 world, moved, translation;
  GR_D3D_GetMatrix(kWorldSlot, world);
  Matrix_Translation(translation, x, y, z);
  Matrix_Multiply(moved, translation, world);
  GR_D3D_SetMatrix(kWorldSlot, moved);
  MarkCullRectDirty();
  const bool repeat = GR_GetTextureRepeat();
  GR_SetTextureRepeat(true);
  // The primitive kinds for triangles, lines and points, in the order of RecorderNode::lists and
  // with the same codes Record receives.
  constexpr int32_t kKinds[3] = {4, 2, 1};
  for (int i = 0; i < 3; ++i) {
    RecorderList& list = node.lists[i];
    if (list.vertices.empty()) continue;
    const int32_t count = static_cast<int32_t>(list.vertices.size());
    if (!list.buffer) {
      // The list no longer grows once recorded, so its spare capacity is given back before it is
      // kept for later uploads.
      list.vertices.shrink_to_fit();
      // A list whose buffer the device refuses stays undrawn (the creation has said so).
      list.buffer = DeviceVertexBuffer::Create(kLayoutCode36, count, 0);
      if (!list.buffer) continue;
      list.buffer->Upload(list.vertices.data(), count * static_cast<int32_t>(sizeof(VertexNormalColourUV)));
    }
    GR_D3D_DrawVertexBuffer(kKinds[i], count, kLayoutCode36, node.texture, list.buffer);
  }
  // Repeat and the world matrix go back to what the caller had, and the cull rectangle is marked
  // again because the matrix has changed a second time.
  GR_SetTextureRepeat(repeat);
  GR_D3D_SetMatrix(kWorldSlot, world);
  MarkCullRectDirty();
}

}  // namespace

// Takes the lowest empty slot before growing the table: with models 0, 1 and 2, destroying 1 makes
// the next create return 1. An id kept after its model was destroyed can therefore reach a newer
// model.
int32_t Model3D_Create() {
  for (size_t i = 0; i < g_models.size(); ++i) {
    if (!g_models[i]) {
      g_models[i] = std::make_unique<Model>();
      return static_cast<int32_t>(i);
    }
  }
  g_models.push_back(std::make_unique<Model>());
  return static_cast<int32_t>(g_models.size() - 1);
}

void Model3D_Destroy(int32_t id) {
  if (Find(id)) g_models[static_cast<size_t>(id)].reset();
}

// Assigning a fresh Model destroys the nodes, whose destructors release their buffers, while the
// id stays in use.
void Model3D_Clear(int32_t id) {
  if (Model* model = Find(id)) *model = Model{};
}

void Model3D_AddCommand(int32_t id, int32_t kind, const float* values, int32_t count) {
  Model* model = Find(id);
  if (!model || kind < 0 || kind >= kModelCommandKinds) return;
  ModelCommand command;
  command.kind = kind;
  // Values past the tenth are ignored and those not given stay 0; a count of 0 or less reads
  // nothing from the array.
  for (int32_t i = 0; i < count && i < kModelCommandValues; ++i) command.values[i] = values[i];
  model->commands.push_back(command);
}

void Model3D_Draw(int32_t id, float x, float y, float z, int32_t texture) {
  Model* model = Find(id);
  if (!model) return;
  RecorderNode* node = nullptr;
  for (const auto& candidate : model->nodes) {
    // The key is the texture argument as passed, so two arguments that resolve to the same texture
    // still get a node each.
    if (candidate->key == texture) {
      node = candidate.get();
      break;
    }
  }
  const uint32_t colour = MarkedDrawColour();
  TextureArgument argument;
  if (node) {
    // The texture is looked up again at every draw: the one the node was made with may be gone
    // (a surface freed by a device reset, a freed texture), and its record is never followed
    // then. A texture argument that no longer resolves is refused as the primitives refuse it.
    if (!TexturePage_ResolvePrimitiveTexture(texture, &argument)) return;
    // Costs a pass over the vertices and a new upload, but only when the colour differs from the
    // last one this node was drawn with.
    if (node->recordedColour != colour && node->recordedColour != 0) Recolour(*node, colour);
  } else {
    model->nodes.push_back(std::make_unique<RecorderNode>());
    node = model->nodes.back().get();
    node->key = texture;
    // Has to be set before Replay, which may reset it to 0; setting it afterwards would undo that.
    node->recordedColour = colour;
    Replay(*model, *node, texture);  // its primitives and shapes refuse a bad texture argument
    argument.record = GR_Texture_Get(TexturePage_ResolveTextureArgument(texture));
  }
  node->texture = argument.record;
  DrawNode(*node, x, y, z);
}

int32_t Model3D_CommandCount(int32_t id) {
  const Model* model = Find(id);
  return model ? static_cast<int32_t>(model->commands.size()) : 0;
}

// The pointer goes into the command vector, so adding a command, clearing, loading or destroying
// the model can leave it dangling.
const ModelCommand* Model3D_Command(int32_t id, int32_t index) {
  const Model* model = Find(id);
  if (!model || index < 0 || static_cast<size_t>(index) >= model->commands.size()) return nullptr;
  return &model->commands[static_cast<size_t>(index)];
}

int32_t Model3D_NodeCount(int32_t id) {
  const Model* model = Find(id);
  return model ? static_cast<int32_t>(model->nodes.size()) : 0;
}

static const RecorderNode* Node(int32_t id, int32_t node) {
  const Model* model = Find(id);
  if (!model || node < 0 || static_cast<size_t>(node) >= model->nodes.size()) return nullptr;
  return model->nodes[static_cast<size_t>(node)].get();
}

// Counts vertices, not triangles: two triangles give 6.
int32_t Model3D_NodeTriangles(int32_t id, int32_t node) {
  const RecorderNode* n = Node(id, node);
  return n ? static_cast<int32_t>(n->lists[0].vertices.size()) : -1;
}

const void* Model3D_NodeTriangleVertices(int32_t id, int32_t node) {
  const RecorderNode* n = Node(id, node);
  return n ? n->lists[0].vertices.data() : nullptr;
}

void Model3D_ReleaseDeviceBuffers() {
  for (const auto& model : g_models) {
    if (!model) continue;
    for (const auto& node : model->nodes) {
      for (RecorderList& list : node->lists) list.Drop();
    }
  }
}

// Ids start again from 0 after this, as the table itself is emptied.
void Model3D_DestroyAll() { g_models.clear(); }

namespace {

// " %10.4f" whatever the process locale.
void AppendValue(std::string& out, float value) {
  // Enough for the largest float in fixed form: a sign, 39 digits, the point and 4 decimals make
  // 45 characters.
  char digits[64];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 4);
  const size_t length = error == std::errc{} ? static_cast<size_t>(end - digits) : 0;
  out += ' ';
  // Pads to ten characters but never cuts: 1.5 becomes four spaces and "1.5000", while a longer
  // number just widens the line. The space written before it keeps neighbouring values apart.
  if (length < 10) out.append(10 - length, ' ');
  out.append(digits, length);
}

// Lines end at CR, LF or NUL; empty lines are skipped; false at the end of the data.
bool ReadLine(const char*& at, const char* end, std::string& line) {
  while (at < end && (*at == '\r' || *at == '\n' || *at == '\0')) ++at;
  // Only separators were left. A last line without a line end is still returned.
  if (at >= end) return false;
  const char* start = at;
  while (at < end && *at != '\r' && *at != '\n' && *at != '\0') ++at;
  line.assign(start, at);
  return true;
}

// The next number of a command line, with an optional leading sign as the C library reads it;
// 0 when the line has no more.
template <typename T>
T Next(const char*& at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  // from_chars takes a minus but no plus, so a plus is stepped over here; "+-5" is left alone and
  // reads as 0.
  if (end - at >= 2 && at[0] == '+' && at[1] != '-' && at[1] != '+') ++at;
  T value{};
  const auto [next, error] = std::from_chars(at, end, value);
  // The position stays where it is on failure, so the rest of the line reads as 0 too: "12 abc 3"
  // gives 12, 0, 0.
  if (error != std::errc{}) return T{};
  at = next;
  return value;
}

}  // namespace

bool Model3D_Save(int32_t id, const char* name) {
  const Model* model = Find(id);
  if (!model || !name) return false;
  std::string text = "100\n" + std::to_string(model->commands.size()) + "\n";
  for (const ModelCommand& c : model->commands) {
    text += std::to_string(c.kind);
    // All ten values are written whatever the kind uses. Four decimals are kept, so 0.00001 comes
    // back as 0.
    for (const float value : c.values) AppendValue(text, value);
    text += '\n';
  }
  return LoadSave_WriteSaveFile(name, text.data(), static_cast<int64_t>(text.size()));
}

ModelLoad Model3D_Load(int32_t id, const char* name) {
  Model* model = Find(id);
  if (!model || !name) return ModelLoad::NotFound;
  *model = Model{};
  int64_t size = 0;
  void* data = nullptr;
  // A file in the save area wins over a bundled one of the same name. The model is already cleared
  // here, so a failed load leaves it empty.
  if (LoadSave_SaveFileExists(name)) {
    data = LoadSave_ReadSaveFile(name, &size);
  } else if (LoadSave_BundleFileExists(name)) {
    data = LoadSave_ReadBundleFile(name, &size);
  } else {
    return ModelLoad::NotFound;
  }
  if (!data) return ModelLoad::NotLoadable;
  const char* at = static_cast<const char*>(data);
  const char* const end = at + size;
  std::string line;
  if (!ReadLine(at, end, line) || line != "100") {
    MEM_FREE(data);
    return ModelLoad::NotLoadable;
  }
  // The count only bounds the reading: the commands come from the lines there are.
  const int64_t count = ReadLine(at, end, line) ? std::atoll(line.c_str()) : 0;
  // A count of 5 over 3 lines loads 3 commands, and a count of 2 loads only the first 2. A missing
  // count reads as 0, which still ends as Loaded.
  for (int64_t i = 0; i < count && ReadLine(at, end, line); ++i) {
    const char* p = line.data();
    const char* const lineEnd = p + line.size();
    ModelCommand command;
    command.kind = Next<int32_t>(p, lineEnd);
    for (float& value : command.values) value = Next<float>(p, lineEnd);
    // A kind this runner does not draw is kept all the same, so that saving writes it back.
    model->commands.push_back(command);
  }
  MEM_FREE(data);
  return ModelLoad::Loaded;
}
