// The vertex-buffer and vertex-format built-ins, in their fixed order.
#include "Files/Function/Function_Vertex.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Runner/Error.h"

// ---- Vertex formats -------------------------------------------------------------------------

namespace {

// An empty format pointer means that no construction is open; nextBit is then 0 as well.
struct Construction {
  std::unique_ptr<VertexFormat> format;
  uint32_t nextBit = 0;  // 1 after begin, shifted per element; 0 once 32 are added
};
// One construction for the whole program: begin fills it, the add built-ins extend it, and end
// hands the format to the register and clears it.
Construction g_building;

// Releases the old content while its kind is still known, then stores the number.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// The checks every add built-in makes, then the element; `name` is the built-in's own.
void AddElement(const char* name, uint32_t type, uint32_t usage) {
  char message[128];
  // Tested before nextBit, which is also 0 when nothing was started and would then give the wrong
  // message.
  if (!g_building.format) {
    std::snprintf(message, sizeof message, "%s(): haven't started a new format.", name);
  } else if (g_building.nextBit == 0) {
    std::snprintf(message, sizeof message, "%s(): Too many elements", name);
  } else {
    g_building.format->AddElement(type, usage, g_building.nextBit);
    // Elements get the bits 1, 2, 4 and so on. After the 32nd, bit 0x80000000 is shifted out and
    // nextBit becomes 0, which the next call reports as too many.
    g_building.nextBit <<= 1;
    return;
  }
  Error_Report(message, false);
}

// An add built-in of a fixed element: no argument allowed.
template <uint32_t kType, uint32_t kUsage>
void AddFixed(ScriptValue& result, int argc, const char* name) {
  // Stored first so that every exit answers -1; the add built-ins give the same -1 on success,
  // since the id comes from vertex_format_end.
  SetReal(result, -1);
  if (argc != 0) {
    char message[128];
    std::snprintf(message, sizeof message, "%s(): Illegal argument count", name);
    Error_Report(message, false);
    return;
  }
  AddElement(name, kType, kUsage);
}

}  // namespace

// Replacing the construction frees a half-built format and resets nextBit, so a new begin is
// accepted.
void VertexFormat_AbandonConstruction() { g_building = Construction{}; }

void F_VertexFormatBegin(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (argc != 0) return Error_Report("vertex_format_begin(): Illegal argument count", false);
  // The open format is left as it was, so a refused second begin loses no elements.
  if (g_building.format)
    return Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.", false);
  g_building.format = std::make_unique<VertexFormat>();
  g_building.nextBit = 1;
}

// The fixed add built-ins differ in their element type and usage and in the name used for
// messages.
void F_VertexFormatAddPosition(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Float2, VU_Position>(result, argc, "vertex_format_add_position");
}
void F_VertexFormatAddPosition3D(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Float3, VU_Position>(result, argc, "vertex_format_add_position_3d");
}
void F_VertexFormatAddColour(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Colour, VU_Colour>(result, argc, "vertex_format_add_colour");
}
void F_VertexFormatAddNormal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Float3, VU_Normal>(result, argc, "vertex_format_add_normal");
}
// Two rows of kFormatRows lead here, so the messages carry this one spelling for both.
void F_VertexFormatAddTexCoord(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Float2, VU_TexCoord>(result, argc, "vertex_format_add_textcoord");
}

void F_VertexFormatAddCustom(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  constexpr const char* kName = "vertex_format_add_custom";
  // Lets AddElement print the message for a construction not started or full. The zeros never
  // reach a format, since AddElement refuses in both cases.
  if (!g_building.format || g_building.nextBit == 0) return AddElement(kName, 0, 0);
  const int32_t type = argc >= 2 ? Arg_GetInt32(args, 0) : 0;
  if (type < static_cast<int32_t>(VET_Float1) || type > static_cast<int32_t>(VET_Last))
    return Error_Report("vertex_format_add_custom(): illegal types", false);
  // Read after the type has passed, so a bad type is reported before a bad usage.
  const int32_t usage = Arg_GetInt32(args, 1);
  if (usage < static_cast<int32_t>(VU_Position) || usage > static_cast<int32_t>(VU_Last))
    return Error_Report("vertex_format_add_custom(): illegal usage", false);
  AddElement(kName, static_cast<uint32_t>(type), static_cast<uint32_t>(usage));
}

// The sequence of calls is begin, any number of adds, end. Ending gives the id that vertex_begin
// takes later.
void F_VertexFormatEnd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (argc != 0) return Error_Report("vertex_format_end(): Illegal argument count", false);
  if (!g_building.format)
    return Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.", false);
  const int32_t id = VertexFormat_Register(std::move(g_building.format));
  // The pointer has been moved out already; this also puts nextBit back to 0.
  g_building = Construction{};
  SetReal(result, id);
}

void F_VertexFormatDelete(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  // Demands a real number, with no conversion from other kinds. The count is tested first, so a
  // missing argument is reported as undefined instead of being read.
  if (argc != 1 || args[0].Kind() != VALUE_REAL) {
    VM_RuntimeError("vertex_format_delete() argument 1 incorrect type (%d) expecting a Number",
                    argc >= 1 ? static_cast<int>(args[0].Kind()) : static_cast<int>(VALUE_UNDEFINED));
    return;
  }
  VertexFormat_Delete(Arg_GetUInt32(args, 0));
}

// ---- Vertex buffers -------------------------------------------------------------------------

namespace {

// Passes true where the format built-ins above pass false. The callers still return right after
// it, so their code does not depend on the report ending the script.
void Fatal(const char* text) { Error_Report(text, true); }

// Room for one element of `size` bytes at length (unchecked) or for the vertex (checked).
bool Grow(VertexBuffer& buffer, uint32_t bytes, const char* name) {
  // Growing can move the storage, so callers take data.data() after this call and never before it.
  // On refusal the buffer's length and counters are left alone.
  if (buffer.Reserve(bytes)) return true;
  char message[160];
  std::snprintf(message, sizeof message, "%s: vertex buffer cannot grow past %u bytes", name, kVertexBufferMaxBytes);
  Fatal(message);
  return false;
}

// What one writer call puts down: the element it looks for and its bytes.
struct Element {
  uint32_t usage;  // 0: any usage (the float and ubyte4 writers)
  uint32_t type;
  // Sixteen bytes fit the largest element written here, four 4-byte floats.
  uint8_t bytes[16];
};

// The slot is counted in 4-byte steps: at 3 fills bytes 12 to 15. T must be 4 bytes wide, as the
// copy always takes four.
template <typename T>
void Put(Element& e, int at, T value) {
  std::memcpy(e.bytes + at * 4, &value, 4);
}

// Values start at argument 1, after the buffer index in argument 0. Count may be at most 4, or Put
// would run past bytes.
Element Floats(uint32_t usage, uint32_t type, const ScriptValue* args, int count) {
  Element e{usage, type, {}};
  for (int i = 0; i < count; ++i) Put(e, i, Arg_GetFloat(args, 1 + i));
  return e;
}

// Combines the colour and the separate alpha into one packed 32-bit value, so two script arguments
// fill a single element.
Element ColourOf(const ScriptValue* args) {
  Element e{VU_Colour, VET_Colour, {}};
  Put(e, 0, GR_ColourToARGB(Arg_GetUInt32(args, 1), Arg_GetFloat(args, 2)));
  return e;
}

// Takes a value that is already packed and stores it without the conversion ColourOf makes.
Element ArgbOf(const ScriptValue* args) {
  Element e{VU_Colour, VET_Colour, {}};
  Put(e, 0, Arg_GetUInt32(args, 1));
  return e;
}

Element UByte4Of(const ScriptValue* args) {
  Element e{0, VET_UByte4, {}};
  // Keeps the low eight bits, so 256 becomes 0 and 257 becomes 1. Bytes are stored one by one,
  // which makes their order in memory the argument order on every machine.
  for (int i = 0; i < 4; ++i) e.bytes[i] = static_cast<uint8_t>(Arg_GetUInt32(args, 1 + i) & 0xFF);
  return e;
}

// Puts the element at the offset the format gives it, so the elements of a vertex may arrive in
// any order. writtenBits records which are present, and the vertex counts once they all are.
void WriteChecked(const ScriptValue* args, const Element& e) {
  VertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!buffer || buffer->frozen) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
  const VertexFormat* format = buffer->Building();
  if (!format) return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  const VertexElement* target = nullptr;
  // Separates a type the format does not have from one whose places are already filled, which need
  // different messages.
  bool matched = false;
  for (const VertexElement& element : format->elements) {
    // A usage of 0 in e accepts an element of any usage as long as the type fits.
    if (element.type != e.type || (e.usage != 0 && element.usage != e.usage)) continue;
    matched = true;
    // With two elements of the same type and usage, the first call fills the first and the second
    // call fills the next; a third before the vertex is complete ends in the message for an
    // element already written.
    if (buffer->writtenBits & element.bit) continue;
    target = &element;
    break;
  }
  if (!matched) return Fatal("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  if (!target) return Fatal("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  // Room for the whole vertex is made at its first element. The later ones need no test, since
  // length does not move until the vertex is complete.
  if (buffer->writtenBits == 0 && !Grow(*buffer, format->stride, "VERTEX BUILDER")) return;
  // length is the start of the current vertex, and offset the place inside it.
  std::memcpy(buffer->data.data() + buffer->length + target->offset, e.bytes, VertexFormat_TypeSize(e.type));
  buffer->writtenBits |= target->bit;
  // With a mask of 7, the bits 1, 2 and 4 must all have been set, in whatever order. Clearing them
  // starts the next vertex.
  if (buffer->writtenBits == format->mask) {
    buffer->writtenBits = 0;
    buffer->vertexCount += 1;
    buffer->length += format->stride;
  }
}

// Appends in call order; the look-up stays, so a bad index or a buffer not building does
// nothing rather than write anywhere.
void WriteUnchecked(const ScriptValue* args, const Element& e) {
  // Unlike the checked path, this gives no message for a bad index, a frozen buffer or one that is
  // not building.
  VertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
  const VertexFormat* format = buffer && !buffer->frozen ? buffer->Building() : nullptr;
  if (!format) return;
  const uint32_t size = VertexFormat_TypeSize(e.type);
  // Takes the larger of the two because the element is not compared with the format and may be
  // bigger than a whole vertex of it.
  if (!Grow(*buffer, std::max(format->stride, size), "VERTEX BUILDER")) return;
  std::memcpy(buffer->data.data() + buffer->length, e.bytes, size);
  // length moves with every element here, not once per vertex as in WriteChecked, so the script
  // must write the elements in the order of the format.
  buffer->length += size;
  // Completion is judged by the number of calls: with an elementCount of 3, every third call adds
  // a vertex, whatever types were written.
  if (++buffer->elementInVertex >= buffer->elementCount) {
    buffer->elementInVertex = 0;
    buffer->vertexCount += 1;
  }
}

// kArgc includes the buffer index. kMake runs before WriteChecked, so wrongly typed values are
// reported before a bad buffer is.
template <int kArgc, Element (*kMake)(const ScriptValue*)>
void Writer(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (argc != kArgc) return Fatal("VERTEX BUILDER: Illegal argument count");
  WriteChecked(args, kMake(args));
}

// Extra arguments are ignored and missing ones end the call silently, where Writer insists on the
// exact count.
template <int kArgc, Element (*kMake)(const ScriptValue*)>
void WriterUnchecked(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  // Too few values would read past the arguments: the one check kept.
  if (argc >= kArgc) WriteUnchecked(args, kMake(args));
}

// The number of floats plus one for the buffer is the kArgc of the matching row: 2 floats here, 3
// in the table.
Element PositionOf(const ScriptValue* a) { return Floats(VU_Position, VET_Float2, a, 2); }
Element Position3DOf(const ScriptValue* a) { return Floats(VU_Position, VET_Float3, a, 3); }
Element TexCoordOf(const ScriptValue* a) { return Floats(VU_TexCoord, VET_Float2, a, 2); }
Element NormalOf(const ScriptValue* a) { return Floats(VU_Normal, VET_Float3, a, 3); }
// The generic float makers pass usage 0, so they fill the next free element of their type.
Element Float1Of(const ScriptValue* a) { return Floats(0, VET_Float1, a, 1); }
Element Float2Of(const ScriptValue* a) { return Floats(0, VET_Float2, a, 2); }
Element Float3Of(const ScriptValue* a) { return Floats(0, VET_Float3, a, 3); }
Element Float4Of(const ScriptValue* a) { return Floats(0, VET_Float4, a, 4); }

// The texture argument: -1 for none, a texture id, or a page handle a built-in handed out.
// Anything else is refused: a number is never followed as an address.
bool TextureOf(const ScriptValue* args, int position, Texture** texture) {
  TextureArgument argument;
  // The record is handed out even when this fails, so callers must look at the result before using
  // the texture.
  const bool resolved = TexturePage_ResolvePrimitiveTexture(Arg_GetNumberOrPointer(args, position), &argument);
  *texture = argument.record;
  return resolved;
}

void F_VertexSubmit(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
  VertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) return Fatal("vertex_submit: Illegal vertex buffer specified.");
  // A buffer gets its format from vertex_end or from the from-buffer built-ins; until then there
  // is no layout to draw with.
  if (!buffer->Format()) return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
  const int32_t kind = Arg_GetInt32(args, 1);
  // Kind 6 is accepted only while the buffer is not frozen, so the range is 1 to 6 before freezing
  // and 1 to 5 after.
  if (kind < 1 || kind > (buffer->frozen ? 5 : 6)) return Fatal("vertex_submit: Primitive type error.");
  Texture* texture = nullptr;
  if (TextureOf(args, 2, &texture)) VertexBuffer_Submit(*buffer, kind, texture);
}

// Keeps the tests for a missing buffer and an unresolved texture, but passes the primitive kind on
// without a range test and does not look at the format.
void F_VertexSubmitUnchecked(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  VertexBuffer* buffer = argc >= 3 ? VertexBuffer_Get(Arg_GetInt32(args, 0)) : nullptr;
  Texture* texture = nullptr;
  if (buffer && TextureOf(args, 2, &texture)) VertexBuffer_Submit(*buffer, Arg_GetInt32(args, 1), texture);
}

void F_VertexFreeze(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (argc != 1) return Fatal("vertex_freeze: Illegal argument count");
  VertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!buffer || buffer->frozen) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
  // buildingFormat is set by vertex_begin and cleared by vertex_end, so a nonzero value means the
  // buffer is still being built.
  if (buffer->buildingFormat) return Fatal("vertex_freeze: must end the vertex builder first");
  VertexBuffer_Freeze(*buffer);
}

void F_VertexFreezeUnchecked(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  VertexBuffer* buffer = argc >= 1 ? VertexBuffer_Get(Arg_GetInt32(args, 0)) : nullptr;
  // A second freeze does nothing here, where the checked body reports it.
  if (buffer && !buffer->frozen) VertexBuffer_Freeze(*buffer);
}

// Keeps the two bodies of one built-in under its script name, so that they can be swapped by name.
struct CheckedPair {
  const char* name;
  BuiltinFunctionBody checked;
  BuiltinFunctionBody unchecked;
};
// Must stay above kVertexRows, whose initialiser searches this table. The two bodies in a row take
// the same kArgc and the same maker, so switching between them does not change how values are
// converted.
const CheckedPair kCheckedPairs[] = {
    {"vertex_position", Writer<3, PositionOf>, WriterUnchecked<3, PositionOf>},
    {"vertex_position_3d", Writer<4, Position3DOf>, WriterUnchecked<4, Position3DOf>},
    {"vertex_colour", Writer<3, ColourOf>, WriterUnchecked<3, ColourOf>},
    {"vertex_argb", Writer<2, ArgbOf>, WriterUnchecked<2, ArgbOf>},
    {"vertex_texcoord", Writer<3, TexCoordOf>, WriterUnchecked<3, TexCoordOf>},
    {"vertex_normal", Writer<4, NormalOf>, WriterUnchecked<4, NormalOf>},
    {"vertex_float1", Writer<2, Float1Of>, WriterUnchecked<2, Float1Of>},
    {"vertex_float2", Writer<3, Float2Of>, WriterUnchecked<3, Float2Of>},
    {"vertex_float3", Writer<4, Float3Of>, WriterUnchecked<4, Float3Of>},
    {"vertex_float4", Writer<5, Float4Of>, WriterUnchecked<5, Float4Of>},
    {"vertex_ubyte4", Writer<5, UByte4Of>, WriterUnchecked<5, UByte4Of>},
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitUnchecked},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeUnchecked},
};
static_assert(std::size(kCheckedPairs) == 13, "thirteen vertex built-ins have unchecked bodies");

// A name that is not in the table gives null without any build error, so the strings in
// kVertexRows must match exactly.
BuiltinFunctionBody CheckedBody(const char* name) {
  for (const CheckedPair& pair : kCheckedPairs) {
    if (std::strcmp(pair.name, name) == 0) return pair.checked;
  }
  return nullptr;
}

void F_VertexCreateBuffer(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (argc != 0) return Fatal("vertex_create_buffer: Illegal argument count");
  // The index goes to the script as it is, so a failed creation has no message of its own here,
  // unlike in the ext built-in.
  SetReal(result, VertexBuffer_Create(32768));
}

void F_VertexCreateBufferExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  // Sizes under 256 are raised: 100 becomes 256, 1000 stays. A missing argument also means 256.
  const uint32_t size = argc >= 1 ? std::max<uint32_t>(Arg_GetUInt32(args, 0), 256) : 256;
  const int32_t index = VertexBuffer_Create(size);
  if (index < 0) return Fatal("vertex_create_buffer_ext: could not create vertex buffer");
  SetReal(result, index);
}

void F_VertexDeleteBuffer(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (argc != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
  if (!VertexBuffer_Delete(Arg_GetInt32(args, 0))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

void F_VertexBegin(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (argc != 2) return Fatal("vertex_begin: Illegal argument count");
  VertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!buffer || buffer->frozen) return Fatal("vertex_begin: Illegal vertex buffer specified.");
  const uint32_t id = Arg_GetUInt32(args, 1);
  // Buffer and format are both looked up before anything is changed, so a refused begin leaves the
  // earlier content usable.
  const VertexFormat* format = VertexFormat_Get(id);
  if (!format) return Fatal("vertex_begin: Illegal vertex format specified.");
  // Beginning again drops the old vertices by resetting the counters; the storage itself is not
  // released here.
  buffer->length = 0;
  buffer->vertexCount = 0;
  buffer->writtenBits = 0;
  buffer->elementInVertex = 0;
  buffer->buildingFormat = id;
  // Id and serial are kept as a pair and are copied as a pair by vertex_end; setting one without
  // the other would break that link.
  buffer->buildingSerial = format->serial;
  // Copied for WriteUnchecked, which counts elements against it.
  buffer->elementCount = static_cast<uint32_t>(format->elementCount);
}

void F_VertexEnd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (argc != 1) return Fatal("vertex_end: Illegal argument count");
  VertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!buffer || buffer->frozen) return Fatal("vertex_end: Illegal vertex buffer specified.");
  // writtenBits is nonzero when a checked writer has left a vertex half done. The building state
  // stays in place, so the script can still complete it.
  if (buffer->writtenBits != 0) return Fatal("vertex_end: Must finish writing vertex before end.");
  // Hands the format over from the building pair to the finished pair. Clearing the building pair
  // is what allows vertex_freeze afterwards.
  buffer->format = buffer->buildingFormat;
  buffer->formatSerial = buffer->buildingSerial;
  buffer->buildingFormat = 0;
  buffer->buildingSerial = 0;
}

// Counts completed vertices; elements of an unfinished one do not show.
void F_VertexGetNumber(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (argc != 1) return Fatal("vertex_get_number: Illegal argument count");
  const VertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
  SetReal(result, buffer->vertexCount);
}

void F_VertexGetBufferSize(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  const VertexBuffer* buffer = argc >= 1 ? VertexBuffer_Get(Arg_GetInt32(args, 0)) : nullptr;
  if (!buffer) return VM_RuntimeError("%s", "Vertex Buffer index is out of range");
  // This is the allocated size, not the bytes written, so it may be larger than the vertices need.
  SetReal(result, buffer->capacity);
}

// The binary buffer and format of the two from-buffer built-ins, or null after the message.
IBuffer* Source(const ScriptValue* args, const char* name, const VertexFormat** format) {
  // Both look-ups are made first, and a missing buffer is reported ahead of a missing format. The
  // caller must test the returned pointer, as format may be set even when null comes back.
  char message[128];
  IBuffer* source = Buffer_Get(Arg_GetInt32(args, 0));
  *format = VertexFormat_Get(Arg_GetUInt32(args, 1));
  if (!source) {
    std::snprintf(message, sizeof message, "%s: specified buffer doesn't exists", name);
  } else if (!*format) {
    std::snprintf(message, sizeof message, "%s: specified vertex format doesn't exist", name);
  } else {
    return source;
  }
  Fatal(message);
  return nullptr;
}

void F_VertexCreateBufferFromBuffer(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (argc != 2) return Fatal("vertex_create_buffer_from_buffer: Illegal argument count");
  const VertexFormat* format = nullptr;
  IBuffer* source = Source(args, "vertex_create_buffer_from_buffer", &format);
  if (!source) return;
  // Keeps the used size within the block, so the copy below never reads past the source.
  const int used = std::clamp(source->GetUsedSize(), 0, source->GetSize());
  // At least 256 is requested even for an empty source, while length below still records the true
  // number of bytes.
  const int32_t index = VertexBuffer_Create(std::max(used, 256));
  if (index < 0) return Fatal("vertex_create_buffer_from_buffer: could not create vertex buffer");
  VertexBuffer* buffer = VertexBuffer_Get(index);
  if (used > 0) std::memcpy(buffer->data.data(), source->GetData(), size_t(used));
  buffer->length = static_cast<uint32_t>(used);
  // Sets the finished format directly, so the buffer can be submitted without vertex_begin and
  // vertex_end.
  buffer->format = static_cast<uint32_t>(format->id);
  buffer->formatSerial = format->serial;
  // Counts whole vertices: 100 bytes at a stride of 24 give 4, and the 4 left over stay in length
  // only. A stride of 0 gives 0 instead of dividing by it.
  buffer->vertexCount = format->stride ? static_cast<int32_t>(uint32_t(used) / format->stride) : 0;
  SetReal(result, index);
}

void F_VertexCreateBufferFromBufferExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  // Shared by two exits, a count out of range and a failed creation, which a script therefore
  // cannot tell apart.
  constexpr const char* kCannot = "vertex_create_buffer_from_buffer_ext: could not create vertex buffer";
  if (argc != 4) return Fatal("vertex_create_buffer_from_buffer_ext: Illegal argument count");
  const VertexFormat* format = nullptr;
  IBuffer* source = Source(args, "vertex_create_buffer_from_buffer_ext", &format);
  if (!source) return;
  // Argument 3 is a number of vertices, so its size in bytes depends on the format: 10 vertices at
  // a stride of 24 take 240 bytes.
  const int64_t count = Arg_GetInt64(args, 3);
  const int64_t bytes = count * int64_t(format->stride);
  // A negative count or one whose bytes pass 31 bits would wrap round the copy's sizes.
  if (count < 0 || count > INT32_MAX || bytes > INT32_MAX) return Fatal(kCannot);
  const int32_t index = VertexBuffer_Create(static_cast<uint32_t>(bytes));
  if (index < 0) return Fatal(kCannot);
  VertexBuffer* buffer = VertexBuffer_Get(index);
  // Argument 2 is the starting point in the source. The last flag marks a wrapping source buffer.
  // A count of 0 skips the copy and leaves a valid empty buffer.
  if (bytes > 0)
    Buffer_CopyToMemory(buffer->data.data(), static_cast<int>(bytes), source->GetData(), source->GetSize(),
                        Arg_GetInt32(args, 2), static_cast<int>(bytes), 0, false, source->GetType() == BUFFER_WRAP);
  buffer->length = static_cast<uint32_t>(bytes);
  buffer->format = static_cast<uint32_t>(format->id);
  buffer->formatSerial = format->serial;
  // Taken from the argument, not worked out from the used size as in the built-in without ext.
  buffer->vertexCount = static_cast<int32_t>(count);
  SetReal(result, index);
}

}  // namespace

// Swaps the bodies by name in the built-in table, which affects all thirteen together. The two
// sets follow a half-written vertex in different fields, writtenBits and elementInVertex, so
// progress made under one is not seen by the other.
void VertexBuffer_SetChecked(bool checked) {
  for (const CheckedPair& pair : kCheckedPairs)
    Code_Function_Replace(pair.name, checked ? pair.checked : pair.unchecked);
}

// ---- The registrar's rows -------------------------------------------------------------------

namespace {

// Registers the checked bodies, so checking is on until VertexBuffer_SetChecked(false). It is
// const rather than constexpr because CheckedBody is an ordinary function. The counts must equal
// the kArgc of the writers, or their own count test would refuse every call.
const BuiltinRow kVertexRows[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_position", CheckedBody("vertex_position"), 3},
    {"vertex_position_3d", CheckedBody("vertex_position_3d"), 4},
    {"vertex_colour", CheckedBody("vertex_colour"), 3},
    {"vertex_argb", CheckedBody("vertex_argb"), 2},
    {"vertex_texcoord", CheckedBody("vertex_texcoord"), 3},
    {"vertex_normal", CheckedBody("vertex_normal"), 4},
    {"vertex_float1", CheckedBody("vertex_float1"), 2},
    {"vertex_float2", CheckedBody("vertex_float2"), 3},
    {"vertex_float3", CheckedBody("vertex_float3"), 4},
    {"vertex_float4", CheckedBody("vertex_float4"), 5},
    {"vertex_ubyte4", CheckedBody("vertex_ubyte4"), 5},
    {"vertex_submit", CheckedBody("vertex_submit"), 3},
    {"vertex_freeze", CheckedBody("vertex_freeze"), 1},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
};
static_assert(std::size(kVertexRows) == 22, "the vertex registrar has 22 rows");

// The fixed add built-ins are registered with 0 arguments, in line with the test in AddFixed.
constexpr BuiltinRow kFormatRows[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTexCoord, 0},
    {"vertex_format_add_texcoord", F_VertexFormatAddTexCoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
};
static_assert(std::size(kFormatRows) == 10, "the vertex-format registrar has 10 rows");

}  // namespace

void InitVertexFunctions() { Function_AddRows(kVertexRows); }
void InitVertexFormatFunctions() { Function_AddRows(kFormatRows); }
