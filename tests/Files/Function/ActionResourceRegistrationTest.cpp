// The action and resource registrars register exactly their names, in their fixed order, with
// their argument counts: the action table for every data version, the resource table with the
// object depth pair for version-1 data and room_get_camera for version-2 data instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Runner/GameHeader.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

// Checks what two registrar functions append to the runtime's function table against hand-written
// lists of names and argument counts. RegisteredNames notes where the table ends, runs a registrar
// and turns each new row into a "name/argc" text, and Texts does the same to the expected rows, so
// a plain vector comparison covers content, order and length at once. For resources,
// ResourceRowsFor first filters the one full list by data version. The loaded game header is
// shared state that the resource registrar depends on, so it has to be set before that registrar
// runs.
struct ExpectedRow {
  // Points at a string literal in the tables below, so copying a row copies only the pointer and
  // the text stays valid.
  const char* name;
  // The count passed at registration. It may be -1, as for script_execute, so it has to stay
  // signed.
  int argc;
};

// Row order is part of the expectation: moving a row here without moving it in the registrar fails
// the test. Both spellings of a name, such as action_fill_color and action_fill_colour, are
// separate rows and each needs its own entry.
const ExpectedRow kActionRows[] = {
    {"action_path_old", 3},
    {"action_set_sprite", 2},
    {"action_draw_font", 1},
    {"action_draw_font_old", 6},
    {"action_fill_color", 1},
    {"action_fill_colour", 1},
    {"action_line_color", 1},
    {"action_line_colour", 1},
    {"action_highscore", 0},
    {"action_set_relative", 1},
    {"action_move", 2},
    {"action_set_motion", 2},
    {"action_set_hspeed", 1},
    {"action_set_vspeed", 1},
    {"action_set_gravity", 2},
    {"action_set_friction", 1},
    {"action_move_point", 3},
    {"action_move_to", 2},
    {"action_move_start", 0},
    {"action_move_random", 2},
    {"action_snap", 2},
    {"action_wrap", 1},
    {"action_reverse_xdir", 0},
    {"action_reverse_ydir", 0},
    {"action_move_contact", 3},
    {"action_bounce", 2},
    {"action_path", 4},
    {"action_path_end", 0},
    {"action_path_position", 1},
    {"action_path_speed", 1},
    {"action_linear_step", 4},
    {"action_potential_step", 4},
    {"action_kill_object", 0},
    {"action_create_object", 3},
    {"action_create_object_motion", 5},
    {"action_create_object_random", 6},
    {"action_change_object", 2},
    {"action_kill_position", 2},
    {"action_sprite_set", 3},
    {"action_sprite_transform", 4},
    {"action_sprite_color", 2},
    {"action_sprite_colour", 2},
    {"action_sound", 2},
    {"action_end_sound", 1},
    {"action_if_sound", 1},
    {"action_another_room", 1},
    {"action_current_room", 0},
    {"action_previous_room", 0},
    {"action_next_room", 0},
    {"action_if_previous_room", 0},
    {"action_if_next_room", 0},
    {"action_set_alarm", 2},
    {"action_sleep", 2},
    {"action_set_timeline", 2},
    {"action_set_timeline_position", 1},
    {"action_set_timeline_speed", 1},
    {"action_timeline_set", 4},
    {"action_timeline_start", 0},
    {"action_timeline_pause", 0},
    {"action_timeline_stop", 0},
    {"action_message", 1},
    {"action_show_info", 0},
    {"action_show_video", 3},
    {"action_end_game", 0},
    {"action_restart_game", 0},
    {"action_save_game", 1},
    {"action_load_game", 1},
    {"action_replace_sprite", 3},
    {"action_replace_sound", 2},
    {"action_replace_background", 2},
    {"action_if_empty", 3},
    {"action_if_collision", 3},
    {"action_if", 1},
    {"action_if_number", 3},
    {"action_if_object", 3},
    {"action_if_question", 1},
    {"action_if_dice", 1},
    {"action_if_mouse", 1},
    {"action_if_aligned", 2},
    {"action_execute_script", 6},
    {"action_inherited", 0},
    {"action_if_variable", 3},
    {"action_draw_variable", 3},
    {"action_set_score", 1},
    {"action_if_score", 2},
    {"action_draw_score", 3},
    {"action_highscore_show", 11},
    {"action_highscore_clear", 0},
    {"action_set_life", 1},
    {"action_if_life", 2},
    {"action_draw_life", 3},
    {"action_draw_life_images", 3},
    {"action_set_health", 1},
    {"action_if_health", 2},
    {"action_draw_health", 6},
    {"action_set_caption", 6},
    {"action_partsyst_create", 1},
    {"action_partsyst_destroy", 0},
    {"action_partsyst_clear", 0},
    {"action_parttype_create_old", 6},
    {"action_parttype_create", 6},
    {"action_parttype_color", 6},
    {"action_parttype_colour", 6},
    {"action_parttype_life", 3},
    {"action_parttype_speed", 6},
    {"action_parttype_gravity", 3},
    {"action_parttype_secondary", 5},
    {"action_partemit_create", 6},
    {"action_partemit_destroy", 1},
    {"action_partemit_burst", 3},
    {"action_partemit_stream", 3},
    {"action_cd_play", 2},
    {"action_cd_stop", 0},
    {"action_cd_pause", 0},
    {"action_cd_resume", 0},
    {"action_cd_present", 0},
    {"action_cd_playing", 0},
    {"action_set_cursor", 2},
    {"action_webpage", 1},
    {"action_draw_sprite", 4},
    {"action_draw_background", 4},
    {"action_draw_text", 3},
    {"action_draw_text_transformed", 6},
    {"action_draw_rectangle", 5},
    {"action_draw_gradient_hor", 6},
    {"action_draw_gradient_vert", 6},
    {"action_draw_ellipse", 5},
    {"action_draw_ellipse_gradient", 6},
    {"action_draw_line", 4},
    {"action_draw_arrow", 5},
    {"action_color", 1},
    {"action_colour", 1},
    {"action_font", 2},
    {"action_fullscreen", 1},
    {"action_snapshot", 1},
    {"action_effect", 6},
};

// The whole resource list; the version filter below takes out the rows of the other version.
const ExpectedRow kResourceRows[] = {
    {"sprite_name", 1},
    {"sprite_exists", 1},
    {"sprite_get_name", 1},
    {"sprite_get_number", 1},
    {"sprite_get_width", 1},
    {"sprite_get_height", 1},
    {"sprite_get_transparent", 1},
    {"sprite_get_smooth", 1},
    {"sprite_get_preload", 1},
    {"sprite_get_xoffset", 1},
    {"sprite_get_yoffset", 1},
    {"sprite_get_bbox_mode", 1},
    {"sprite_get_bbox_left", 1},
    {"sprite_get_bbox_right", 1},
    {"sprite_get_bbox_top", 1},
    {"sprite_get_bbox_bottom", 1},
    {"sprite_get_precise", 1},
    {"sprite_collision_mask", 9},
    {"sprite_set_cache_size", 2},
    {"sprite_set_cache_size_ext", 3},
    {"font_set_cache_size", 2},
    {"sprite_get_tpe", 2},
    {"sprite_set_offset", 3},
    {"sprite_set_bbox_mode", 2},
    {"sprite_set_bbox", 5},
    {"sprite_set_precise", 2},
    {"sprite_set_alpha_from_sprite", 2},
    {"sprite_add", 6},
    {"sprite_create_from_screen", 8},
    {"sprite_add_from_screen", 7},
    {"sprite_create_from_surface", 9},
    {"sprite_add_from_surface", 8},
    {"sprite_replace", 7},
    {"sprite_add_sprite", 1},
    {"sprite_replace_sprite", 2},
    {"sprite_save_strip", 2},
    {"sprite_delete", 1},
    {"sprite_duplicate", 1},
    {"sprite_assign", 2},
    {"sprite_merge", 2},
    {"sprite_save", 3},
    {"sprite_prefetch", 1},
    {"sprite_prefetch_multi", 1},
    {"sprite_flush", 1},
    {"sprite_flush_multi", 1},
    {"background_name", 1},
    {"background_exists", 1},
    {"background_get_name", 1},
    {"background_get_width", 1},
    {"background_get_height", 1},
    {"background_get_transparent", 1},
    {"background_get_smooth", 1},
    {"background_get_preload", 1},
    {"background_set_alpha_from_background", 2},
    {"background_create_color", 3},
    {"background_create_colour", 3},
    {"background_replace", 4},
    {"background_create_from_screen", 6},
    {"background_create_from_surface", 7},
    {"background_create_gradient", 5},
    {"background_add", 3},
    {"background_add_background", 1},
    {"background_replace_background", 2},
    {"background_delete", 1},
    {"background_duplicate", 1},
    {"background_assign", 2},
    {"background_save", 2},
    {"background_prefetch", 1},
    {"background_prefetch_multi", 1},
    {"background_flush", 1},
    {"background_flush_multi", 1},
    {"sound_name", 1},
    {"sound_exists", 1},
    {"sound_get_name", 1},
    {"sound_get_kind", 1},
    {"sound_get_preload", 1},
    {"sound_discard", 1},
    {"sound_restore", 1},
    {"sound_add", 3},
    {"sound_replace", 4},
    {"sound_delete", 1},
    {"audio_delete", 1},
    {"font_name", 1},
    {"font_exists", 1},
    {"font_get_name", 1},
    {"font_get_fontname", 1},
    {"font_get_size", 1},
    {"font_get_bold", 1},
    {"font_get_italic", 1},
    {"font_get_first", 1},
    {"font_get_last", 1},
    {"font_add", 6},
    {"font_replace", 7},
    {"font_add_sprite", 4},
    {"font_add_sprite_ext", 4},
    {"font_replace_sprite", 5},
    {"font_replace_sprite_ext", 5},
    {"font_delete", 1},
    {"script_name", 1},
    {"script_exists", 1},
    {"script_get_name", 1},
    {"script_get_text", 1},
    {"script_execute", -1},
    {"path_name", 1},
    {"path_exists", 1},
    {"path_get_name", 1},
    {"path_get_length", 1},
    {"path_get_time", 2},
    {"path_get_kind", 1},
    {"path_get_closed", 1},
    {"path_get_precision", 1},
    {"path_get_number", 1},
    {"path_get_point_x", 2},
    {"path_get_point_y", 2},
    {"path_get_point_speed", 2},
    {"path_get_x", 2},
    {"path_get_y", 2},
    {"path_get_speed", 2},
    {"path_set_kind", 2},
    {"path_set_closed", 2},
    {"path_set_precision", 2},
    {"path_add", 0},
    {"path_duplicate", 1},
    {"path_assign", 2},
    {"path_append", 2},
    {"path_delete", 1},
    {"path_add_point", 4},
    {"path_insert_point", 5},
    {"path_change_point", 5},
    {"path_delete_point", 2},
    {"path_clear_points", 1},
    {"path_reverse", 1},
    {"path_mirror", 1},
    {"path_flip", 1},
    {"path_rotate", 2},
    {"path_rescale", 3},
    {"path_shift", 3},
    {"timeline_name", 1},
    {"timeline_exists", 1},
    {"timeline_get_name", 1},
    {"timeline_add", 0},
    {"timeline_delete", 1},
    {"timeline_moment_clear", 2},
    {"timeline_clear", 1},
    {"timeline_moment_add", 3},
    {"timeline_moment_add_script", 3},
    {"timeline_size", 1},
    {"timeline_max_moment", 1},
    {"object_name", 1},
    {"object_exists", 1},
    {"object_get_name", 1},
    {"object_get_sprite", 1},
    {"object_get_solid", 1},
    {"object_get_visible", 1},
    {"object_get_depth", 1},
    {"object_set_depth", 2},
    {"object_get_persistent", 1},
    {"object_get_mask", 1},
    {"object_get_parent", 1},
    {"object_get_physics", 1},
    {"object_is_ancestor", 2},
    {"object_set_sprite", 2},
    {"object_set_solid", 2},
    {"object_set_visible", 2},
    {"object_set_persistent", 2},
    {"object_set_mask", 2},
    {"object_set_parent", 2},
    {"object_set_collisions", 2},
    {"object_add", 0},
    {"object_delete", 1},
    {"object_event_clear", 3},
    {"object_event_add", 4},
    {"room_name", 1},
    {"room_exists", 1},
    {"room_get_name", 1},
    {"room_set_width", 2},
    {"room_set_height", 2},
    {"room_set_caption", 2},
    {"room_set_persistent", 2},
    {"room_set_code", 2},
    {"room_set_background_color", 3},
    {"room_set_background_colour", 3},
    {"room_set_background", 12},
    {"room_set_view", 16},
    {"room_set_view_enabled", 2},
    {"room_add", 0},
    {"room_duplicate", 1},
    {"room_assign", 2},
    {"room_instance_add", 4},
    {"room_instance_clear", 1},
    {"room_tile_add", 9},
    {"room_tile_add_ext", 12},
    {"room_tile_clear", 1},
    {"room_get_camera", 2},
    {"asset_get_index", 1},
    {"asset_get_type", 1},
};

// Names listed here are dropped from the expected rows when the version-2 list is built. A further
// name that exists only for version-1 data must be added here as well as to kResourceRows, and the
// row totals in the test adjusted.
bool Version1Only(const std::string& name) { return name == "object_get_depth" || name == "object_set_depth"; }
// The counterpart for the other direction: a name matched here is left out of the version-1 list.
// A name matched by neither function is expected for both versions.
bool Version2Only(const std::string& name) { return name == "room_get_camera"; }

// Copies the rows of kResourceRows that belong to the asked version and keeps their relative
// order, which the comparison with the registered rows relies on.
std::vector<ExpectedRow> ResourceRowsFor(bool version2) {
  std::vector<ExpectedRow> rows;
  for (const ExpectedRow& row : kResourceRows) {
    // Each version excludes the names exclusive to the other. With version2 true, object_get_depth
    // is dropped and room_get_camera passes; with version2 false, room_get_camera is dropped and
    // object_get_depth passes.
    if (version2 ? !Version1Only(row.name) : !Version2Only(row.name)) rows.push_back(row);
  }
  return rows;
}

// The rows a registrar adds after the table's present end, as "name/argc" texts.
std::vector<std::string> RegisteredNames(void (*registrar)()) {
  // Rows from earlier tests or earlier calls may already be in the table, so reading starts at the
  // present end instead of at 0. This lets the resource registrar be run twice in one test with
  // each result seen separately.
  const int first = Code_Function_Count();
  registrar();
  std::vector<std::string> rows;
  // The count is read again after the registrar has run, so the loop covers exactly the rows it
  // added. A registrar that adds nothing gives an empty vector.
  for (int i = first; i < Code_Function_Count(); ++i) {
    const char* name = nullptr;
    // Starts at -2 because -1 is a real count in the expected rows; a count that was never filled
    // in would then show up as "/-2" and not pass for script_execute's.
    int argc = -2;
    // The null in the third place means this output is not wanted; only the name and the argument
    // count are compared.
    Code_Function_GetInfo(i, &name, nullptr, &argc);
    // Joining both parts into one text makes a failed comparison print readable entries, for
    // example "action_move/2" or "script_execute/-1".
    rows.push_back(std::string(name) + "/" + std::to_string(argc));
  }
  return rows;
}

// A template so that it accepts both the raw array kActionRows and the vector from
// ResourceRowsFor. Taking the argument by reference keeps the array from decaying to a pointer,
// which the range-based loop could not walk.
template <typename Rows>
std::vector<std::string> Texts(const Rows& rows) {
  std::vector<std::string> texts;
  // Must build the same format as RegisteredNames, slash included; a change to one side alone
  // makes every row differ.
  for (const ExpectedRow& row : rows) texts.push_back(std::string(row.name) + "/" + std::to_string(row.argc));
  return texts;
}

// Version-2 data: a header of major version 2.
void LoadVersion2Header() {
  // The header goes through the real writer and loader, so the version mode is set by loading data
  // and not by poking a global.
  DataWriter::CDataWriter w;
  DataWriter::GameHeader header;
  header.bytecodeVersion = 15;
  // The major version is the field this helper is about; the check at the end confirms that the
  // loaded header really switches the mode.
  header.major = 2;
  // The lambda takes header by reference, so its fields have to be filled in before this call.
  w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
  std::vector<uint8_t> data = w.Finish();
  // ASSERT macros return from the enclosing function, which is why this helper returns void. They
  // leave only the helper, and the calling test carries on with its next statement.
  ASSERT_TRUE(GEN8_Load(ChunkOf(data, "GEN8")));
  // Confirms the precondition of the version-2 comparison. Without it, a header that loads but
  // leaves the mode off would appear later as a puzzling difference in rows.
  ASSERT_TRUE(GameHeader_Version2Mode());
}

TEST(ActionResourceRegistrationTest, ActionsAreRegisteredInTheirOrderWithTheirCounts) {
  // Pins the length of the expected table itself. If a row were removed from both the table and
  // the registrar, the comparison below would still match, but this count would not.
  EXPECT_EQ(sizeof(kActionRows) / sizeof(kActionRows[0]), 136u);
  // Vector equality checks size, order, names and counts together, so a swapped pair fails just as
  // a missing row does.
  EXPECT_EQ(RegisteredNames(InitActionFunctions), Texts(kActionRows));
}

TEST(ActionResourceRegistrationTest, ResourcesDependOnTheDataVersion) {
  // An earlier test may have left a header loaded, so the version-1 half starts from a reset one.
  // The assertion after it shows that a reset header counts as not version 2.
  GameHeader_Reset();
  ASSERT_FALSE(GameHeader_Version2Mode());
  // Stored as texts before the header changes, so the later registration cannot affect this
  // result.
  const std::vector<std::string> version1 = RegisteredNames(InitResourceFunctions);
  // The full list has 196 rows, and version 1 leaves out room_get_camera: 196 - 1 = 195.
  EXPECT_EQ(version1.size(), 195u);
  EXPECT_EQ(version1, Texts(ResourceRowsFor(false)));

  // Must come before the second registration, because the registrar's choice of rows follows the
  // header loaded at that moment.
  LoadVersion2Header();
  // Runs the same registrar again with nothing cleared in between. Names already in the table are
  // expected to be appended a second time, since only rows past the old end are returned.
  const std::vector<std::string> version2 = RegisteredNames(InitResourceFunctions);
  // Done before the checks, so version-2 mode does not leak into tests that run later in the same
  // process.
  GameHeader_Reset();
  // Version 2 leaves out the two object depth functions: 196 - 2 = 194.
  EXPECT_EQ(version2.size(), 194u);
  EXPECT_EQ(version2, Texts(ResourceRowsFor(true)));
}

}  // namespace
