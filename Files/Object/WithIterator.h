#pragma once
// The iteration of with-statements over instances. Compiled code does:
//   count = WithIterator_Begin(&it, &self, &other, selector);
//   if (count > 0) do { body } while (WithIterator_Next(&it, &self));
//   WithIterator_End(&it, &self, &other);
// The body runs first with the last collected instance, then with the others in reverse
// collection order; other is the caller's self throughout. Main thread only.
#include <cstdint>

#include "Files/Code/InstanceWorld.h"

class CInstance;

struct WithIterator {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** list;    // from the memory manager, first entry null; or null
  CInstance** cursor;  // one past the next entry to hand out
};

// Fills the iterator and sets self and other for the first run of the body. Returns the number
// of instances; 0 or less runs the body zero times and leaves self and other alone.
int WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t selector);
// The object-index case: the object's active instances, then those of the pending change and
// activation tables whose own object is it.
int WithIterator_BeginObject(WithIterator* it, CInstance** self, CInstance** other, int32_t objectIndex);
// Hands out the next instance into self; false at the end.
bool WithIterator_Next(WithIterator* it, CInstance** self);
// Frees the list and restores self and other.
void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other);

// ---- The with-list ----
// One global list through every instance's with-link node: it collects instances only while a
// begin call builds its array, and is empty otherwise.

// Empties the with-list.
void WithList_Clear();
// Moves the instance's node to the tail (unlinking it first when it is on the list); true when it
// was on the list.
bool WithList_Append(CInstance* instance);
// Appends the active instances of the object's list of its own and its descendants' instances.
void WithList_AddObjectInstances(int32_t objectIndex);
// Appends the active instances of the pending object-change table whose own object is objectIndex
// (with family, also those whose object descends from it).
void WithList_AddChangedInstances(int32_t objectIndex, bool family);
// The same for the pending activation table.
void WithList_AddActivatedInstances(int32_t objectIndex, bool family);
// The instances on the with-list, in order.
int WithList_Count();
// Writes the list's instances into out (up to capacity), unlinking every node: the list is left
// empty. Returns how many were on the list.
int WithList_Drain(CInstance** out, int capacity);
