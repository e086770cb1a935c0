// The Steam built-ins, in their fixed order. Each answers its fixed value while Steam is not
// initialised, without reading its arguments (only the overlay's first row reads its index
// before the test, so a wrong kind is reported even then). The modules behind the rows are not
// built yet: while Steam is started they say so once and answer the same.
#include "Files/Steam/Steam.h"

#include "Files/Function/Function_Rows.h"

namespace {

constexpr NotBuiltArea kArea{"STEAM", "the Steam library", "its built-ins answer as with Steam not initialised"};

// A row: its not-initialised answer, no argument read. While Steam is started the modules behind
// the rows are not built yet, which is said once.
template <Absent kAbsent>
void F_SteamRow(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* /*args*/) {
  if (Steam_Initialised()) Function_SayNotBuilt(kArea);
  Function_SetAbsent(result, kAbsent);
}

void F_SteamActivateOverlay(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc,
                            ScriptValue* args) {
  if (argc >= 1) Arg_GetInt32(args, 0);
  if (Steam_Initialised()) Function_SayNotBuilt(kArea);
  Function_SetAbsent(result, Absent::MinusOne);
}

void F_SteamInitialised(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                        ScriptValue* /*args*/) {
  Function_SetAbsent(result, Steam_Initialised() ? Absent::One : Absent::Zero);
}

constexpr BuiltinFunctionBody kMinusOne = F_SteamRow<Absent::MinusOne>;
constexpr BuiltinFunctionBody kEmptyText = F_SteamRow<Absent::EmptyText>;
constexpr BuiltinFunctionBody kZero = F_SteamRow<Absent::Zero>;
constexpr BuiltinFunctionBody kMinusOne64 = F_SteamRow<Absent::MinusOne64>;
constexpr BuiltinFunctionBody kUndefined = F_SteamRow<Absent::Undefined>;

constexpr BuiltinRow kRows[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", kMinusOne, 0},
    {"steam_is_overlay_activated", kMinusOne, 0},
    {"steam_get_persona_name", kEmptyText, 0},
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_is_cloud_enabled_for_app", kMinusOne, 0},
    {"steam_is_cloud_enabled_for_account", kMinusOne, 0},
    {"steam_file_persisted", kMinusOne, 1},
    {"steam_get_quota_total", kMinusOne, 0},
    {"steam_get_quota_free", kMinusOne, 0},
    {"steam_file_write", kMinusOne, 3},
    {"steam_file_write_file", kMinusOne, 2},
    {"steam_file_read", kEmptyText, 1},
    {"steam_file_delete", kMinusOne, 1},
    {"steam_file_exists", kMinusOne, 1},
    {"steam_file_size", kMinusOne, 1},
    {"steam_file_share", kMinusOne, 1},
    {"steam_publish_workshop_file", kMinusOne, 4},
    {"steam_is_screenshot_requested", kMinusOne, 0},
    {"steam_send_screenshot", kMinusOne, 3},
    {"steam_is_user_logged_on", kMinusOne, 0},
    {"steam_get_user_steam_id", kMinusOne64, 0},
    {"steam_current_game_language", kEmptyText, 1},
    {"steam_available_languages", kEmptyText, 1},
    {"steam_activate_overlay_browser", kZero, 1},
    {"steam_activate_overlay_user", kZero, 2},
    {"steam_activate_overlay_store", kZero, 1},
    {"steam_get_user_persona_name", kZero, 1},
    {"steam_set_achievement", kMinusOne, 1},
    {"steam_get_achievement", kMinusOne, 1},
    {"steam_clear_achievement", kMinusOne, 1},
    {"steam_set_stat_int", kMinusOne, 2},
    {"steam_set_stat_float", kMinusOne, 2},
    {"steam_set_stat_avg_rate", kMinusOne, 3},
    {"steam_get_stat_int", kMinusOne, 1},
    {"steam_get_stat_float", kMinusOne, 1},
    {"steam_get_stat_avg_rate", kMinusOne, 1},
    {"steam_reset_all_stats", kUndefined, 0},
    {"steam_reset_all_stats_achievements", kUndefined, 0},
    {"steam_stats_ready", kMinusOne, 0},
    {"steam_create_leaderboard", kMinusOne, 3},
    {"steam_upload_score", kMinusOne, 2},
    {"steam_download_scores_around_user", kMinusOne, 3},
    {"steam_download_scores", kMinusOne, 3},
    {"steam_download_friends_scores", kMinusOne, 1},
    {"steam_upload_score_buffer", kMinusOne, 3},
    {"steam_upload_score_ext", kMinusOne, 3},
    {"steam_upload_score_buffer_ext", kMinusOne, 4},
    {"steam_get_app_id", kMinusOne, 0},
    {"steam_get_user_account_id", kMinusOne, 0},
    {"steam_ugc_download", kMinusOne, 2},
    {"steam_ugc_create_item", kMinusOne, 2},
    {"steam_ugc_start_item_update", kUndefined, 2},
    {"steam_ugc_set_item_title", kMinusOne, 2},
    {"steam_ugc_set_item_description", kMinusOne, 2},
    {"steam_ugc_set_item_visibility", kMinusOne, 2},
    {"steam_ugc_set_item_tags", kMinusOne, 2},
    {"steam_ugc_set_item_content", kMinusOne, 2},
    {"steam_ugc_set_item_preview", kMinusOne, 2},
    {"steam_ugc_submit_item_update", kMinusOne, 2},
    {"steam_ugc_get_item_update_progress", kMinusOne, 2},
    {"steam_ugc_subscribe_item", kMinusOne, 1},
    {"steam_ugc_unsubscribe_item", kMinusOne, 1},
    {"steam_ugc_num_subscribed_items", kMinusOne, 0},
    {"steam_ugc_get_subscribed_items", kMinusOne, 1},
    {"steam_ugc_get_item_install_info", kMinusOne, 2},
    {"steam_ugc_get_item_update_info", kMinusOne, 2},
    {"steam_ugc_request_item_details", kMinusOne, 2},
    {"steam_ugc_create_query_user", kMinusOne64, 4},
    {"steam_ugc_create_query_user_ex", kMinusOne64, 7},
    {"steam_ugc_create_query_all", kMinusOne64, 3},
    {"steam_ugc_create_query_all_ex", kMinusOne64, 5},
    {"steam_ugc_query_set_cloud_filename_filter", kMinusOne, 2},
    {"steam_ugc_query_set_match_any_tag", kMinusOne, 2},
    {"steam_ugc_query_set_search_text", kMinusOne, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", kMinusOne, 2},
    {"steam_ugc_query_add_required_tag", kMinusOne, 2},
    {"steam_ugc_query_add_excluded_tag", kMinusOne, 2},
    {"steam_ugc_query_set_return_long_description", kMinusOne, 2},
    {"steam_ugc_query_set_return_total_only", kMinusOne, 2},
    {"steam_ugc_query_set_allow_cached_response", kMinusOne, 2},
    {"steam_ugc_send_query", kMinusOne, 1},
};
static_assert(std::size(kRows) == 82, "the registrar's table has 82 rows");

}  // namespace

void InitSteamFunctions() {
  Steam_Init();
  Function_AddRows(kRows);
}
