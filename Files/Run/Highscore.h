#pragma once
// The high-score table: made at every module start-up, read from the save area when the
// built-ins are registered and written back at shutdown. Not built yet: until it is, these say
// so once on stderr and the table stays empty.

void Highscore_Init();
// Reads the high-score file from the save area.
void Highscore_Load();
// Writes the table to the save area.
void Highscore_Save();
