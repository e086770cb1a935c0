// The story room played with no input: the camera the start marker makes carries view 0 from the
// marker through the three waypoints, nearest first, resting at each, then to the heroine, and
// the room hands over to the main menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"

namespace {

// Three rests of three seconds and four glides at most 7.5 px a step fit well within this.
constexpr int kTourFrameLimit = 3000;
// View 0's borders: the followed point stays this far inside the view.
constexpr double kRoomSpeed = 60;
constexpr double kViewBorder = 64, kViewWidth = 800, kViewHeight = 450;

std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value + 0.0);
  return text;
}
// A position to a thousandth: the glide comes within the engine's epsilon of a point.
std::string At(double x, double y) {
  return "(" + Num(std::round(x * 1000) / 1000) + ", " + Num(std::round(y * 1000) / 1000) + ")";
}
double Builtin(CInstance* instance, const char* name, int index = -1) {
  return GameRun_BuiltinReal(instance, name, index);
}
double Real(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }

// Watches the followed camera: where it starts, where it stands on arriving at each waypoint
// (the step its rest begins) and on reaching the heroine, and whether view 0 keeps it in sight.
class CTourWatch {
 public:
  void AfterFrame(std::string& out) {
    const int room = GameRun_Room();
    if (room != res::StoryRoom) {
      if (m_started && !m_left) {
        m_left = true;
        out += "room " + Num(room) + "\n";
      }
      return;
    }
    const int followed = static_cast<int>(Builtin(nullptr, "view_object", 0));
    CInstance* camera = GameRun_Find(followed);
    if (!camera) return;
    // The glide is kept in CurrentX/Y; the followed point stands 32 px above it.
    const double x = Real(camera, kSlot_CurrentX), y = Real(camera, kSlot_CurrentY);
    if (!m_started) {
      m_started = true;
      CInstance* marker = GameRun_First(res::obj_mapCameraStart);
      out += "view 0 follows the start marker's camera: " +
             std::string(marker && Real(marker, kSlot_cameraTarget) == followed ? "yes" : "no") + ", at " + At(x, y) +
             "\n";
      for (CInstance* waypoint : GameRun_Instances(res::obj_mapCameraWaypoint))
        m_waypoints[static_cast<int>(Builtin(waypoint, "id"))] = {Real(waypoint, kSlot_isoX),
                                                                  Real(waypoint, kSlot_isoY)};
    }
    if (!InSight(camera)) ++m_outOfSight;
    const int waypoint = static_cast<int>(Real(camera, kSlot_Waypoint));
    const auto it = m_waypoints.find(waypoint);
    CInstance* resting = it != m_waypoints.end() ? GameRun_Find(waypoint) : nullptr;
    // It has arrived once its rest starts counting down.
    if (resting && waypoint != m_arrived &&
        Real(camera, kSlot_PauseCounter) < Real(resting, kSlot_PauseSeconds) * kRoomSpeed) {
      m_arrived = waypoint;
      out += "rests at waypoint " + At(it->second.first, it->second.second) + ": camera at " + At(x, y) + "\n";
    }
    if (!m_won && GameRun_GlobalReal(kGlobal_ExitTriggered) > 0.5) {
      m_won = true;
      CInstance* heroine = GameRun_Find(static_cast<int>(GameRun_GlobalReal(kGlobal_PlayerID)));
      const double hx = heroine ? Real(heroine, kSlot_isoX) : -1, hy = heroine ? Real(heroine, kSlot_isoY) : -1;
      out += "reaches the heroine at " + At(hx, hy) +
             ": camera within 64 px: " + (std::fabs(x - hx) < 64 && std::fabs(y - hy) < 64 ? "yes" : "no") +
             ", waypoint " + Num(Real(camera, kSlot_Waypoint)) + "\n";
    }
  }
  int OutOfSight() const { return m_outOfSight; }

 private:
  // The followed point within view 0 less its borders.
  static bool InSight(CInstance* camera) {
    const double left = Builtin(nullptr, "view_xview", 0), top = Builtin(nullptr, "view_yview", 0);
    const double x = Builtin(camera, "x"), y = Builtin(camera, "y");
    return x >= left + kViewBorder && x <= left + kViewWidth - kViewBorder && y >= top + kViewBorder &&
           y <= top + kViewHeight - kViewBorder;
  }

  bool m_started = false, m_left = false, m_won = false;
  int m_arrived = -4;
  int m_outOfSight = 0;
  std::map<int, std::pair<double, double>> m_waypoints;
};

}  // namespace

TEST(StoryRoomTourTest, TheCameraFliesFromTheMarkerThroughTheWaypointsToTheHeroineAndTheRoomGoesToTheMenu) {
  const std::string report = GameRun_InChild([]() -> std::string {
    std::string out;
    CTourWatch watch;
    GameRunOptions options;
    options.frameLimit = kTourFrameLimit;
    GameRun_Play(options, [&](int frame) {
      if (frame == ReplayRecord_kRoomFrame) GameRun_GoToRoom(res::StoryRoom);
      watch.AfterFrame(out);
      return GameRun_Room() != res::Main_Menu;
    });
    return out + "frames out of view 0's borders: " + std::to_string(watch.OutOfSight()) + "\n";
  });
  EXPECT_EQ(report,
            "view 0 follows the start marker's camera: yes, at (1520, 192)\n"
            "rests at waypoint (1728, 296): camera at (1728, 296)\n"
            "rests at waypoint (2160, 512): camera at (2160, 512)\n"
            "rests at waypoint (2624, 744): camera at (2624, 744)\n"
            "reaches the heroine at (3008, 936): camera within 64 px: yes, waypoint -4\n"
            "room 1\n"
            "frames out of view 0's borders: 0\n");
}
