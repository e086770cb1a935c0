/*
 * Answers initialising, loading and saving alike with one fixed notice, and touches no score data
 * itself.
 */
#include "Files/Run/Highscore.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("HIGHSCORE", "the high-score table", "it stays empty and is not saved"); }
}  // namespace

void Highscore_Init() { SayNotBuilt(); }
void Highscore_Load() { SayNotBuilt(); }
void Highscore_Save() { SayNotBuilt(); }
