#pragma once
// The platform layer's named constants (operating system, device, browser, achievement, asset
// kind, data-structure kind and login constants), added to the constant table at the end of
// its start-up.

// Adds the 93 constants through Constant_AddReal.
void Pellux_RegisterConstants();
