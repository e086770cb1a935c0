#pragma once
// What a running room and an old tilemap layer keep of each tile.
#include <cstdint>

// A tile of a running room: a rectangle of a background image placed at a position and depth.
struct RoomTile {
  float x = 0.0f;
  float y = 0.0f;
  int32_t background = -1;
  int32_t sourceLeft = 0;
  int32_t sourceTop = 0;
  int32_t width = 0;
  int32_t height = 0;
  float depth = 0.0f;
  int32_t id = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  int32_t blend = 0xFFFFFF;  // 0x00BBGGRR
  float alpha = 1.0f;        // 0..1
  bool visible = true;
};
