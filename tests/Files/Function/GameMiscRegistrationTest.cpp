// The game-control and miscellaneous registrars: exactly their names, in their order, with their
// argument counts, for version-1 and version-2 headers, and without the external-call rows when
// the game may not load native libraries (the header's flag or "-steam").
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/GameHeader.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

using NamedRow = std::pair<std::string, int>;

// Checks what the two registrars append to the built-in table under different game headers. For
// each header case the fixture writes a GEN8 chunk in memory, loads it and sets the run option,
// since the registrars decide by this global state which rows to add. The test then notes the
// table's length, runs a registrar and compares the new rows with the lists here, first for the
// game area and then for the miscellaneous one. The comparison is exact, so adding, moving or
// changing a row means editing these lists in the same order.
const std::vector<NamedRow> kGameRows = {
    {"move_random", 2},
    {"place_free", 2},
    {"place_empty", 2},
    {"place_meeting", 3},
    {"place_snapped", 2},
    {"move_snap", 2},
    {"move_towards_point", 3},
    {"move_contact", 1},
    {"move_contact_solid", 2},
    {"move_contact_all", 2},
    {"move_outside_solid", 2},
    {"move_outside_all", 2},
    {"move_bounce", 1},
    {"move_bounce_solid", 1},
    {"move_bounce_all", 1},
    {"move_wrap", 3},
    {"motion_set", 2},
    {"motion_add", 2},
    {"distance_to_point", 2},
    {"distance_to_object", 1},
    {"path_start", 4},
    {"path_end", 0},
    {"mp_linear_step", 4},
    {"mp_linear_path", 5},
    {"mp_linear_step_object", 4},
    {"mp_linear_path_object", 5},
    {"mp_potential_settings", 4},
    {"mp_potential_step", 4},
    {"mp_potential_path", 6},
    {"mp_potential_step_object", 4},
    {"mp_potential_path_object", 6},
    {"mp_grid_create", 6},
    {"mp_grid_destroy", 1},
    {"mp_grid_clear_all", 1},
    {"mp_grid_clear_cell", 3},
    {"mp_grid_clear_rectangle", 5},
    {"mp_grid_add_cell", 3},
    {"mp_grid_get_cell", 3},
    {"mp_grid_add_rectangle", 5},
    {"mp_grid_add_instances", 3},
    {"mp_grid_path", 7},
    {"mp_grid_draw", 1},
    {"mp_grid_to_ds_grid", 1},
    {"collision_point", 5},
    {"collision_rectangle", 7},
    {"collision_circle", 6},
    {"collision_ellipse", 7},
    {"collision_line", 7},
    {"instance_find", 2},
    {"instance_exists", 1},
    {"instance_number", 1},
    {"instance_position", 3},
    {"instance_nearest", 3},
    {"instance_furthest", 3},
    {"instance_place", 3},
    {"instance_create", 3},
    {"instance_create_depth", 4},
    {"instance_create_layer", 4},
    {"instance_copy", 1},
    {"instance_change", 2},
    {"instance_destroy", 0},
    {"instance_sprite", 1},
    {"position_empty", 2},
    {"position_meeting", 3},
    {"position_destroy", 2},
    {"position_change", 4},
    {"instance_id_get", 1},
    {"instance_deactivate_all", 1},
    {"instance_deactivate_object", 1},
    {"instance_deactivate_region", 6},
    {"instance_activate_all", 0},
    {"instance_activate_object", 1},
    {"instance_activate_region", 5},
    {"room_goto", 1},
    {"room_goto_previous", 0},
    {"room_goto_next", 0},
    {"room_previous", 1},
    {"room_next", 1},
    {"room_restart", 0},
    {"game_end", 0},
    {"game_restart", 0},
    {"game_load", 1},
    {"game_save", 1},
    {"game_save_buffer", 1},
    {"game_load_buffer", 1},
    {"transition_define", 2},
    {"transition_exists", 1},
    {"sleep", 1},
    {"point_in_rectangle", 6},
    {"point_in_triangle", 8},
    {"point_in_circle", 5},
    {"rectangle_in_rectangle", 8},
    {"rectangle_in_triangle", 10},
    {"rectangle_in_circle", 7},
};

// A count of -1 marks a row that takes any number of arguments. The numbered external_call rows
// take one more than their number, so external_call8 takes 9. The external_define rows take three
// more up to external_define4 with 7, but from external_define5 on they are registered with 3.
const std::vector<NamedRow> kMiscRows = {
    {"event_inherited", 0},
    {"event_perform", 2},
    {"event_user", 1},
    {"event_perform_object", 3},
    {"external_define", -1},
    {"external_call", -1},
    {"external_free", 1},
    {"external_define0", 3},
    {"external_call0", 1},
    {"external_define1", 4},
    {"external_call1", 2},
    {"external_define2", 5},
    {"external_call2", 3},
    {"external_define3", 6},
    {"external_call3", 4},
    {"external_define4", 7},
    {"external_call4", 5},
    {"external_define5", 3},
    {"external_call5", 6},
    {"external_define6", 3},
    {"external_call6", 7},
    {"external_define7", 3},
    {"external_call7", 8},
    {"external_define8", 3},
    {"external_call8", 9},
    {"window_handle", 0},
    {"window_device", 0},
    {"show_debug_message", 1},
    {"show_debug_overlay", 1},
    {"debug_event", 1},
    {"set_program_priority", 1},
    {"set_application_title", 1},
    {"alarm_set", 2},
    {"alarm_get", 1},
    {"variable_global_exists", 1},
    {"variable_global_get", 1},
    {"variable_global_array_get", 2},
    {"variable_global_array2_get", 3},
    {"variable_global_set", 2},
    {"variable_global_array_set", 3},
    {"variable_global_array2_set", 4},
    {"variable_local_exists", 1},
    {"variable_local_get", 1},
    {"variable_local_array_get", 2},
    {"variable_local_array2_get", 3},
    {"variable_local_set", 2},
    {"variable_local_array_set", 3},
    {"variable_local_array2_set", 4},
    {"clipboard_has_text", 0},
    {"clipboard_set_text", 1},
    {"clipboard_get_text", 0},
    {"date_current_datetime", 0},
    {"date_current_date", 0},
    {"date_current_time", 0},
    {"date_create_datetime", 6},
    {"date_create_date", 3},
    {"date_create_time", 3},
    {"date_valid_datetime", 6},
    {"date_valid_date", 3},
    {"date_valid_time", 3},
    {"date_inc_year", 2},
    {"date_inc_month", 2},
    {"date_inc_week", 2},
    {"date_inc_day", 2},
    {"date_inc_hour", 2},
    {"date_inc_minute", 2},
    {"date_inc_second", 2},
    {"date_get_year", 1},
    {"date_get_month", 1},
    {"date_get_week", 1},
    {"date_get_day", 1},
    {"date_get_hour", 1},
    {"date_get_minute", 1},
    {"date_get_second", 1},
    {"date_get_weekday", 1},
    {"date_get_day_of_year", 1},
    {"date_get_hour_of_year", 1},
    {"date_get_minute_of_year", 1},
    {"date_get_second_of_year", 1},
    {"date_year_span", 2},
    {"date_month_span", 2},
    {"date_week_span", 2},
    {"date_day_span", 2},
    {"date_hour_span", 2},
    {"date_minute_span", 2},
    {"date_second_span", 2},
    {"date_compare_datetime", 2},
    {"date_compare_date", 2},
    {"date_compare_time", 2},
    {"date_date_of", 1},
    {"date_time_of", 1},
    {"date_datetime_string", 1},
    {"date_date_string", 1},
    {"date_time_string", 1},
    {"date_days_in_month", 1},
    {"date_days_in_year", 1},
    {"date_leap_year", 1},
    {"date_is_today", 1},
    {"date_set_timezone", 1},
    {"date_get_timezone", 0},
    {"game_set_speed", 2},
    {"game_get_speed", 2},
};

// The bit of the header's info flags that forbids native libraries. It is not part of the 0x8BA
// used below, so adding it gives 0x18BA and changes nothing else.
constexpr uint32_t kNoExternalLibraries = 0x1000;

// The table's rows from index `first` on as (name, count); other suites' rows before it stay.
std::vector<NamedRow> TableFrom(int first) {
  std::vector<NamedRow> rows;
  // `first` has to be the table's length read before the registrar ran; taken afterwards, it would
  // give an empty list.
  for (int i = first; i < Code_Function_Count(); ++i) {
    const char* name = nullptr;
    int argc = 0;
    Code_Function_GetInfo(i, &name, nullptr, &argc);
    // The name is copied into a string, so the rows compare by text and not by pointer.
    rows.emplace_back(name, argc);
  }
  return rows;
}

// Derives the expected list for a sandboxed game and keeps the order of the remaining rows.
std::vector<NamedRow> WithoutExternal(const std::vector<NamedRow>& rows) {
  std::vector<NamedRow> kept;
  for (const NamedRow& row : rows) {
    // rfind with position 0 can only match at the very start, so it tests for the prefix:
    // "external_call" gives 0 and is dropped, "event_user" gives npos and is kept.
    if (row.first.rfind("external_", 0) != 0) kept.push_back(row);
  }
  return kept;
}

// One combination of header and run option together with the result expected from it.
struct HeaderCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // differ between the cases.
  const char* label;
  uint32_t major;
  uint32_t infoFlags;
  // Stands for the command-line option, which is independent of the header's flag.
  bool steam;
  // The expected outcome, not an input: true when either the flag or the option rules out the
  // external rows. It is stated separately so that the test does not repeat the registrar's own
  // decision.
  bool sandboxed;
};

// Puts the header and the run option in place before the body runs. It does not empty the built-in
// table, so rows pile up from case to case and the test looks only at those added after its own
// starting index.
class GameMiscRegistrationTest : public ::testing::TestWithParam<HeaderCase> {
 protected:
  void SetUp() override {
    const HeaderCase& c = GetParam();
    DataWriter::CDataWriter w;
    DataWriter::GameHeader header;
    header.major = c.major;
    header.infoFlags = c.infoFlags;
    w.Chunk("GEN8", [&](DataWriter::CDataWriter& chunk) { DataWriter::WriteGEN8(chunk, header); });
    // Kept in a member so that the chunk's bytes stay alive for the whole test.
    m_data = w.Finish();
    // Starts from a blank header, so that nothing from another suite's header decides which rows
    // are registered.
    GameHeader_Reset();
    // The pre-pass comes before the full load of the same chunk. If either fails, the assertion
    // ends SetUp and the test body is skipped, but TearDown still runs.
    ASSERT_TRUE(GameHeader_PrePass(ChunkOf(m_data, "GEN8")));
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")));
    // A global option, which TearDown has to set back or later suites would register without the
    // external rows.
    g_RunOptions.noExternalLibraries = c.steam;
  }
  void TearDown() override {
    g_RunOptions.noExternalLibraries = false;
    GameHeader_Reset();
  }
  std::vector<uint8_t> m_data;
};

TEST_P(GameMiscRegistrationTest, RegistersTheAreasRowsInOrderWithTheirCounts) {
  const HeaderCase& c = GetParam();
  // Makes sure that the header really took effect; otherwise the version 2 case could pass while
  // running as version 1.
  ASSERT_EQ(GameHeader_Version2Mode(), c.major >= 2);
  const int gameFirst = Code_Function_Count();
  InitGameFunctions();
  EXPECT_EQ(TableFrom(gameFirst), kGameRows);
  // Read again after the game area, so the second comparison starts just behind the game rows.
  const int miscFirst = Code_Function_Count();
  InitMiscFunctions();
  const std::vector<NamedRow> expected = c.sandboxed ? WithoutExternal(kMiscRows) : kMiscRows;
  // Guards the expected list itself. There are 21 external rows: define, call and free without a
  // number, and nine numbered pairs from 0 to 8. That leaves 102 - 21 = 81.
  EXPECT_EQ(expected.size(), c.sandboxed ? 81u : 102u);
  EXPECT_EQ(TableFrom(miscFirst), expected);
}

// The first two cases differ only in the major version and expect the same rows. The last two
// forbid native libraries in one way each, so a registrar that heeded only the flag or only the
// option would fail one of them.
INSTANTIATE_TEST_SUITE_P(
    Headers, GameMiscRegistrationTest,
    ::testing::Values(HeaderCase{"version1", 1, 0x8BA, false, false}, HeaderCase{"version2", 2, 0x8BA, false, false},
                      HeaderCase{"version1Sandboxed", 1, 0x8BA | kNoExternalLibraries, false, true},
                      HeaderCase{"steamOption", 1, 0x8BA, true, true}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.label; });

}  // namespace
