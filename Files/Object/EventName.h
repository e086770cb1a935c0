#pragma once
// Event and key names: the one-line description of an event (type, subtype) that error reports
// name, and the names of key codes, mouse, other and asynchronous subtypes it is made from. A
// composed text lives in a static buffer until the next call that composes one of its kind.
// Main thread only.
#include <cstdint>

// The event's description ("Create Event", "Alarm Event for alarm 3", ...).
const char* Event_Description(int32_t type, int32_t subtype);
// "A-key", "Keypad-3", "F5", "<Enter>", ...; "<unknown>" for codes without a name.
const char* Event_KeyName(int32_t key);
const char* Event_MouseName(int32_t subtype);
const char* Event_OtherName(int32_t subtype);
const char* Event_AsyncName(int32_t subtype);
