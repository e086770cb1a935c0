#pragma once
// Typed values of the game save stream, written and read through a buffer at its position: s32
// (buffer type 6), u32 (5), f32 (8), f64 (9) and text (11: the bytes and a 0 byte); a bool is an
// s32 0 or 1 and reads back true when not 0. Every read reports whether the value was there:
// false once the stream has ended (a text must end with its 0 byte inside the written bytes).
#include <cstdint>
#include <string>

class IBuffer;

void SaveStream_WriteS32(IBuffer* buffer, int32_t value);
// A real as s32 through the buffer's own conversion (truncated; 0 for NaN and the infinities).
void SaveStream_WriteS32Real(IBuffer* buffer, double value);
void SaveStream_WriteU32(IBuffer* buffer, uint32_t value);
void SaveStream_WriteF32(IBuffer* buffer, float value);
void SaveStream_WriteF64(IBuffer* buffer, double value);
void SaveStream_WriteBool(IBuffer* buffer, bool value);
// A null text is written as "".
void SaveStream_WriteText(IBuffer* buffer, const char* text);

bool SaveStream_ReadS32(IBuffer* buffer, int32_t* value);
bool SaveStream_ReadU32(IBuffer* buffer, uint32_t* value);
bool SaveStream_ReadF32(IBuffer* buffer, float* value);
bool SaveStream_ReadF64(IBuffer* buffer, double* value);
bool SaveStream_ReadBool(IBuffer* buffer, bool* value);
bool SaveStream_ReadText(IBuffer* buffer, std::string* text);

// Bytes between the buffer's position and the end of what was written: an upper bound for any
// count of records that follow (each takes at least one byte).
int64_t SaveStream_BytesLeft(const IBuffer* buffer);
