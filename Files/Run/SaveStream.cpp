/*
 * Passes each value of the save stream through a temporary ScriptValue, the form in which the
 * buffer takes and returns data. Numbers travel as doubles, which hold every 32-bit integer and
 * float exactly, and the buffer type chosen by the caller fixes the stored width. Fixed-width
 * reads share one helper that checks the remaining bytes first; text has its own path because its
 * length is known only after reading.
 */
#include "Files/Run/SaveStream.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptValue.h"

namespace {

ScriptValue Real(double real) {
  ScriptValue value;
  value.kind = VALUE_REAL;
  value.flags = 0;
  value.real = real;
  return value;
}

// One fixed-width value; false when the stream has none left.
bool ReadReal(IBuffer* buffer, int dataType, double* out) {
  // Tested before the read, so a value cut off by the end of the written bytes leaves the position
  // where it was.
  if (buffer->GetPosition() + Buffer_SizeOfType(dataType) > buffer->GetUsedSize()) return false;
  ScriptValue value = Real(0.0);
  const bool ok = buffer->Read(dataType, &value) == 0 && value.Kind() == VALUE_REAL;
  *out = ok ? value.real : 0.0;
  ScriptValue_FreeToUndefined(&value);
  return ok;
}

}  // namespace

void SaveStream_WriteS32(IBuffer* buffer, int32_t value) {
  const ScriptValue v = Real(value);
  buffer->Write(BUFFER_S32, &v);
}

void SaveStream_WriteS32Real(IBuffer* buffer, double value) {
  const ScriptValue v = Real(value);
  buffer->Write(BUFFER_S32, &v);
}

void SaveStream_WriteU32(IBuffer* buffer, uint32_t value) {
  const ScriptValue v = Real(value);
  buffer->Write(BUFFER_U32, &v);
}

void SaveStream_WriteF32(IBuffer* buffer, float value) {
  const ScriptValue v = Real(value);
  buffer->Write(BUFFER_F32, &v);
}

void SaveStream_WriteF64(IBuffer* buffer, double value) {
  const ScriptValue v = Real(value);
  buffer->Write(BUFFER_F64, &v);
}

void SaveStream_WriteBool(IBuffer* buffer, bool value) { SaveStream_WriteS32(buffer, value ? 1 : 0); }

void SaveStream_WriteText(IBuffer* buffer, const char* text) {
  ScriptValue v;
  v.kind = VALUE_UNDEFINED;
  v.flags = 0;
  v.i64 = 0;
  // The value now holds a string, so it must be freed after the write; the numeric values above
  // need no such step.
  ScriptValue_SetString(&v, text != nullptr ? text : "");
  buffer->Write(BUFFER_STRING, &v);
  ScriptValue_FreeToUndefined(&v);
}

bool SaveStream_ReadS32(IBuffer* buffer, int32_t* value) {
  // Stays 0 when ReadReal stops at the end of the stream, so the caller gets 0 along with false.
  double real = 0.0;
  const bool ok = ReadReal(buffer, BUFFER_S32, &real);
  *value = static_cast<int32_t>(real);
  return ok;
}

bool SaveStream_ReadU32(IBuffer* buffer, uint32_t* value) {
  double real = 0.0;
  const bool ok = ReadReal(buffer, BUFFER_U32, &real);
  *value = static_cast<uint32_t>(real);
  return ok;
}

bool SaveStream_ReadF32(IBuffer* buffer, float* value) {
  double real = 0.0;
  const bool ok = ReadReal(buffer, BUFFER_F32, &real);
  *value = static_cast<float>(real);
  return ok;
}

// At the end of the stream *value is left untouched, because ReadReal returns before writing to
// it.
bool SaveStream_ReadF64(IBuffer* buffer, double* value) { return ReadReal(buffer, BUFFER_F64, value); }

bool SaveStream_ReadBool(IBuffer* buffer, bool* value) {
  int32_t number = 0;
  const bool ok = SaveStream_ReadS32(buffer, &number);
  *value = number != 0;
  return ok;
}

bool SaveStream_ReadText(IBuffer* buffer, std::string* text) {
  text->clear();
  const int start = buffer->GetPosition();
  const int used = buffer->GetUsedSize();
  if (start < 0 || start >= used) return false;
  ScriptValue v;
  v.kind = VALUE_UNDEFINED;
  v.flags = 0;
  v.i64 = 0;
  const bool read = buffer->Read(BUFFER_STRING, &v) == 0;
  // Copies the characters before the value that owns them is freed. Without a string the text
  // stays empty.
  if (const char* chars = ScriptValue_GetStringText(&v)) text->assign(chars);
  ScriptValue_FreeToUndefined(&v);
  // Without its 0 byte before the end of the written bytes the text was cut off.
  return read && buffer->GetPosition() <= used;
}

int64_t SaveStream_BytesLeft(const IBuffer* buffer) {
  // Subtracts in 64 bits; a position past the written end gives a negative number, which is
  // returned as 0.
  const int64_t left = static_cast<int64_t>(buffer->GetUsedSize()) - buffer->GetPosition();
  return left > 0 ? left : 0;
}
