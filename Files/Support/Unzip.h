#pragma once
// The game world's unzip command: extracts every entry of an archive into a folder (both paths
// resolved by the caller); "zip_unzip" returns what it returns. An entry whose name would leave
// the folder (an absolute name, a drive, or a ".." part, with '/' or '\' as separators) is not
// extracted. Main thread only.

// Opens the archive and writes each entry of non-zero size as "<folder>/<entry name>" through the
// save-area file layer. An entry is read in blocks until its data ends; one whose data does not
// match its declared size, or fails the archive's checks, is logged as damaged and not written.
// Returns the archive's entry count (also when some entries were skipped or could not be
// written), or 0 after "Unable to open %s for decompression" on the runner log.
int Command_Unzip(const char* archivePath, const char* folderPath, int, int, int);

// True when the entry name stays inside the folder it is extracted to.
bool Unzip_EntryNameIsSafe(const char* name);
