// The resource registrar: the sprite, background, sound, font, script, path, timeline, object,
// room and asset built-ins in their fixed order. Two rows depend on the data version: the
// object depth pair exists only for version-1 data and room_get_camera only for version-2 data
// (version-2 objects have no depth of their own and rooms have cameras).
#include "Files/Code/FunctionPadding.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Function_Resource_Bodies.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Timeline/Timeline.h"

namespace {

// Says for which data version a row is registered. kAllVersions is the default of Registration, so
// only the three rows made with ROW_ONLY name another value. A new value also needs its own test
// in RegisteredFor, which otherwise treats it as fit for both versions.
enum RowVersions : int32_t { kAllVersions, kVersion1Only, kVersion2Only };

// One line of the table below. The body is normally not the F_ function itself but its
// Function_Padded wrapper, so the count used for padding is fixed inside the wrapper's type and
// argc is only what the function table is told. The two can differ, as ROW_UP_TO shows. An argc of
// -1 means no fixed count. The default for versions lets a row stop after three members, which is
// how most rows are written.
struct Registration {
  const char* name;
  BuiltinFunctionBody body;
  int argc;
  RowVersions versions = kAllVersions;
};

// Every body reads its registered arguments by position, and the rows with a longer form up to
// that form's count; a shorter call gets them padded.
#define ROW(name, body, argc) \
  { name, Function_Padded<body, argc>, argc }
// Keeps two counts apart: argc is registered, longest is the number of arguments the body may
// read. The sprite_add row registers 6 and pads to 8, so a call with 6 still gives the body
// something to read at args[6] and args[7]. Using ROW with 6 here would leave those two positions
// unpadded, and the body would read past what the script passed. Raise longest together with any
// body that starts to read a further argument; it should not fall below argc.
#define ROW_UP_TO(name, body, argc, longest) \
  { name, Function_Padded<body, longest>, argc }
// Pads like ROW and adds the version the row belongs to. The row is compiled into the table in
// either case and its body must exist for both; the choice is made at start-up by RegisteredFor,
// because the data version is known only when a game is loaded.
#define ROW_ONLY(name, body, argc, versions) \
  { name, Function_Padded<body, argc>, argc, versions }

// Rows are registered from top to bottom, so a new one changes the place of those after it.
// Several names share a body, such as sprite_name with sprite_get_name, the color and colour
// spellings, and sound_delete with audio_delete; a change to such a body affects each of its
// names. F_ResourceCacheSize is even padded to different lengths, 2 or 3, so it can count on two
// arguments only. The script_execute row is written without a macro: its count varies from call to
// call, so there is no length to pad to.
constexpr Registration kResources[] = {
    ROW("sprite_name", F_SpriteGetName, 1),
    ROW("sprite_exists", F_SpriteExists, 1),
    ROW("sprite_get_name", F_SpriteGetName, 1),
    ROW("sprite_get_number", F_SpriteGetNumber, 1),
    ROW("sprite_get_width", F_SpriteGetWidth, 1),
    ROW("sprite_get_height", F_SpriteGetHeight, 1),
    ROW("sprite_get_transparent", F_SpriteGetTransparent, 1),
    ROW("sprite_get_smooth", F_SpriteGetSmooth, 1),
    ROW("sprite_get_preload", F_SpriteGetPreload, 1),
    ROW("sprite_get_xoffset", F_SpriteGetXOffset, 1),
    ROW("sprite_get_yoffset", F_SpriteGetYOffset, 1),
    ROW("sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1),
    ROW("sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1),
    ROW("sprite_get_bbox_right", F_SpriteGetBBoxRight, 1),
    ROW("sprite_get_bbox_top", F_SpriteGetBBoxTop, 1),
    ROW("sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1),
    ROW("sprite_get_precise", F_SpriteGetPrecise, 1),
    ROW("sprite_collision_mask", F_SpriteCollisionMask, 9),
    ROW("sprite_set_cache_size", F_ResourceCacheSize, 2),
    ROW("sprite_set_cache_size_ext", F_ResourceCacheSize, 3),
    ROW("font_set_cache_size", F_ResourceCacheSize, 2),
    ROW("sprite_get_tpe", F_ResourceCacheSize, 2),
    ROW("sprite_set_offset", F_SpriteSetOffset, 3),
    ROW("sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2),
    ROW("sprite_set_bbox", F_SpriteSetBBox, 5),
    ROW("sprite_set_precise", F_SpriteSetPrecise, 2),
    ROW("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2),
    ROW_UP_TO("sprite_add", F_SpriteAdd, 6, 8),
    ROW_UP_TO("sprite_create_from_screen", F_SpriteCreateFromScreen, 8, 10),
    ROW("sprite_add_from_screen", F_SpriteAddFromScreen, 7),
    ROW_UP_TO("sprite_create_from_surface", F_SpriteCreateFromSurface, 9, 11),
    ROW("sprite_add_from_surface", F_SpriteAddFromSurface, 8),
    ROW_UP_TO("sprite_replace", F_SpriteReplace, 7, 9),
    ROW("sprite_add_sprite", F_ResourceUnsupported, 1),
    ROW("sprite_replace_sprite", F_ResourceUnsupported, 2),
    ROW("sprite_save_strip", F_SpriteSaveStrip, 2),
    ROW("sprite_delete", F_SpriteDelete, 1),
    ROW("sprite_duplicate", F_SpriteDuplicate, 1),
    ROW("sprite_assign", F_SpriteAssign, 2),
    ROW("sprite_merge", F_SpriteMerge, 2),
    ROW("sprite_save", F_SpriteSave, 3),
    ROW("sprite_prefetch", F_SpritePrefetch, 1),
    ROW("sprite_prefetch_multi", F_SpritePrefetchMulti, 1),
    ROW("sprite_flush", F_SpriteFlush, 1),
    ROW("sprite_flush_multi", F_SpriteFlushMulti, 1),
    ROW("background_name", F_BackgroundGetName, 1),
    ROW("background_exists", F_BackgroundExists, 1),
    ROW("background_get_name", F_BackgroundGetName, 1),
    ROW("background_get_width", F_BackgroundGetWidth, 1),
    ROW("background_get_height", F_BackgroundGetHeight, 1),
    ROW("background_get_transparent", F_BackgroundGetTransparent, 1),
    ROW("background_get_smooth", F_BackgroundGetSmooth, 1),
    ROW("background_get_preload", F_BackgroundGetPreload, 1),
    ROW("background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2),
    ROW_UP_TO("background_create_color", F_BackgroundCreateColour, 3, 4),
    ROW_UP_TO("background_create_colour", F_BackgroundCreateColour, 3, 4),
    ROW_UP_TO("background_replace", F_BackgroundReplace, 4, 5),
    ROW_UP_TO("background_create_from_screen", F_BackgroundCreateFromScreen, 6, 7),
    ROW_UP_TO("background_create_from_surface", F_BackgroundCreateFromSurface, 7, 8),
    ROW_UP_TO("background_create_gradient", F_BackgroundCreateGradient, 5, 6),
    ROW_UP_TO("background_add", F_BackgroundAdd, 3, 4),
    ROW("background_add_background", F_ResourceUnsupported, 1),
    ROW("background_replace_background", F_ResourceUnsupported, 2),
    ROW("background_delete", F_BackgroundDelete, 1),
    ROW("background_duplicate", F_BackgroundDuplicate, 1),
    ROW("background_assign", F_BackgroundAssign, 2),
    ROW("background_save", F_BackgroundSave, 2),
    ROW("background_prefetch", F_BackgroundPrefetch, 1),
    ROW("background_prefetch_multi", F_BackgroundPrefetchMulti, 1),
    ROW("background_flush", F_BackgroundPrefetch, 1),
    ROW("background_flush_multi", F_BackgroundPrefetchMulti, 1),
    ROW("sound_name", F_SoundGetName, 1),
    ROW("sound_exists", F_SoundExists, 1),
    ROW("sound_get_name", F_SoundGetName, 1),
    ROW("sound_get_kind", F_SoundGetKind, 1),
    ROW("sound_get_preload", F_SoundGetPreload, 1),
    ROW("sound_discard", F_SoundDiscard, 1),
    ROW("sound_restore", F_SoundRestore, 1),
    ROW("sound_add", F_SoundAdd, 3),
    ROW("sound_replace", F_SoundReplace, 4),
    ROW("sound_delete", F_SoundDelete, 1),
    ROW("audio_delete", F_SoundDelete, 1),
    ROW("font_name", F_FontGetName, 1),
    ROW("font_exists", F_FontExists, 1),
    ROW("font_get_name", F_FontGetName, 1),
    ROW("font_get_fontname", F_FontGetFontName, 1),
    ROW("font_get_size", F_FontGetSize, 1),
    ROW("font_get_bold", F_FontGetBold, 1),
    ROW("font_get_italic", F_FontGetItalic, 1),
    ROW("font_get_first", F_FontGetFirst, 1),
    ROW("font_get_last", F_FontGetLast, 1),
    ROW("font_add", F_FontAdd, 6),
    ROW("font_replace", F_FontReplace, 7),
    ROW("font_add_sprite", F_FontAddSprite, 4),
    ROW("font_add_sprite_ext", F_FontAddSpriteExt, 4),
    ROW("font_replace_sprite", F_FontReplaceSprite, 5),
    ROW("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5),
    ROW("font_delete", F_FontDelete, 1),
    ROW("script_name", F_ScriptGetName, 1),
    ROW("script_exists", F_ScriptExists, 1),
    ROW("script_get_name", F_ScriptGetName, 1),
    ROW("script_get_text", F_ScriptGetText, 1),
    {"script_execute", F_ScriptExecute, -1},
    ROW("path_name", F_PathGetName, 1),
    ROW("path_exists", F_PathExists, 1),
    ROW("path_get_name", F_PathGetName, 1),
    ROW("path_get_length", F_PathGetLength, 1),
    ROW("path_get_time", F_PathGetTime, 2),
    ROW("path_get_kind", F_PathGetKind, 1),
    ROW("path_get_closed", F_PathGetClosed, 1),
    ROW("path_get_precision", F_PathGetPrecision, 1),
    ROW("path_get_number", F_PathGetNumber, 1),
    ROW("path_get_point_x", F_PathGetPointX, 2),
    ROW("path_get_point_y", F_PathGetPointY, 2),
    ROW("path_get_point_speed", F_PathGetPointSpeed, 2),
    ROW("path_get_x", F_PathGetX, 2),
    ROW("path_get_y", F_PathGetY, 2),
    ROW("path_get_speed", F_PathGetSpeed, 2),
    ROW("path_set_kind", F_PathSetKind, 2),
    ROW("path_set_closed", F_PathSetClosed, 2),
    ROW("path_set_precision", F_PathSetPrecision, 2),
    ROW("path_add", F_PathAdd, 0),
    ROW("path_duplicate", F_PathDuplicate, 1),
    ROW("path_assign", F_PathAssign, 2),
    ROW("path_append", F_PathAppend, 2),
    ROW("path_delete", F_PathDelete, 1),
    ROW("path_add_point", F_PathAddPoint, 4),
    ROW("path_insert_point", F_PathInsertPoint, 5),
    ROW("path_change_point", F_PathChangePoint, 5),
    ROW("path_delete_point", F_PathDeletePoint, 2),
    ROW("path_clear_points", F_PathClearPoints, 1),
    ROW("path_reverse", F_PathReverse, 1),
    ROW("path_mirror", F_PathMirror, 1),
    ROW("path_flip", F_PathFlip, 1),
    ROW("path_rotate", F_PathRotate, 2),
    ROW("path_rescale", F_PathRescale, 3),
    ROW("path_shift", F_PathShift, 3),
    ROW("timeline_name", F_TimelineGetName, 1),
    ROW("timeline_exists", F_TimelineExists, 1),
    ROW("timeline_get_name", F_TimelineGetName, 1),
    ROW("timeline_add", F_TimelineAdd, 0),
    ROW("timeline_delete", F_TimelineDelete, 1),
    ROW("timeline_moment_clear", F_TimelineMomentClear, 2),
    ROW("timeline_clear", F_TimelineClear, 1),
    ROW("timeline_moment_add", F_TimelineMomentAdd, 3),
    ROW("timeline_moment_add_script", F_TimelineMomentAddScript, 3),
    ROW("timeline_size", F_TimelineSize, 1),
    ROW("timeline_max_moment", F_TimelineMaxMoment, 1),
    ROW("object_name", F_ObjectGetName, 1),
    ROW("object_exists", F_ObjectExists, 1),
    ROW("object_get_name", F_ObjectGetName, 1),
    ROW("object_get_sprite", F_ObjectGetSprite, 1),
    ROW("object_get_solid", F_ObjectGetSolid, 1),
    ROW("object_get_visible", F_ObjectGetVisible, 1),
    ROW_ONLY("object_get_depth", F_ObjectGetDepth, 1, kVersion1Only),
    ROW_ONLY("object_set_depth", F_ObjectSetDepth, 2, kVersion1Only),
    ROW("object_get_persistent", F_ObjectGetPersistent, 1),
    ROW("object_get_mask", F_ObjectGetMask, 1),
    ROW("object_get_parent", F_ObjectGetParent, 1),
    ROW("object_get_physics", F_ObjectGetPhysics, 1),
    ROW("object_is_ancestor", F_ObjectIsAncestor, 2),
    ROW("object_set_sprite", F_ObjectSetSprite, 2),
    ROW("object_set_solid", F_ObjectSetSolid, 2),
    ROW("object_set_visible", F_ObjectSetVisible, 2),
    ROW("object_set_persistent", F_ObjectSetPersistent, 2),
    ROW("object_set_mask", F_ObjectSetMask, 2),
    ROW("object_set_parent", F_ObjectSetParent, 2),
    ROW("object_set_collisions", F_ObjectSetCollisions, 2),
    ROW("object_add", F_ObjectAdd, 0),
    ROW("object_delete", F_ObjectDelete, 1),
    ROW("object_event_clear", F_ObjectEventClear, 3),
    ROW("object_event_add", F_ObjectEventAdd, 4),
    ROW("room_name", F_RoomGetName, 1),
    ROW("room_exists", F_RoomExists, 1),
    ROW("room_get_name", F_RoomGetName, 1),
    ROW("room_set_width", F_RoomSetWidth, 2),
    ROW("room_set_height", F_RoomSetHeight, 2),
    ROW("room_set_caption", F_RoomSetCaption, 2),
    ROW("room_set_persistent", F_RoomSetPersistent, 2),
    ROW("room_set_code", F_RoomSetCode, 2),
    ROW("room_set_background_color", F_RoomSetBackgroundColour, 3),
    ROW("room_set_background_colour", F_RoomSetBackgroundColour, 3),
    ROW("room_set_background", F_RoomSetBackground, 12),
    ROW("room_set_view", F_RoomSetView, 16),
    ROW("room_set_view_enabled", F_RoomSetViewEnabled, 2),
    ROW("room_add", F_RoomAdd, 0),
    ROW("room_duplicate", F_RoomDuplicate, 1),
    ROW("room_assign", F_RoomAssign, 2),
    ROW("room_instance_add", F_RoomInstanceAdd, 4),
    ROW("room_instance_clear", F_RoomInstanceClear, 1),
    ROW("room_tile_add", F_RoomTileAdd, 9),
    ROW("room_tile_add_ext", F_RoomTileAddExt, 12),
    ROW("room_tile_clear", F_RoomTileClear, 1),
    ROW_ONLY("room_get_camera", F_RoomGetCamera, 2, kVersion2Only),
    ROW("asset_get_index", F_AssetGetIndex, 1),
    ROW("asset_get_type", F_AssetGetType, 1),
};

#undef ROW
#undef ROW_UP_TO
#undef ROW_ONLY

// Takes the version as a parameter and reads no state, so its answer depends on the two arguments
// alone. A kVersion1Only row with version2 true gives false and is skipped; with version2 false it
// gives true.
bool RegisteredFor(RowVersions versions, bool version2) {
  if (versions == kVersion1Only) return !version2;
  if (versions == kVersion2Only) return version2;
  // Reached by kAllVersions, which fits either kind of data.
  return true;
}

}  // namespace

// Version-1 data gets the two object depth rows and no room_get_camera; version-2 data gets the
// camera row and no depth rows. A version-1 game therefore ends up with one resource built-in more
// than a version-2 game, and a script calling a name of the other version finds no entry made
// here.
void InitResourceFunctions() {
  // Read once, so the whole table is judged by the same answer. The game header has to be loaded
  // by now: the choice is made during this call and nothing here repeats it later.
  const bool version2 = GameHeader_Version2Mode();
  for (const Registration& row : kResources) {
    // A skipped row leaves no placeholder, so the sequence closes up behind it. With version-2
    // data object_get_persistent is added two calls earlier than with version-1 data, and
    // asset_get_index, which follows the camera row, one call earlier. Code that relies on a
    // built-in's position, not its name, must take the data version into account.
    if (RegisteredFor(row.versions, version2)) Code_Function_Add(row.name, row.body, row.argc);
  }
}
