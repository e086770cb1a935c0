#pragma once
// The file built-ins of scripts: binary and text file handles over buffered whole-file handles
// (Files/IO/LoadSaveFOpen.h), the older single file, file and directory management, listing with
// attribute filters, file-name splitting, starting programs, the command line and environment,
// unzipping and CSV files; the same registrar adds the INI, HTTP and JSON built-ins. Every name is
// resolved by the file layer: a name in the save area is read from there, else from the program
// folder, and every write goes into the save area (a name outside both places is refused).
// Main thread only.

// Built-ins InitFileFunctions registers.
constexpr int kFileBuiltinCount = 73;
// Handles 1 to 31 of each table (binary and text) can be open at once.
constexpr int kMaxOpenFiles = 31;

// Every run: forgets the open files of both tables (nothing is written) and registers the
// built-ins in their fixed order.
void InitFileFunctions();
// End of every run: closes the binary files as "file_bin_close" does (written back unless opened
// for reading) and forgets the text files unwritten.
void File_CloseAll();
// Shutdown of every run: File_CloseAll and the listing emptied. The current INI is not this
// table's: it stays open into a restarted game (File_FinishIni ends it with the program).
void File_FreeTables();

// Frees the memory-manager text at *destination and stores a new copy of text without the bytes
// of value 32 or below at its start and end (null for null; "" for an all-blank text).
void String_TrimCopy(char** destination, const char* text);
