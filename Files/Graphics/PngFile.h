#pragma once
// Writing pictures as PNG files: the picture is encoded whole in memory and handed to the file
// layer's whole-file replace, so that a file of that name keeps its old contents until the new
// one is complete, and a failed write leaves it as it was. Any thread; no shared state.
#include <cstdint>

// Writes width x height pixels given as bytes R, G, B, A (rows top first, width x 4 bytes each)
// as an 8-bit RGBA PNG file at path, exactly as named (the folder must exist). False when the
// size is not at least 1 x 1, the picture cannot be encoded or the file cannot be written.
bool PngFile_Write(const char* path, const uint8_t* rgba, int32_t width, int32_t height);
