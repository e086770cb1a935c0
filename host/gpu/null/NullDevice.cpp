/*
 * Builds the null graphics system, whose devices carry the name "null".
 */
#include "host/gpu/null/NullDevice.h"

std::unique_ptr<CNullGraphicsSystem> Null_CreateGraphicsSystem() { return std::make_unique<CNullGraphicsSystem>(); }
