#pragma once
// The file built-ins as the runner shell reaches them: their registrar (which also empties the
// two tables of open files), closing their open files at the end of a run and freeing the tables
// at shutdown. Not built yet: until they are, these say so once on stderr.

void InitFileFunctions();
// Closes the open text and binary files of the file built-ins.
void File_CloseAll();
// Frees both file tables and closes their open files.
void File_FreeTables();
