#pragma once
// The bytecode interpreter as the runner shell reaches it: its start at "VM Init". Games with
// compiled code (this one) never run bytecode; the interpreter is not built yet, and its start
// says so once on stderr.

void VM_Init();
