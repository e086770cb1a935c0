#pragma once
// The game world's unzip command: extracts every entry of an archive into a folder (both paths
// resolved by the caller); "zip_unzip" returns what it returns. Not built yet: until it is, it
// says so once on stderr, extracts nothing and gives -1.

int Command_Unzip(const char* archivePath, const char* folderPath, int, int, int);
