#pragma once
// String concatenation of compiled code.

// A new text holding a followed by b, from the memory manager (the caller frees it with
// MEM_FREE). Either may be null: one null gives a copy of the other, both null give null.
char* VM_StrConcat(const char* a, const char* b);
