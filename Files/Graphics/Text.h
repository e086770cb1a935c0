#pragma once
// The text drawing state as the runner shell reaches it: dropped at shutdown (the current font
// object deleted, alignment and colour back to their defaults). Not built yet: until it is, the
// call says so once on stderr.

void Text_ResetState();
