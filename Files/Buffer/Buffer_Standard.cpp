/*
 * Holds the out-of-line destructor; IBuffer's own destructor frees the block.
 */
#include "Files/Buffer/Buffer_Standard.h"

Buffer_Standard::~Buffer_Standard() = default;
