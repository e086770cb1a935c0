// The placeholders of the platform registrar, the services this platform lacks: each answers 0 or
// nothing whatever it is passed, says no notice, writes no line and raises no error, so a game
// that calls one goes on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Pellux_Rows.h"
#include "Support/LogCapture.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

namespace {

// The placeholder rows, in table order.
const char* const kPlaceholders[] = {
    "Pellux_LoginAchievements",
    "Pellux_LogoutAchievements",
    "Pellux_AchievementsAvailable",
    "achievement_available",
    "achievement_login",
    "achievement_logout",
    "achievement_reset",
    "achievement_show_achievements",
    "achievement_show",
    "achievement_show_leaderboards",
    "achievement_load_friends",
    "achievement_load_leaderboard",
    "achievement_get_pic",
    "achievement_get_info",
    "achievement_load_progress",
    "achievement_send_challenge",
    "achievement_get_challenges",
    "achievement_show_challenge_notifications",
    "Pellux_EnableAds",
    "Pellux_DisableAds",
    "Pellux_LeaveRating",
    "ads_enable",
    "ads_event",
    "ads_event_preload",
    "ads_interstitial_available",
    "ads_interstitial_display",
    "ads_engagement_available",
    "ads_engagement_launch",
    "ads_engagement_active",
    "ads_setup",
    "ads_set_reward_callback",
    "clickable_add",
    "clickable_add_ext",
    "clickable_change",
    "clickable_change_ext",
    "clickable_delete",
    "clickable_exists",
    "clickable_set_style",
    "shop_leave_rating",
    "Pellux_OF_StartDashboard",
    "Pellux_OF_AddAchievement",
    "Pellux_OF_AddLeaderboard",
    "Pellux_OF_SendChallenge",
    "Pellux_OF_SendInvite",
    "Pellux_OF_SendSocial",
    "Pellux_OF_SetURL",
    "Pellux_OF_IsOnline",
    "Pellux_OF_SendChallengeResult",
    "openfeint_start",
    "achievement_map_achievement",
    "achievement_map_leaderboard",
    "openfeint_send_challenge",
    "openfeint_send_invite",
    "openfeint_send_social",
    "openfeint_set_url",
    "achievement_login_status",
    "openfeint_send_result",
    "facebook_init",
    "facebook_login",
    "facebook_graph_request",
    "facebook_dialog",
    "facebook_logout",
    "facebook_launch_offerwall",
    "facebook_post_message",
    "facebook_send_invite",
    "facebook_check_permission",
    "facebook_request_read_permissions",
    "facebook_request_publish_permissions",
};

// Those that answer 0: the nineteen that once answered nothing, then the five that always gave 0.
const std::set<std::string> kAnswerZero = {
    "Pellux_AchievementsAvailable",
    "achievement_get_info",
    "achievement_load_leaderboard",
    "achievement_load_progress",
    "achievement_send_challenge",
    "Pellux_OF_IsOnline",
    "achievement_login_status",
    "ads_interstitial_display",
    "ads_engagement_active",
    "facebook_init",
    "facebook_login",
    "facebook_graph_request",
    "facebook_dialog",
    "facebook_logout",
    "facebook_launch_offerwall",
    "facebook_post_message",
    "facebook_send_invite",
    "facebook_request_read_permissions",
    "facebook_request_publish_permissions",
    "achievement_available",
    "ads_interstitial_available",
    "ads_engagement_available",
    "clickable_exists",
    "facebook_check_permission",
};

// The function table is global, so the fixture swaps it for the length of a test: SetUp copies the
// rows out, empties the table and adds the platform rows, and TearDown does the reverse. A name
// looked up in between can only be a platform row.
class PelluxPlaceholdersTest : public ::testing::Test {
 protected:
  // The platform rows alone in the table; the program's own table comes back afterwards.
  void SetUp() override {
    // The rows are copied in index order. Adding them back in that same order gives each function
    // the id it had before.
    for (int i = 0; i < Code_Function_Count(); ++i) {
      Kept kept;
      const char* name = nullptr;
      Code_Function_GetInfo(i, &name, &kept.body, &kept.argc);
      // The name is copied into a string because the pointer refers to the table's own row, and
      // the table is emptied below.
      kept.name = name;
      m_kept.push_back(kept);
    }
    // The old rows must be out before the platform rows go in, or a lookup could find one of those
    // instead.
    Code_Function_Finish();
    Pellux_AddRows();
  }
  void TearDown() override {
    // The platform rows go first, so that the kept ones start again at index 0 and no row is left
    // in the table twice.
    Code_Function_Finish();
    for (const Kept& kept : m_kept) Code_Function_Add(kept.name.c_str(), kept.body, kept.argc);
  }

 private:
  // What is needed to add a row again: its name, body and argument count. The string owns its
  // text, so a kept row does not depend on the table.
  struct Kept {
    std::string name;
    BuiltinFunctionBody body = nullptr;
    int argc = 0;
  };
  std::vector<Kept> m_kept;
};

TEST_F(PelluxPlaceholdersTest, EachAnswersItsValueWhateverItIsPassedAndSaysNothing) {
  // The counts guard the lists themselves. A set drops duplicates, so a name written twice among
  // the 24 would show here; the other 44 of the 68 must answer nothing.
  ASSERT_EQ(std::size(kPlaceholders), 68u);
  ASSERT_EQ(kAnswerZero.size(), 24u);
  // Every kind a script could pass, in every position: none may stop the game.
  std::vector<ScriptValue> kinds = {value_test::String("qz"), value_test::Real(2.5), value_test::Undefined(),
                                    value_test::Int64(-7),    value_test::Bool(1),   value_test::Int32(3)};
  // Both recorders and the stderr capture start before the first call and are read only after the
  // last, so one line from any call on any of these ways out fails the test.
  const RuntimeErrorCapture errors;
  const ConsoleRecorder consoles;
  testing::internal::CaptureStderr();
  for (const char* name : kPlaceholders) {
    int id = -1;
    // A missing row stops the test, since the id is used for the calls that follow.
    ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
    const char* registered = nullptr;
    BuiltinFunctionBody body = nullptr;
    int argc = 0;
    // Only the argument count is used below; the name and body are asked for because the call
    // fills in all three.
    Code_Function_GetInfo(id, &registered, &body, &argc);
    for (const ScriptValue& kind : kinds) {
      // Each kind is tried with no arguments and with the declared number. A placeholder that
      // declares two is called 6 x 2 = 12 times, half of them with nothing passed.
      for (const int count : {0, argc}) {
        std::vector<ScriptValue> args(static_cast<size_t>(count), kind);
        std::vector<ScriptValue*> pointers;
        // The pointers are taken once args has its final size, so they remain good for the call.
        for (ScriptValue& a : args) pointers.push_back(&a);
        // The result starts undefined, so a placeholder that answers nothing passes by leaving it
        // alone, while one of the 24 has to write a real 0 into it.
        ScriptValue result = value_test::Undefined();
        VM_CallBuiltin(nullptr, nullptr, &result, count, id, pointers.data());
        if (kAnswerZero.count(name)) {
          EXPECT_EQ(result.Kind(), VALUE_REAL) << name;
          EXPECT_EQ(result.real, 0.0) << name;
        } else {
          EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << name;
        }
        // Freed after every call, so that a wrong answer that holds memory does not leak through
        // the loops.
        ScriptValue_FreeToUndefined(&result);
      }
    }
  }
  // This ends the capture as well as returning its text, so it comes after the last call.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "") << "no notice";
  EXPECT_EQ(errors.All(), "") << "no kind refused";
  EXPECT_TRUE(consoles.RunnerLines().empty() && consoles.MessageLines().empty());
  // The argument copies made in the loops are not freed there; the originals are released once,
  // here, when no call needs them any more.
  for (ScriptValue& kind : kinds) ScriptValue_FreeToUndefined(&kind);
}

}  // namespace
