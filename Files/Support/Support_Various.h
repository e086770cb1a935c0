#pragma once
// Small support routines of the platform services: the CSV reader behind "load_csv", the '#'
// line-break rule of message texts, and the byte-order question of the buffer conversions.
// Main thread only.
#include <cstdint>

// Reads the file name (the save area's copy when there is one, else the program folder's) into
// a new grid of columns x lines: one string cell per field, exactly as read. Lines end at CR, LF
// or CR LF, and a last line without a line end counts; the first line's field count is the
// width (fields beyond it are dropped). A comma outside quotes ends a field; a double quote at a
// field's start opens quoting, and inside it a double quote before a comma or the line's end
// closes it, while any other double quote is the first of a pair: dropped, the character after it
// kept. Returns the grid's handle, or -1 when the file is in neither place.
int32_t CSV_Load(const char* name);

// In place over a UTF-8 text: every '#' becomes a CR, except that a backslash directly before a
// '#' becomes the '#' itself (the pair gives one literal '#'). Returns the characters (not bytes)
// of the result; 0 for null.
int String_HashToNewline(char* text);
