#pragma once
// The exit of a finished run-time error text, shared by VM_RuntimeError (exit code 1) and the
// interpreter's VM_ExecError (exit code -1, status 255): the test handler when one is installed,
// else the fatal report and Error_EndAfterFatal(exitCode). Kept apart from RuntimeError.h, which
// the compiled game includes.
void VM_ReportFatal(const char* text, int exitCode);
