// The music player: a persistent object that keeps a silence at each room start and after each
// finished track, plays the main menu's track or the level playlist, plays requested jingles at
// once (fading out what plays), dims the music under the pause menu, holds a jingle while a menu
// is open and fades out when the room is about to end. The four scripts are its interface.
#include <algorithm>
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/controller/ControllerSupport.h"

namespace {

constexpr double kSongDelaySeconds = 5.0;
constexpr double kSongDelayAfterRoomChange = 1.0;
constexpr double kRoomDelaySeconds = 2.0;
constexpr double kMusicVolume = 0.6;
constexpr double kPausedShare = 0.2;  // of the music volume while the pause menu is open
constexpr double kMusicPriority = 1000.0;
// Below this gain a fading voice counts as silent and is stopped; at or below this volume nothing
// new starts.
constexpr double kSilentGain = 0.01;
// Fade lengths in milliseconds per unit of gain to cover.
constexpr double kRequestFadeMsPerGain = 200.0;
constexpr double kFadeMsPerGain = 500.0;

double Slot(CInstance* self, int slot) { return gm::Slot(self, slot); }
using gm::IsNoone;
// playingRequest and roomEnding hold 0 or 1; their tests look at the whole number.
int32_t WholeOf(CInstance* self, int slot) { return Real_TruncateToInt32(Slot(self, slot)); }

bool SoundExists(CInstance* self, CInstance* other, double sound) {
  return gm::Call(g_builtin_audio_exists, self, other, {sound}).True();
}
bool PauseMenuOpen(CInstance* self, CInstance* other) { return gm::InstanceExists(self, other, res::obj_pauseMenu); }
void Gain(CInstance* self, CInstance* other, double voice, double gain, double ms) {
  gm::Call(g_builtin_audio_sound_gain, self, other, {voice, gain, ms});
}

// The music object's instance, or noone before Main_Menu was first entered.
double MusicInstance(CInstance* self, CInstance* other) {
  return gm::CallReal(g_builtin_instance_find, self, other, {res::obj_gameMusic, 0.0});
}

// Sends the active voice towards target (when it is not already headed there) over fade
// milliseconds per unit of gain between its present gain and the target.
void FadeTowards(CInstance* self, CInstance* other, double voice, double gain, double target) {
  if (gm::Eq(Slot(self, kSlot_targetGain), target)) return;
  gm::SetSlot(self, kSlot_targetGain, target);
  Gain(self, other, voice, target, kFadeMsPerGain * std::fabs(target - gain));
}

// Step 4: follows the active voice; returns with activeTrack noone when it has ended or faded out.
void TendActiveVoice(CInstance* self, CInstance* other) {
  const double voice = Slot(self, kSlot_activeTrack);
  if (!gm::Call(g_builtin_audio_is_playing, self, other, {voice}).True()) {
    gm::SetSlot(self, kSlot_quietTimeCounter, Slot(self, kSlot_songDelaySeconds) * gm::RoomSpeed(self));
    gm::SetSlot(self, kSlot_activeTrack, gm::kNoone);
    return;
  }
  if (gm::Call(g_builtin_audio_is_paused, self, other, {voice}).True()) {
    gm::Call(g_builtin_audio_resume_sound, self, other, {voice});
  }
  const double gain = gm::CallReal(g_builtin_audio_sound_get_gain, self, other, {voice});
  if (gm::Lt(gain, kSilentGain)) {
    gm::Call(g_builtin_audio_stop_sound, self, other, {voice});
    gm::SetSlot(self, kSlot_activeTrack, gm::kNoone);
    return;
  }
  const double requested = Slot(self, kSlot_requestedTrack);
  if (!IsNoone(requested) && SoundExists(self, other, requested)) {
    // A request waits for this voice to fade out quickly; it starts in the step that stops it.
    if (gm::Ne(Slot(self, kSlot_targetGain), 0.0)) {
      gm::SetSlot(self, kSlot_targetGain, 0.0);
      Gain(self, other, voice, 0.0, kRequestFadeMsPerGain * gain);
    }
  } else if (WholeOf(self, kSlot_roomEnding) == 0 || WholeOf(self, kSlot_playingRequest) == 1) {
    const double volume = Slot(self, kSlot_musicVolumeLevel);
    FadeTowards(self, other, voice, gain, PauseMenuOpen(self, other) ? Slot(self, kSlot_pausedVolumeLevel) : volume);
  } else if (gm::Ne(Slot(self, kSlot_targetGain), 0.0)) {
    // The room is ending under a background track: fade it out and start nothing after it.
    gm::SetSlot(self, kSlot_targetGain, 0.0);
    Gain(self, other, voice, 0.0, kFadeMsPerGain * gain);
  }
}

// Step 5: the sound to start now that nothing plays, noone for none.
double NextTrack(CInstance* self, CInstance* other) {
  gm::SetSlot(self, kSlot_playingRequest, 0.0);
  const double requested = Slot(self, kSlot_requestedTrack);
  if (!IsNoone(requested) && SoundExists(self, other, requested)) {
    gm::SetSlot(self, kSlot_playingRequest, 1.0);
    gm::SetSlot(self, kSlot_requestedTrack, gm::kNoone);
    return requested;
  }
  if (gm::Ne(Slot(self, kSlot_quietTimeCounter), 0.0) || gm::Truth(Slot(self, kSlot_roomEnding))) return gm::kNoone;
  const double room = gm::GetReal(self, g_variable_room);
  if (gm::Eq(room, rooms::kMainMenu)) return Slot(self, kSlot_mainMenuTrack);
  if (gm::Eq(room, rooms::kOpeningLogo)) return gm::kNoone;
  ScriptValue& tracks = gm::Self(self, kSlot_musicTracks);
  const double count = gm::CallReal(g_builtin_array_length_1d, self, other, {gm::Value(tracks)});
  const double index = std::floor(std::fmod(Slot(self, kSlot_lastMusicTrackIndex) + 1.0, count));
  gm::SetSlot(self, kSlot_lastMusicTrackIndex, index);
  if (gm::Ge(index, 0.0) && gm::Lt(index, count)) {
    const gm::Value track = gm::At(tracks, Real_TruncateToInt32(index));
    if (!gm::Call(g_builtin_is_undefined, self, other, {track}).True()) return track.Real();
  }
  return gm::kNoone;
}

}  // namespace

void ozl_Object_obj_gameMusic_Create_0(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameMusic_Create_0].name);
  ScriptValue& tracks = gm::Self(self, kSlot_musicTracks);
  gm::PutAt(tracks, 0, res::mus_vellico_HappyTune);
  gm::PutAt(tracks, 1, res::mus_vellico_BGMPopVer);
  gm::PutAt(tracks, 2, res::mus_vellico_funbgm);
  gm::PutAt(tracks, 3, res::mus_vellico_funbgm2);
  gm::SetSlot(self, kSlot_lastMusicTrackIndex, 0.0);
  gm::SetSlot(self, kSlot_mainMenuTrack, res::mus_vellico_journey);
  gm::SetSlot(self, kSlot_songDelaySeconds, kSongDelaySeconds);
  gm::SetSlot(self, kSlot_roomDelaySeconds, kRoomDelaySeconds);
  gm::SetSlot(self, kSlot_quietTimeCounter, kRoomDelaySeconds * gm::RoomSpeed(self));
  gm::SetSlot(self, kSlot_activeTrack, gm::kNoone);
  gm::SetSlot(self, kSlot_requestedTrack, gm::kNoone);
  gm::SetSlot(self, kSlot_musicVolumeLevel, kMusicVolume);
  gm::SetSlot(self, kSlot_pausedVolumeLevel, kMusicVolume * kPausedShare);
  gm::SetSlot(self, kSlot_targetGain, kMusicVolume);
  gm::SetSlot(self, kSlot_musicPriority, kMusicPriority);
  gm::SetSlot(self, kSlot_roomEnding, 0.0);
  gm::SetSlot(self, kSlot_playingRequest, 0.0);
}

void ozl_Object_obj_gameMusic_Other_4(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameMusic_Other_4].name);
  gm::SetSlot(self, kSlot_quietTimeCounter, Slot(self, kSlot_roomDelaySeconds) * gm::RoomSpeed(self));
  gm::SetSlot(self, kSlot_targetGain, Slot(self, kSlot_musicVolumeLevel));
}

void ozl_Object_obj_gameMusic_Other_5(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameMusic_Other_5].name);
  gm::Call(g_builtin_audio_stop_all, self, other);
  gm::SetSlot(self, kSlot_activeTrack, gm::kNoone);
  gm::SetSlot(self, kSlot_requestedTrack, gm::kNoone);
  gm::SetSlot(self, kSlot_songDelaySeconds, kSongDelayAfterRoomChange);
  gm::SetSlot(self, kSlot_quietTimeCounter, Slot(self, kSlot_roomDelaySeconds) * gm::RoomSpeed(self));
  gm::SetSlot(self, kSlot_targetGain, Slot(self, kSlot_musicVolumeLevel));
  gm::SetSlot(self, kSlot_roomEnding, 0.0);
  gm::SetSlot(self, kSlot_playingRequest, 0.0);
}

void ozl_Object_obj_gameMusic_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameMusic_Step_0].name);
  trace.SetLine(1);
  const double quiet = Slot(self, kSlot_quietTimeCounter);
  if (gm::Gt(quiet, 0.0)) gm::SetSlot(self, kSlot_quietTimeCounter, std::max(quiet - 1.0, 0.0));

  trace.SetLine(2);
  if (WholeOf(self, kSlot_playingRequest) == 1 && gm::MenuOpen(self)) {
    // A jingle waits under a menu.
    const double voice = Slot(self, kSlot_activeTrack);
    if (!IsNoone(voice) && SoundExists(self, other, voice)) gm::Call(g_builtin_audio_pause_sound, self, other, {voice});
    return;
  }

  trace.SetLine(3);
  gm::SetSlot(self, kSlot_pausedVolumeLevel, Slot(self, kSlot_musicVolumeLevel) * kPausedShare);

  trace.SetLine(4);
  if (!IsNoone(Slot(self, kSlot_activeTrack))) TendActiveVoice(self, other);

  trace.SetLine(5);
  if (!IsNoone(Slot(self, kSlot_activeTrack)) || !gm::Gt(Slot(self, kSlot_musicVolumeLevel), kSilentGain)) return;
  const double next = NextTrack(self, other);
  if (IsNoone(next) || !SoundExists(self, other, next)) return;
  const gm::Value voice =
      gm::Call(g_builtin_audio_play_sound, self, other, {next, Slot(self, kSlot_musicPriority), 0.0});
  gm::SetSlot(self, kSlot_activeTrack, voice);
  if (IsNoone(voice.Real()) || !SoundExists(self, other, voice.Real())) return;
  const double target =
      PauseMenuOpen(self, other) ? Slot(self, kSlot_pausedVolumeLevel) : Slot(self, kSlot_musicVolumeLevel);
  gm::SetSlot(self, kSlot_targetGain, target);
  Gain(self, other, voice.Real(), target, 0.0);
}

ScriptValue* ozl_Script_MusicRequestTrack(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                          ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_MusicRequestTrack].name);
  const gm::Value sound = gm::Arg(argc, args, 0);
  if (IsNoone(sound.Real()) || !gm::Call(g_builtin_audio_exists, self, other, {sound}).True()) return result;
  const double music = MusicInstance(self, other);
  if (!IsNoone(music)) gm::SetSlotOf(music, kSlot_requestedTrack, sound);
  return result;
}

ScriptValue* ozl_Script_MusicRoomEnding(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_MusicRoomEnding].name);
  const double music = MusicInstance(self, other);
  if (!IsNoone(music)) gm::SetSlotOf(music, kSlot_roomEnding, 1.0);
  return result;
}

ScriptValue* ozl_Script_MusicSetVolume(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                       ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_MusicSetVolume].name);
  const gm::Value volume = gm::Arg(argc, args, 0);
  if (!gm::Call(g_builtin_is_real, self, other, {volume}).True()) return result;
  const double music = MusicInstance(self, other);
  if (!IsNoone(music))
    gm::SetSlotOf(music, kSlot_musicVolumeLevel, gm::Call(g_builtin_clamp, self, other, {volume, 0.0, 1.0}));
  return result;
}

ScriptValue* ozl_Script_MusicGetVolume(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_MusicGetVolume].name);
  const double music = MusicInstance(self, other);
  if (IsNoone(music)) return gm::Return(result, 1.0);
  return gm::Return(result, gm::Of(music, kSlot_musicVolumeLevel));
}
