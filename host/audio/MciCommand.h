#pragma once
// The words of an MCI command text: words separated by blanks, a double-quoted word kept whole.
#include <string>
#include <vector>

std::vector<std::string> MciCommand_Words(const char* command);
