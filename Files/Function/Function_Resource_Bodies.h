/*
 * Declares the native functions that run when a script calls a resource built-in. They share one
 * signature, so a table can hold them all as function pointers of a single type and call them
 * without knowing which one it has. A body takes its inputs from args by position and answers
 * through result. The functions do not call one another through this header; they are linked by
 * resource indices, so the number returned by an add call is what the get, set and delete calls of
 * the same group expect as their first argument.
 */
#pragma once
// The bodies of the resource built-ins that the registration table (Function_Resource.cpp)
// names: sprites, backgrounds, fonts and sounds (Function_Resource_Assets.cpp), and paths,
// scripts, timelines, objects, rooms and asset look-ups (Function_Resource_World.cpp). Each reads
// exactly its registered arguments (the table pads a short list), or those of its longer form
// where it has one, except script_execute, which takes any count. Main thread only.
#include "Files/Code/Function.h"

// Spells the shared signature once for the declarations below; each use supplies the closing
// semicolon. The definitions write the parameter list out by hand, so a change here must be
// repeated in them. A definition left with the old list would count as a separate overload, and
// the function declared here would have no body at link time.
#define RESOURCE_BODY(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// Sprites.
RESOURCE_BODY(F_SpriteExists);
RESOURCE_BODY(F_SpriteGetName);
RESOURCE_BODY(F_SpriteGetNumber);
RESOURCE_BODY(F_SpriteGetWidth);
RESOURCE_BODY(F_SpriteGetHeight);
RESOURCE_BODY(F_SpriteGetTransparent);
RESOURCE_BODY(F_SpriteGetSmooth);
RESOURCE_BODY(F_SpriteGetPreload);
RESOURCE_BODY(F_SpriteGetXOffset);
RESOURCE_BODY(F_SpriteGetYOffset);
RESOURCE_BODY(F_SpriteGetBBoxMode);
RESOURCE_BODY(F_SpriteGetBBoxLeft);
RESOURCE_BODY(F_SpriteGetBBoxRight);
RESOURCE_BODY(F_SpriteGetBBoxTop);
RESOURCE_BODY(F_SpriteGetBBoxBottom);
RESOURCE_BODY(F_SpriteGetPrecise);
RESOURCE_BODY(F_SpriteCollisionMask);
RESOURCE_BODY(F_ResourceCacheSize);
RESOURCE_BODY(F_SpriteSetOffset);
RESOURCE_BODY(F_SpriteSetBBoxMode);
RESOURCE_BODY(F_SpriteSetBBox);
RESOURCE_BODY(F_SpriteSetPrecise);
RESOURCE_BODY(F_SpriteSetAlphaFromSprite);
RESOURCE_BODY(F_SpriteAdd);
RESOURCE_BODY(F_SpriteCreateFromScreen);
RESOURCE_BODY(F_SpriteCreateFromSurface);
RESOURCE_BODY(F_SpriteAddFromScreen);
RESOURCE_BODY(F_SpriteAddFromSurface);
RESOURCE_BODY(F_SpriteReplace);
RESOURCE_BODY(F_ResourceUnsupported);
RESOURCE_BODY(F_SpriteSaveStrip);
RESOURCE_BODY(F_SpriteDelete);
RESOURCE_BODY(F_SpriteDuplicate);
RESOURCE_BODY(F_SpriteAssign);
RESOURCE_BODY(F_SpriteMerge);
RESOURCE_BODY(F_SpriteSave);
RESOURCE_BODY(F_SpritePrefetch);
RESOURCE_BODY(F_SpritePrefetchMulti);
RESOURCE_BODY(F_SpriteFlush);
RESOURCE_BODY(F_SpriteFlushMulti);
// Backgrounds.
RESOURCE_BODY(F_BackgroundExists);
RESOURCE_BODY(F_BackgroundGetName);
RESOURCE_BODY(F_BackgroundGetWidth);
RESOURCE_BODY(F_BackgroundGetHeight);
RESOURCE_BODY(F_BackgroundGetTransparent);
RESOURCE_BODY(F_BackgroundGetSmooth);
RESOURCE_BODY(F_BackgroundGetPreload);
RESOURCE_BODY(F_BackgroundSetAlphaFromBackground);
RESOURCE_BODY(F_BackgroundCreateColour);
RESOURCE_BODY(F_BackgroundCreateGradient);
RESOURCE_BODY(F_BackgroundCreateFromScreen);
RESOURCE_BODY(F_BackgroundCreateFromSurface);
RESOURCE_BODY(F_BackgroundReplace);
RESOURCE_BODY(F_BackgroundAdd);
RESOURCE_BODY(F_BackgroundDelete);
RESOURCE_BODY(F_BackgroundDuplicate);
RESOURCE_BODY(F_BackgroundAssign);
RESOURCE_BODY(F_BackgroundSave);
RESOURCE_BODY(F_BackgroundPrefetch);
RESOURCE_BODY(F_BackgroundPrefetchMulti);
// Sounds.
RESOURCE_BODY(F_SoundExists);
RESOURCE_BODY(F_SoundGetName);
RESOURCE_BODY(F_SoundGetKind);
RESOURCE_BODY(F_SoundGetPreload);
RESOURCE_BODY(F_SoundDiscard);
RESOURCE_BODY(F_SoundRestore);
RESOURCE_BODY(F_SoundAdd);
RESOURCE_BODY(F_SoundReplace);
RESOURCE_BODY(F_SoundDelete);
// Fonts.
RESOURCE_BODY(F_FontExists);
RESOURCE_BODY(F_FontGetName);
RESOURCE_BODY(F_FontGetFontName);
RESOURCE_BODY(F_FontGetSize);
RESOURCE_BODY(F_FontGetBold);
RESOURCE_BODY(F_FontGetItalic);
RESOURCE_BODY(F_FontGetFirst);
RESOURCE_BODY(F_FontGetLast);
RESOURCE_BODY(F_FontAdd);
RESOURCE_BODY(F_FontReplace);
RESOURCE_BODY(F_FontAddSprite);
RESOURCE_BODY(F_FontAddSpriteExt);
RESOURCE_BODY(F_FontReplaceSprite);
RESOURCE_BODY(F_FontReplaceSpriteExt);
RESOURCE_BODY(F_FontDelete);

// Scripts.
RESOURCE_BODY(F_ScriptExists);
RESOURCE_BODY(F_ScriptGetName);
RESOURCE_BODY(F_ScriptGetText);
// Of the bodies from scripts down to assets, the one that uses self, other and argc; the others
// work from args alone or from nothing.
RESOURCE_BODY(F_ScriptExecute);
// Paths.
RESOURCE_BODY(F_PathExists);
RESOURCE_BODY(F_PathGetName);
RESOURCE_BODY(F_PathGetLength);
RESOURCE_BODY(F_PathGetTime);
RESOURCE_BODY(F_PathGetKind);
// Answers 0 for a missing path, where the numeric path getters answer -1, so the result can be
// used directly as a condition.
RESOURCE_BODY(F_PathGetClosed);
RESOURCE_BODY(F_PathGetPrecision);
RESOURCE_BODY(F_PathGetNumber);
RESOURCE_BODY(F_PathGetPointX);
RESOURCE_BODY(F_PathGetPointY);
RESOURCE_BODY(F_PathGetPointSpeed);
RESOURCE_BODY(F_PathGetX);
RESOURCE_BODY(F_PathGetY);
RESOURCE_BODY(F_PathGetSpeed);
RESOURCE_BODY(F_PathSetKind);
RESOURCE_BODY(F_PathSetClosed);
RESOURCE_BODY(F_PathSetPrecision);
RESOURCE_BODY(F_PathAdd);
RESOURCE_BODY(F_PathDuplicate);
RESOURCE_BODY(F_PathAssign);
RESOURCE_BODY(F_PathAppend);
RESOURCE_BODY(F_PathDelete);
RESOURCE_BODY(F_PathAddPoint);
RESOURCE_BODY(F_PathInsertPoint);
RESOURCE_BODY(F_PathChangePoint);
RESOURCE_BODY(F_PathDeletePoint);
RESOURCE_BODY(F_PathClearPoints);
RESOURCE_BODY(F_PathReverse);
RESOURCE_BODY(F_PathMirror);
RESOURCE_BODY(F_PathFlip);
RESOURCE_BODY(F_PathRotate);
RESOURCE_BODY(F_PathRescale);
RESOURCE_BODY(F_PathShift);
// Timelines (the moment edits are the timeline module's own bodies).
RESOURCE_BODY(F_TimelineExists);
RESOURCE_BODY(F_TimelineGetName);
RESOURCE_BODY(F_TimelineAdd);
RESOURCE_BODY(F_TimelineDelete);
// Objects.
RESOURCE_BODY(F_ObjectExists);
RESOURCE_BODY(F_ObjectGetName);
RESOURCE_BODY(F_ObjectGetSprite);
RESOURCE_BODY(F_ObjectGetSolid);
RESOURCE_BODY(F_ObjectGetVisible);
RESOURCE_BODY(F_ObjectGetDepth);
RESOURCE_BODY(F_ObjectSetDepth);
RESOURCE_BODY(F_ObjectGetPersistent);
RESOURCE_BODY(F_ObjectGetMask);
RESOURCE_BODY(F_ObjectGetParent);
RESOURCE_BODY(F_ObjectGetPhysics);
// Argument 0 is the possible descendant and argument 1 the possible ancestor, the reverse of what
// the name may suggest.
RESOURCE_BODY(F_ObjectIsAncestor);
RESOURCE_BODY(F_ObjectSetSprite);
RESOURCE_BODY(F_ObjectSetSolid);
RESOURCE_BODY(F_ObjectSetVisible);
RESOURCE_BODY(F_ObjectSetPersistent);
RESOURCE_BODY(F_ObjectSetMask);
RESOURCE_BODY(F_ObjectSetParent);
// Sets a flag that has no matching getter in this list, unlike solid, visible and persistent.
RESOURCE_BODY(F_ObjectSetCollisions);
RESOURCE_BODY(F_ObjectAdd);
RESOURCE_BODY(F_ObjectDelete);
RESOURCE_BODY(F_ObjectEventClear);
// Kept so that scripts naming it still run; it writes a line to the runner log and changes no
// object.
RESOURCE_BODY(F_ObjectEventAdd);
// Rooms.
RESOURCE_BODY(F_RoomExists);
RESOURCE_BODY(F_RoomGetName);
RESOURCE_BODY(F_RoomSetWidth);
RESOURCE_BODY(F_RoomSetHeight);
RESOURCE_BODY(F_RoomSetCaption);
RESOURCE_BODY(F_RoomSetPersistent);
RESOURCE_BODY(F_RoomSetCode);
RESOURCE_BODY(F_RoomSetBackgroundColour);
RESOURCE_BODY(F_RoomSetBackground);
RESOURCE_BODY(F_RoomSetView);
RESOURCE_BODY(F_RoomSetViewEnabled);
RESOURCE_BODY(F_RoomAdd);
// A missing source room gives -1 with no error report, whereas F_PathDuplicate reports an error
// and gives 0.
RESOURCE_BODY(F_RoomDuplicate);
RESOURCE_BODY(F_RoomAssign);
RESOURCE_BODY(F_RoomInstanceAdd);
RESOURCE_BODY(F_RoomInstanceClear);
RESOURCE_BODY(F_RoomTileAdd);
RESOURCE_BODY(F_RoomTileAddExt);
RESOURCE_BODY(F_RoomTileClear);
RESOURCE_BODY(F_RoomGetCamera);
// Assets.
RESOURCE_BODY(F_AssetGetIndex);
// Gives a kind number, not an index. The index comes from F_AssetGetIndex, which uses a different
// look-up.
RESOURCE_BODY(F_AssetGetType);

#undef RESOURCE_BODY
