#pragma once
// The platform layer's named constants (operating system, device, browser, achievement, asset
// kind, data-structure kind and login constants), added to the constant table at the end of
// its start-up. Not built yet: comes with the input and platform services.

// Adds them through Constant_AddReal. Not built yet: says so once on stderr and adds nothing.
void Pellux_RegisterConstants();
