#pragma once
// The high-score table lives in Run_Score; this name stays for the runner shell, which includes it.
#include "Files/Run/Run_Score.h"
