#pragma once
// CRC-32 of texts and bytes for the map containers, the value hash and the named-variable
// lists: the IEEE 802.3 polynomial (reflected 0xEDB88320), register started at 0xFFFFFFFF and
// returned without the final inversion, so each result is the complement of the usual CRC-32.
// Reentrant.
#include <cstdint>

// Readies the table before the first hash; the module start-up calls it once. Safe to repeat.
void CRC32_InitTable();
// Stops at the terminating 0 byte; 0xFFFFFFFF for a null or empty text.
uint32_t CRC32_String(const char* text);
// 0xFFFFFFFF for a length of 0 or less (bytes may then be null).
uint32_t CRC32_Bytes(const void* bytes, int64_t length);
