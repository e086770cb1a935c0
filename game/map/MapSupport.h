#pragma once
// Small helpers shared by the board's compiled events and scripts: reading another instance's
// position, asking whether a menu freezes play, and the colours the tiles mix.
#include <cstdint>

#include "game/GameCode.h"

namespace map {

// Script colours (0x00BBGGRR).
constexpr double kWhite = 16777215.0;
// The pale lavender that the elevation tint swings to and back every ten units.
constexpr double kElevationLavender = 16768224.0;

// The map position of an instance (undefined, read as 0, when the id names none).
double XOf(double instance);
double YOf(double instance);

// True while an instance of the menu parent (or of one of its children) exists: play is frozen.

// True when the value names something: a number other than noone.
bool Names(const gm::Value& value);

}  // namespace map
