// A recorded run replays exactly: a world steered by SDL key, text and mouse events through the
// real window pump, and drawing random numbers, is recorded with "-record"; a fresh run of the
// same world with "-playback" (and other live input) saves the same bytes after every step.
#include <SDL.h>

#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Random.h"
#include "Files/IO/IO_Variables.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunWorldFixture.h"
#include "Win32/Window.h"
#include "host/input/Input.h"
#include "host/input/null/NullInput.h"
#include "host/window/sdl/SdlWindow.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using namespace run_world;

constexpr int kReplaySteps = 12;

void Push(SDL_Event event) {
  event.key.windowID = SdlWindow_Native() ? SDL_GetWindowID(SdlWindow_Native()) : 0;
  SDL_PushEvent(&event);
}

// The scripted input of step s, as SDL events.
void Script(int s) {
  SDL_Event event{};
  if (s % 4 == 1) {
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    event.key.keysym.sym = SDLK_a;
    Push(event);
  }
  if (s % 4 == 3) {
    event.type = SDL_KEYUP;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    event.key.keysym.sym = SDLK_a;
    Push(event);
  }
  if (s % 3 == 0) {
    event = SDL_Event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%c", 'a' + s);
    event.text.windowID = SDL_GetWindowID(SdlWindow_Native());
    SDL_PushEvent(&event);
  }
  if (s == 5 || s == 6) {
    event = SDL_Event{};
    event.type = s == 5 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 30 + s;
    event.button.y = 40;
    event.button.windowID = SDL_GetWindowID(SdlWindow_Native());
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 30 + s;
    event.motion.y = 40;
    event.motion.windowID = SDL_GetWindowID(SdlWindow_Native());
    SDL_PushEvent(&event);
  }
}

class InputReplayTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    g_RunOptions.noErrors = true;
    HostInput_UseBackend(NullInput_MakeBackend());
    auto window = SdlWindow_MakeBackend();
    ASSERT_TRUE(window->Start()) << SDL_GetError();
    HostWindow_UseBackend(std::move(window));
    MainWindow_Create(320, 240, MainWindowSettings{});
    ProcessMessages();
  }
  void TearDown() override {
    IO_End();
    g_RunOptions.recording = g_RunOptions.playback = false;
    g_RunOptions.recordFile.clear();
    MainWindow_Destroy();
    HostWindow_Stop();
    HostInput_Stop();
    Buffer_DeleteAll();
    RunWorld::TearDown();
  }

  // The world: one player whose step moves it by random amounts on key A, by the mouse on a
  // click, and by the length of the typed text.
  void LoadWorld() {
    auto player = Obj("obj_player");
    player.events[EVENT_STEP] = {Runs(0, [](CInstance* self, CInstance*) {
      if (IO_KeyPressed('A')) self->m_x += float(Random_Real(10.0));
      if (IO_KeyDown('A')) self->m_speed += 1.0f;
      if (IO_MouseButtonReleased(1, 0)) {
        int32_t x = 0, y = 0;
        IO_GetDeviceMouse(0, &x, &y);
        self->m_y += float(x + y);
      }
      self->m_direction = float(std::string(IO_GetKeyboardString()).size());
    })};
    Load({player}, {Room("rm", {Placed(0, 100001)})});
  }

  // Starts the game afresh and runs it for kSteps steps with the options given; the saved bytes after each step.
  std::vector<std::vector<uint8_t>> Run(bool record, bool playback, const std::string& file, bool scripted) {
    g_RunOptions.recording = record;
    g_RunOptions.playback = playback;
    g_RunOptions.recordFile = file;
    IO_Init();
    Random_SetSeed(1234);
    Run_GameStart();
    std::vector<std::vector<uint8_t>> saves;
    for (int s = 0; s < kReplaySteps; ++s) {
      Script(scripted ? s : s + 1);  // the replay gets other live input, which must not count
      ProcessMessages();
      Frame();
      const int32_t buffer = Buffer_Create(64, 1, 1);
      EXPECT_TRUE(Game_SaveBuffer(buffer));
      IBuffer* const b = Buffer_Get(buffer);
      saves.emplace_back(b->GetData(), b->GetData() + b->GetUsedSize());
      Buffer_Delete(buffer);
    }
    Run_GameEnd();
    IO_End();
    return saves;
  }

  ScopedEnv m_driver{"SDL_VIDEODRIVER", "offscreen"};
  TempFolder m_folder;
};

TEST_F(InputReplayTest, ARecordedRunReplaysWithEqualSavesAfterEveryStep) {
  const std::string file = m_folder.At("run.rec");
  LoadWorld();
  const auto recorded = Run(true, false, file, true);
  ASSERT_EQ(kReplaySteps, int(recorded.size()));
  EXPECT_NE(recorded.front(), recorded.back()) << "the input changed the world";
  IO_Clear();
  const auto replayed = Run(false, true, file, false);
  for (int s = 0; s < kReplaySteps; ++s) EXPECT_EQ(recorded[size_t(s)], replayed[size_t(s)]) << "step " << s;
}

}  // namespace
