#pragma once
// Asynchronous events: finished requests queued for the asynchronous pass of the next step. The
// request list and the pass live in the input and platform services' queue.
#include "Files/IO/AsyncQueue.h"
