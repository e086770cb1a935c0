/*
 * Splits a command text at blanks in one pass: `open "a b.mp3" type` gives open, a b.mp3 and type.
 * A null command gives no words.
 */
#include "host/audio/MciCommand.h"

std::vector<std::string> MciCommand_Words(const char* command) {
  std::vector<std::string> words;
  const char* p = command ? command : "";
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string word;
    if (*p == '"') {
      ++p;
      while (*p && *p != '"') word += *p++;
      if (*p == '"') ++p;
    } else {
      while (*p && *p != ' ' && *p != '\t') word += *p++;
    }
    words.push_back(word);
  }
  return words;
}
