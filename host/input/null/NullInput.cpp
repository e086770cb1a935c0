/*
 * Makes the device-free back end, which needs nothing released on Stop.
 */
#include "host/input/null/NullInput.h"

std::unique_ptr<IInputBackend> NullInput_MakeBackend() { return std::make_unique<CNullInput>(); }
