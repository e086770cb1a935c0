// A seeded world of 10,000 instances stepped 100 times through the whole game step: their
// alarms create and destroy instances, a quarter of them follow a path, and every event that
// runs is traced with the step and the instance id. The trace and the instances' save records
// after the last step must stay byte for byte what the fixture holds (their SHA-1 digests, and
// the trace's first 1,000 lines to show where a change begins), whatever the instance record's
// layout.
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Random.h"
#include "Files/Run/RunWorldFixture.h"
#include "Files/Support/Digest.h"
#include "WorldTraceFixture.h"

namespace {

using namespace run_world;

constexpr int kInstances = 10000;
constexpr int kTraceSteps = 100;
constexpr int kHeadLines = 1000;
constexpr int32_t kSeed = 20261212;

// The trace: every line goes into the digest; the first kHeadLines are kept.
class CTrace {
 public:
  CTrace() { SHA1_Reset(&m_digest); }
  void Line(const char* event, const CInstance* self) {
    const std::string line = "step " + std::to_string(g_StepCounter) + " " + event + " " + std::to_string(self->m_id) +
                             " " + std::to_string(static_cast<int>(self->m_x)) + "," +
                             std::to_string(static_cast<int>(self->m_y)) + "\n";
    SHA1_Input(&m_digest, reinterpret_cast<const uint8_t*>(line.data()), static_cast<int64_t>(line.size()));
    if (m_lines < kHeadLines) m_head += line;
    ++m_lines;
  }
  std::string Digest() { return DigestOf(&m_digest); }
  const std::string& Head() const { return m_head; }

  static std::string DigestOf(SHA1Context* context) {
    SHA1_Result(context);
    char text[41];
    SHA1_DigestText(*context, text);
    return text;
  }

 private:
  SHA1Context m_digest{};
  std::string m_head;
  int m_lines = 0;
};

// The first line where two texts differ, for the failure message.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  size_t line = 1;
  for (size_t at = 0; at < expected.size() && at < actual.size(); ++at) {
    if (expected[at] != actual[at]) {
      const size_t start = actual.rfind('\n', at) == std::string::npos ? 0 : actual.rfind('\n', at) + 1;
      return "line " + std::to_string(line) + ": " + actual.substr(start, actual.find('\n', at) - start);
    }
    if (expected[at] == '\n') ++line;
  }
  return expected.size() == actual.size() ? "none" : "at the end of line " + std::to_string(line);
}

class WorldTraceTest : public RunWorld {
 protected:
  CTrace m_trace;
};

TEST_F(WorldTraceTest, SeededWorldKeepsItsTraceAndSaveBytes) {
  DataWriter::ObjectRecord walker = Obj("o_walker");
  walker.events[kCreate] = {Runs(0, [this](CInstance* self, CInstance*) {
    m_trace.Line("create", self);
    self->WriteAlarm(0, 1 + static_cast<int32_t>(Random_Int(30)));
    if (self->m_id % 4 == 0) self->StartPath(0, 2.0f, 1.0f, 0.0f, true, PATH_END_RESTART);
  })};
  walker.events[kDestroy] = {Runs(0, [this](CInstance* self, CInstance*) { m_trace.Line("destroy", self); })};
  walker.events[kAlarm] = {Runs(0, [this](CInstance* self, CInstance*) {
    m_trace.Line("alarm", self);
    const uint32_t roll = Random_Int(10);
    if (roll == 0) {
      Command_Destroy(self);
    } else if (roll == 1) {
      Command_Create(0, self->m_x + 8.0f, self->m_y);
      self->WriteAlarm(0, 1 + static_cast<int32_t>(Random_Int(30)));
    } else {
      self->WriteAlarm(0, 1 + static_cast<int32_t>(Random_Int(30)));
    }
  })};
  walker.events[kStep] = {Runs(kStepNormal, [this](CInstance* self, CInstance*) {
    m_trace.Line("step", self);
    if (self->m_pathIndex < 0) self->MoveTo(self->m_x + static_cast<float>(self->m_id % 3 - 1), self->m_y + 1.0f);
  })};
  walker.events[kOther] = {Runs(kEndOfPath, [this](CInstance* self, CInstance*) { m_trace.Line("path end", self); })};
  DataWriter::PathRecord path;
  path.name = "pth_loop";
  path.closed = false;
  path.points = {{0, 0, 100}, {40, 0, 100}, {40, 30, 100}};
  Load({walker}, {Room("rm_world")}, {path});
  Run_GameStart();
  Random_SetSeed(kSeed);
  for (int i = 0; i < kInstances; ++i) {
    // y first, as the committed trace was made: a call's arguments have no order of their own.
    const auto y = static_cast<float>(Random_Int(1000));
    const auto x = static_cast<float>(Random_Int(1000));
    Command_Create(0, x, y);
  }
  for (int step = 0; step < kTraceSteps; ++step) DoAStep();

  Buffer_Standard save(0, BUFFER_GROW, 1);
  int saved = 0;
  for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
    instance->SaveToBuffer(&save);
    ++saved;
  }
  SHA1Context saveDigest;
  SHA1_Reset(&saveDigest);
  SHA1_Input(&saveDigest, save.GetData(), save.GetPosition());

  EXPECT_GT(saved, kInstances / 2);
  EXPECT_EQ(m_trace.Head(), std::string(kWorldTraceHead))
      << "first difference at " << FirstDifference(kWorldTraceHead, m_trace.Head());
  EXPECT_EQ(m_trace.Digest(), kWorldTraceSha1);
  EXPECT_EQ(CTrace::DigestOf(&saveDigest), kWorldSaveSha1) << saved << " instances saved";
}

}  // namespace
