#pragma once
// One load of untrusted bytes as skeleton sprite data, shared by the skeleton fuzz target and the
// replay of its kept inputs. The first byte picks what the rest is (its value modulo 3):
//   0  a skeleton document, read against the sample atlas (Support/SkeletonSamples.h);
//   1  an atlas text, read, then the sample document read against it;
//   2  a game data container whose "SPRT" chunk holds sprite records (kind 2 among them).
// Texts are read from exact-size copies. A skeleton that reads is posed through every animation
// (at most eight) and skin, drawn into the vertex batch of the null device, and asked for its
// bounding box and for collisions.
#include <cstddef>
#include <cstdint>

enum SkeletonInputKind : uint8_t { SKELETON_INPUT_DOCUMENT, SKELETON_INPUT_ATLAS, SKELETON_INPUT_RECORDS };

// True when a skeleton was read.
bool SkeletonLoadRun_Once(const uint8_t* bytes, size_t size);
