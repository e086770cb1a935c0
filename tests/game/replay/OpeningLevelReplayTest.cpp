// The first level's committed record played back: the camera, her first placement, the two
// cats carried onto their switches, the whole garden bloomed, the fruit, the exit and the
// level-end menu; and two playbacks that end with the same saved game.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ReplayFixture.h"

using namespace replay;

namespace {

int IdOf(CInstance* instance) { return static_cast<int>(Builtin(instance, "id")); }

// Watches the level as the record plays it and writes what the checks compare.
class COpeningWatch {
 public:
  void AfterFrame(int frame, std::string& out) {
    if (GameRun_Room() != kOpeningLevel) return;
    CInstance* heroine = GameRun_Find(static_cast<int>(GameRun_GlobalReal(kGlobal_PlayerID)));
    // The room starts at the end of a frame: its first step runs in the frame after.
    if (m_firstFrame < 0) {
      m_firstFrame = frame;
      CInstance* camera = GameRun_First(res::obj_cameraTarget);
      out += "camera target made at (" + Num(Builtin(camera, "xstart")) + ", " + Num(Builtin(camera, "ystart")) +
             "), followed: " + (camera && Builtin(nullptr, "view_object", 0) == IdOf(camera) ? "yes" : "no") + "\n";
      for (CInstance* cat : GameRun_Instances(res::obj_mapCat))
        m_cats[IdOf(cat)] = CellOf(Real(cat, kSlot_currentTile));
    } else if (frame == m_firstFrame + 1) {
      CInstance* figure = GameRun_Find(static_cast<int>(Real(heroine, kSlot_isoObject)));
      CInstance* shadow = GameRun_Find(static_cast<int>(Real(heroine, kSlot_isoShadow)));
      out += "after her first step: figure (" + Num(Builtin(figure, "x")) + ", " + Num(Builtin(figure, "y")) +
             "), shadow (" + Num(Builtin(shadow, "x")) + ", " + Num(Builtin(shadow, "y")) + ")\n";
    }
    for (auto& [id, start] : m_cats) {
      CInstance* cat = GameRun_Find(id);
      if (cat && heroine && Real(cat, kSlot_CarriedBy) == IdOf(heroine) && !m_carried.count(id)) {
        m_carried[id] = true;
        out += "she lifts the cat from " + start + "\n";
      }
    }
    if (!m_ended && GameRun_First(res::obj_LevelEndMenu)) {
      m_ended = true;
      out += "level-end menu\n";
    }
  }

  // What the level looks like once the record has played out.
  std::string End() const {
    std::string out;
    for (const auto& [id, start] : m_cats) {
      out += "cat from " + start + " rests on " + CellOf(Real(GameRun_Find(id), kSlot_currentTile)) + "\n";
    }
    out += "squares " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTouched)) + " of " +
           Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal)) + ", exit triggered " +
           Num(GameRun_GlobalReal(kGlobal_ExitTriggered)) + ", score " + Num(Builtin(nullptr, "score")) + "\n";
    return out;
  }

 private:
  int m_firstFrame = -1;
  std::map<int, std::string> m_cats;
  std::map<int, bool> m_carried;
  bool m_ended = false;
};

// Plays the whole record and reports the watch, ending with the saved game's fingerprint.
std::string PlayOpeningLevel(bool gl) {
  COpeningWatch watch;
  int steps = 0;
  {
    std::string bytes, error;
    if (ReplayRecord_ReadGz(RecordPath("opening_level"), &bytes, &error)) steps = ReplayRecord_Steps(bytes);
  }
  return PlayLevel("opening_level", kOpeningLevel, 0, gl, [&](int frame, std::string& out) {
    watch.AfterFrame(frame, out);
    if (frame == steps) out += watch.End() + "save " + Fingerprint(SaveBytes()) + "\n";
  });
}

std::string WithoutSave(const std::string& report) { return report.substr(0, report.find("save ")); }

}  // namespace

TEST(OpeningLevelReplayTest, TheRecordFinishesTheLevelAndTwoPlaybacksSaveTheSameGame) {
  // GL on llvmpipe where it is affordable; the sanitizers' build plays both on the null device.
  const std::string onGl = PlayOpeningLevel(!kSanitized);
  EXPECT_EQ(WithoutSave(onGl),
            "camera target made at (432, 2972), followed: yes\n"
            "after her first step: figure (432, 2716), shadow (432, 2712)\n"
            "she lifts the cat from (12,17)\n"
            "she lifts the cat from (22,10)\n"
            "level-end menu\n"
            "cat from (12,17) rests on (16,10)\n"
            "cat from (22,10) rests on (23,10)\n"
            "squares 102 of 102, exit triggered 1, score 600\n");
  EXPECT_NE(std::string::npos, SaveLine(onGl).find(" bytes ")) << onGl;
  // The same record on the null device saves the same game.
  const std::string onNull = PlayOpeningLevel(false);
  EXPECT_EQ(SaveLine(onGl), SaveLine(onNull)) << onNull;
}
