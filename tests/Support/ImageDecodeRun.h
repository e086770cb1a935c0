#pragma once
// One run of untrusted bytes through every image decoder (PNG with and without reduction and its
// size read, JPEG, GIF, DDS blocks, BMP into a 32-bit bitmap): the fuzz target's body and the
// replay of its kept inputs. Each decoder must give an image or nothing, never crash or leak.
#include <cstddef>
#include <cstdint>

void ImageDecodeRun_Once(const uint8_t* data, size_t size);
