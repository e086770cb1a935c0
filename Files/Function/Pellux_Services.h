#pragma once
// The service built-ins of other platforms (achievements and leaderboards, advertising and
// clickables, the social network, phone tiles and a few more): this platform has none of the
// services, so each checks and reads its arguments as the library describes and returns its
// fixed answer. Bodies only: each is swapped into its rows of the platform registrar by name.
// Main thread only.

class CInstance;
struct ScriptValue;

#define SERVICE_BODY(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// "achievement_post", "achievement_increment", "Pellux_PostAchievement", "achievement_post_score",
// "Pellux_PostScore": argument count 2, a name and a number; result 0.
SERVICE_BODY(F_AchievementPost);
// "achievement_event": logs the call on the debug console; result 0.
SERVICE_BODY(F_AchievementEvent);
// Result 0 with nothing else to do: "achievement_available", "Pellux_AchievementsAvailable",
// "achievement_get_info", "achievement_load_leaderboard", "achievement_load_progress",
// "achievement_send_challenge", "achievement_login_status", "Pellux_OF_IsOnline",
// "ads_interstitial_available", "ads_interstitial_display", "ads_engagement_available",
// "ads_engagement_active", "facebook_init", "facebook_login", "facebook_graph_request",
// "facebook_dialog", "facebook_post_message", "facebook_send_invite", "facebook_logout",
// "facebook_launch_offerwall", "facebook_check_permission", "facebook_request_read_permissions",
// "facebook_request_publish_permissions": the platform registrar's placeholder body
// (Pellux_Rows.cpp), which reads its arguments and refuses none.
// "ads_disable", "ads_move", "ads_get_display_width", "ads_get_display_height": the slot (the
// last argument of ads_move, else the first) must be 0..4; the sizes are 0.
SERVICE_BODY(F_AdsSlotCall);
// "facebook_status": "IDLE".
SERVICE_BODY(F_FacebookStatus);
// "winphone_tile_*" with one text argument: checks it, logs the unsupported line.
SERVICE_BODY(F_WinphoneTileTitle);                 // "winphone_tile_title"
SERVICE_BODY(F_WinphoneTileBackTitle);             // "winphone_tile_back_title"
SERVICE_BODY(F_WinphoneTileBackContent);           // "winphone_tile_back_content"
SERVICE_BODY(F_WinphoneTileBackContentWide);       // "winphone_tile_back_content_wide"
SERVICE_BODY(F_WinphoneTileFrontImage);            // "winphone_tile_front_image"
SERVICE_BODY(F_WinphoneTileFrontImageSmall);       // "winphone_tile_front_image_small"
SERVICE_BODY(F_WinphoneTileFrontImageWide);        // "winphone_tile_front_image_wide"
SERVICE_BODY(F_WinphoneTileBackImage);             // "winphone_tile_back_image"
SERVICE_BODY(F_WinphoneTileBackImageWide);         // "winphone_tile_back_image_wide"
SERVICE_BODY(F_WinphoneTileIconImage);             // "winphone_tile_icon_image"
SERVICE_BODY(F_WinphoneTileSmallIconImage);        // "winphone_tile_small_icon_image"
SERVICE_BODY(F_WinphoneTileSmallBackgroundImage);  // "winphone_tile_small_background_image"
// "winphone_tile_count", "winphone_tile_background_color", "winphone_tile_background_colour",
// "winphone_tile_wide_content": only the unsupported line.
SERVICE_BODY(F_WinphoneUnsupported);
// "winphone_tile_cycle_images": 1 to 9 texts, the first a string.
SERVICE_BODY(F_WinphoneTileCycleImages);
// "analytics_event_ext": name, then (text, number) pairs.
SERVICE_BODY(F_AnalyticsEventExt);
// "device_mouse_x_to_gui", "device_mouse_y_to_gui": the device's window position in GUI pixels.
SERVICE_BODY(F_DeviceMouseXToGui);
SERVICE_BODY(F_DeviceMouseYToGui);
// "qxg_player_restarted": 1 in every run after the first of the process.
SERVICE_BODY(F_QxgPlayerRestarted);

#undef SERVICE_BODY
