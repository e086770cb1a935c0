#pragma once
// The event object lists (for each event, the objects that have it) as the runner shell reaches
// them: freeing them at shutdown. Not built yet (they come with the game world): until then this
// says so once on stderr.

void ObjectLists_Free();
