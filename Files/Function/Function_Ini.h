#pragma once
// The ini_* built-ins: one current INI file at a time (Files/Base/IniFile.h), opened, read,
// changed and closed by scripts. A changed INI reaches the disk when it is closed, replaced by
// another open, flushed through section "SYSTEM_COMMAND", or when the program's last game ends
// (File_FinishIni); it stays open across the restarts of the game in between.
// Registered by the file built-ins' registrar. Main thread only.

class IniFile;

// Number of rows Function_Ini_Register adds.
constexpr int kIniBuiltinCount = 11;
// Appends "ini_open_from_string" .. "ini_section_delete" to the built-in table in their fixed order.
void Function_Ini_Register();
// End of the program's last run: writes the current INI when it changed and closes it.
void File_FinishIni();
// The current INI of the built-ins, null when none is open.
IniFile* Ini_Current();
