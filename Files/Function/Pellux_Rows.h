#pragma once
// The built-in rows of the Pellux registrar before the object model's own: the platform built-ins
// and the services of other platforms, in their fixed order.

// Registers them; called by InitPelluxFunctions.
void Pellux_AddRows();
