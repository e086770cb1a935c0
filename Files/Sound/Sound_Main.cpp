/*
 * Keeps the legacy sound table and plays its sounds by two routes: samples through OpenAL, with
 * four sources on one buffer, and music through MCI, one piece at a time. Sound_Init builds the
 * table and Wave_Init then attaches each sound's bytes, so they must run in that order. A sound
 * gets a slot when it is preloaded or first used, and SoundSlots_Clear drops the slots so that
 * later uses build them again. Volume changes are only recorded as fades; SoundHardware_Tick
 * carries them out step by step.
 */
#include "Files/Sound/Sound_Main.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Resource/ResourceFind.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/SoundAsset.h"
#include "Files/Sound/WaveImage.h"
#include "Files/Support/Stream.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"
#include "host/audio/Mci.h"
#include "host/audio/openal/OpenAl.h"

namespace {

constexpr int kSourcesPerSound = 4;
constexpr int32_t kSlotMusic = 1;
constexpr int32_t kKindMci = 3;
constexpr size_t kMusicNameBytes = 256;
constexpr size_t kMciAnswerBytes = 1024;

struct HardwareSound {
  ALuint buffer = 0;
  ALuint sources[kSourcesPerSound] = {};
  int nextSource = 0;
  float volume = 1.0f;
  float fadeStep = 0.0f;
  int32_t fadeTicks = 0;
  // Sources go first, because OpenAL refuses to delete a buffer that is still attached to a
  // source. The calls need the device's context, so slots are emptied before the device is closed.
  ~HardwareSound() {
    alDeleteSources(kSourcesPerSound, sources);
    alDeleteBuffers(1, &buffer);
  }
};

struct SoundSlot {
  bool used = false;
  int32_t kind = 0;
  std::unique_ptr<HardwareSound> hardware;
};

// The bytes of a sample come from one of two places: `data` is owned and was loaded from a file,
// `wave` is borrowed from the game's chunk. Either outlives the slot, which lets the slot be
// rebuilt. A slot of -1 means not prepared.
struct CSound {
  int32_t kind = -1;
  std::string extension;
  std::string fileName;
  std::unique_ptr<CByteStream> data;
  bool preload = true;
  int32_t effects = 0;
  double volume = 1.0;
  double pan = 0.0;
  int32_t slot = -1;
  AudioData wave;
  int32_t waveIndex = 0;
};

struct LegacyState {
  std::vector<std::unique_ptr<CSound>> sounds;
  std::vector<std::string> names;
  std::vector<SoundSlot> slots;
  float masterVolume = 1.0f;
  std::string musicName;
  // Number in the current MCI alias, as in MediaFile1; 0 means there is no music to command.
  int32_t alias = 0;
  float musicVolume = 1.0f;
  float musicFadeStep = 0.0f;
  int32_t musicFadeTicks = 0;
  // File name of the sound that started the music. It can differ from musicName, since a MIDI
  // sound plays an MP3 file.
  std::string musicOwner;
};
LegacyState g_legacy;

// The process start-up list's slots of the legacy sound table and its names: both start empty;
// at exit every sound is deleted and the names go.
[[maybe_unused]] const bool g_startupListed[] = {
    Startup_Register(StartupSlot::LegacySounds, nullptr, [] { g_legacy.sounds.clear(); }),
    Startup_Register(StartupSlot::LegacySoundNames, nullptr, [] { g_legacy.names.clear(); }),
};

bool Off() { return g_RunOptions.audioOff; }

// ---- MCI music ----

void Mci(const char* command, const char* message, const char* path = nullptr, char* answer = nullptr,
         size_t answerBytes = 0) {
  // A null message keeps a failure quiet. With a path, the message must take two strings, path
  // then error text; without one, only the error text.
  IMciLayer& layer = Mci_Layer();
  const int error = layer.Send(command, answer, answerBytes);
  if (error == 0 || !message) return;
  const std::string text = layer.ErrorText(error);
  if (path) {
    g_RunnerLog->Output(message, path, text.c_str());
  } else {
    g_RunnerLog->Output(message, text.c_str());
  }
}

std::string Format(const char* format, int32_t n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

std::string Mp3Mode() {
  char answer[kMciAnswerBytes] = "";
  Mci(Format("status MediaFile%d mode", g_legacy.alias).c_str(), "error getting mp3 status - %s\n", nullptr, answer,
      sizeof answer);
  return answer;
}

bool Mp3IsActive() {
  const std::string mode = Mp3Mode();
  return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

void Mp3SetVolume(float volume) {
  if (g_legacy.alias == 0) return;
  // A fade may leave the music volume outside 0..1; MCI's scale is 0..1000.
  const int scaled = static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * 1000.0f);
  char command[128];
  std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", g_legacy.alias, scaled);
  IMciLayer& layer = Mci_Layer();
  const int error = layer.Send(command, nullptr, 0);
  if (error != 0) {
    g_RunnerLog->Output("error setting mp3 volume to %g(%d) - %s\n", volume, scaled, layer.ErrorText(error).c_str());
  }
}

void Mp3Play(const std::string& name, bool loop) {
  // A name that starts with a slash or backslash is used as it stands; others are taken relative
  // to the program directory.
  const std::string path = name[0] == '\\' || name[0] == '/' ? name : std::string(GetProgramDirectory()) + name;
  // Raised before opening, so the new alias differs from one MP3_Stop left in place because its
  // music was neither playing nor paused.
  ++g_legacy.alias;
  const int32_t n = g_legacy.alias;
  char command[kMusicNameBytes + 2048];
  std::snprintf(command, sizeof command, "open \"%s\" type mpegvideo alias MediaFile%d", path.c_str(), n);
  Mci(command, "error opening mp3 file %s - %s\n", path.c_str());
  Mci(Format("set MediaFile%d time format milliseconds", n).c_str(), "error opening set file time format for %s - %s\n",
      path.c_str());
  Mci(Format("set MediaFile%d seek exactly on", n).c_str(), "error opening set file seek exactly for %s - %s\n",
      path.c_str());
  Mci(Format(loop ? "play MediaFile%d repeat" : "play MediaFile%d", n).c_str(), "error playing file for %s - %s\n",
      path.c_str());
  // Sent last, since the volume command needs the alias opened above; the new piece takes over the
  // current music volume, even one in mid-fade.
  Mp3SetVolume(g_legacy.musicVolume);
}

void StopMusic() {
  g_legacy.musicName.clear();
  MP3_Stop();
}

void PlayMusic(const std::string& name, bool loop) {
  if (name.size() >= kMusicNameBytes) {
    g_RunnerLog->Output("AUDIO: [%s] the music name is too long to play\n", name.c_str());
    return;
  }
  // There is one music channel, so the earlier piece is stopped before its name and alias are
  // replaced.
  if (!g_legacy.musicName.empty()) StopMusic();
  g_legacy.musicName = name;
  Mp3Play(name, loop);
}

// The comparison is case-sensitive: "a.mp3" matches ".mp3", "a.MP3" does not.
bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// MIDI music plays from the MP3 file of the same name (".mid" and ".midi" alike).
std::string Mp3NameOfMidi(const std::string& name) {
  const size_t dot = name.rfind('.');
  return name.substr(0, dot) + ".mp3";
}

// ---- OpenAL samples ----

void ReportAl() {
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("AL Error : %08x(%d)\n", error, error);
}

std::unique_ptr<HardwareSound> LoadSample(const uint8_t* bytes, int64_t size) {
  // Without a current OpenAL context no sample can be made. Null is also the answer for every
  // failure below, and the playing functions take a null sample as silence.
  if (Off() || !bytes || size <= 0 || !alcGetCurrentContext()) return nullptr;
  if (!WaveImage_SizesFit(bytes, static_cast<size_t>(size))) {
    g_RunnerLog->Output("AUDIO: a sound's WAV data declares more bytes than it holds; not loaded\n");
    return nullptr;
  }
  // Both error states are read once to empty them, so the checks after the load see only what the
  // load caused.
  alutGetError();
  alGetError();
  const ALuint buffer = alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(size));
  const ALenum alutError = alutGetError();
  if (alutError != ALUT_ERROR_NO_ERROR) {
    g_RunnerLog->Output("ALUT error on load %08x(%d) : %s\n", alutError, alutError, alutGetErrorString(alutError));
    return nullptr;
  }
  const ALenum alError = alGetError();
  if (alError != AL_NO_ERROR) {
    g_RunnerLog->Output("AL error on load %08x(%d)\n", alError, alError);
    return nullptr;
  }
  auto sound = std::make_unique<HardwareSound>();
  sound->buffer = buffer;
  alGenSources(kSourcesPerSound, sound->sources);
  // One buffer feeds all four sources, so overlapping plays of a sound cost no extra sample
  // memory.
  for (const ALuint source : sound->sources) alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  ReportAl();
  return sound;
}

int32_t NewSlot(int32_t kind) {
  // Takes the lowest free slot before growing the list, so a released slot's index is soon handed
  // to another sound. Growing may move the slots, so a SoundSlot pointer must not be held across
  // this call.
  size_t slot = 0;
  while (slot < g_legacy.slots.size() && g_legacy.slots[slot].used) ++slot;
  if (slot == g_legacy.slots.size()) g_legacy.slots.emplace_back();
  g_legacy.slots[slot].used = true;
  // Kinds 1 and 3 both become music slots, whose volume is the shared music volume and not a
  // sample's own.
  g_legacy.slots[slot].kind = kind == kKindMci ? kSlotMusic : kind;
  g_legacy.slots[slot].hardware.reset();
  return static_cast<int32_t>(slot);
}

SoundSlot* Slot(int32_t slot) {
  return slot >= 0 && slot < static_cast<int32_t>(g_legacy.slots.size()) && g_legacy.slots[slot].used
             ? &g_legacy.slots[slot]
             : nullptr;
}

HardwareSound* Hardware(int32_t slot) {
  SoundSlot* const s = Slot(slot);
  return s ? s->hardware.get() : nullptr;
}

// Converts a fade time to game steps, at least one. At speed 30 a step counts as 1000 / 30 = 33
// ms, so 1000 ms gives 30 steps; at speed 60 it counts as 16 ms, giving 62. The lower bounds keep
// a speed of 0 or above 1000 from dividing by zero.
int FadeTicks(int32_t timeMs) {
  double fps = 30.0;
  int32_t speed = 0;
  if (GameHeader_Version2Mode()) {
    fps = g_TimingSource.GetFPS();
  } else if (Run_CurrentRoomSpeed(&speed)) {
    fps = speed;
  }
  const long frames = std::max(std::lround(fps), 1L);
  const int32_t frameMs = std::max(static_cast<int32_t>(1000 / frames), 1);
  return std::max(timeMs / frameMs, 1);
}

// Plans the change without applying it: going from 1.0 to 0.5 in 10 steps stores a step of -0.05.
// A new call replaces a fade in progress and starts from the volume reached so far.
void SetSlotVolume(int32_t slot, double volume, int32_t timeMs) {
  if (Off()) return;
  SoundSlot* const s = Slot(slot);
  if (!s) return;
  const int ticks = FadeTicks(timeMs);
  if (s->kind == kSlotMusic) {
    g_legacy.musicFadeStep = (static_cast<float>(volume) - g_legacy.musicVolume) / static_cast<float>(ticks);
    g_legacy.musicFadeTicks = ticks;
  } else if (s->hardware) {
    s->hardware->fadeStep = (static_cast<float>(volume) - s->hardware->volume) / static_cast<float>(ticks);
    s->hardware->fadeTicks = ticks;
  }
}

void PlaySample(HardwareSound* sound, bool loop) {
  if (Off() || !sound) return;
  // Sources are used in turn, so four plays can overlap; a fifth takes the first source again and
  // restarts it if it is still sounding.
  const ALuint source = sound->sources[sound->nextSource];
  sound->nextSource = (sound->nextSource + 1) % kSourcesPerSound;
  alSourcef(source, AL_GAIN, sound->volume * g_legacy.masterVolume);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
  ReportAl();
}

void StopSample(HardwareSound* sound) {
  if (Off() || !sound) return;
  alSourceStopv(kSourcesPerSound, sound->sources);
  ReportAl();
}

bool SamplePlaying(HardwareSound* sound) {
  if (Off() || !sound) return false;
  for (const ALuint source : sound->sources) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

// ---- Sounds ----

void Prepare(CSound& sound) {
  // Music handled by MCI needs no sample, so its slot stays without hardware. An ".mp3" sound of
  // kind 0 does not stop here and goes on to the sample path.
  if (sound.kind != 0 && sound.extension.compare(0, 4, ".mp3") == 0) {
    sound.slot = NewSlot(sound.kind);
    return;
  }
  if (sound.kind == kKindMci) {
    sound.slot = NewSlot(kKindMci);
    return;
  }
  // With no bytes the slot stays -1, so the next use tries again.
  if (!sound.wave.Present() && !sound.data) return;
  sound.slot = NewSlot(sound.kind);
  if (sound.wave.Present()) {
    if (g_legacy.slots[sound.slot].kind != kSlotMusic) {
      g_legacy.slots[sound.slot].hardware = LoadSample(sound.wave.bytes, sound.wave.size);
    }
  } else {
    g_legacy.slots[sound.slot].hardware = LoadSample(sound.data->GetData(), sound.data->GetSize());
  }
  // A time of 0 still becomes a one-step fade: a new sample starts at volume 1.0 and takes the
  // sound's own volume at the next tick.
  SetSlotVolume(sound.slot, sound.volume, 0);
}

// Prepares a sound on demand. The result may still be -1, which Slot and Hardware turn into null.
int32_t Handle(CSound& sound) {
  if (sound.slot < 0) Prepare(sound);
  return sound.slot;
}

CSound* Data(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_legacy.sounds.size()) ? g_legacy.sounds[index].get() : nullptr;
}

// Takes over a string from the memory manager: the text is copied first, then the original is
// released.
std::string OwnedText(char* text) {
  std::string copy = text ? text : "";
  MemoryManager::Release(text);
  return copy;
}

bool LoadFromFile(CSound& sound, const char* path, int32_t kind, bool preload) {
  // Old settings are wiped before the path is checked, so a failed load leaves an empty sound of
  // kind -1.
  sound = CSound{};
  if (!path || !File_Exists(path)) return false;
  sound.extension = OwnedText(Filename_GetExt(path));
  sound.fileName = OwnedText(Filename_GetName(path));
  sound.data = std::make_unique<CByteStream>();
  sound.data->LoadFile(path, 0);
  sound.kind = kind;
  sound.preload = preload;
  if (preload) Prepare(sound);
  return true;
}

// The file name's ending picks the route, not the kind. For "theme.mid" the owner is recorded as
// "theme.mid" while "theme.mp3" plays, so stopping that sound still finds its music.
void PlayBySlot(const std::string& fileName, int32_t slot, bool loop) {
  if (Off()) return;
  if (fileName.size() >= 4 && EndsWith(fileName, ".mp3")) {
    g_legacy.musicOwner = fileName;
    PlayMusic(fileName, loop);
  } else if (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi")) {
    g_legacy.musicOwner = fileName;
    PlayMusic(Mp3NameOfMidi(fileName), loop);
  } else {
    PlaySample(Hardware(slot), loop);
  }
}

}  // namespace

bool Sound_Init(const CGameChunk& chunk) {
  g_RunnerLog->Output("Sound_Init()\n");
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  Sound_Clear();
  g_legacy.sounds.resize(count);
  g_legacy.names.resize(count);
  CRecordReader reader(chunk);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = chunk.ListEntry(i);
    // An empty list entry stays null in the table, so the sounds after it keep their indexes.
    if (at == 0) continue;
    if (!reader.Has(at, kSoundRecordBytes, "a sound record")) return false;
    auto sound = std::make_unique<CSound>();
    const char* const name = reader.TextAt(at);
    sound->kind = reader.I32(at + 4);
    const char* const extension = reader.TextAt(at + 8);
    const char* const file = reader.TextAt(at + 12);
    sound->effects = reader.I32(at + 16);
    sound->volume = reader.F32(at + 20);
    sound->pan = reader.F32(at + 24);
    sound->preload = reader.I32(at + 28) != 0;
    sound->waveIndex = reader.I32(at + 32);
    // Checked before the sound is stored, so a record that fails to read never enters the table;
    // those read earlier remain.
    if (reader.Failed()) return false;
    sound->extension = extension ? extension : "";
    sound->fileName = file ? file : "";
    g_legacy.names[i] = name ? name : "";
    g_legacy.sounds[i] = std::move(sound);
  }
  return true;
}

bool Wave_Init(const CGameChunk& chunk) {
  g_RunnerLog->Output("Wave_Init()\n");
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  const uint64_t begin = chunk.PayloadOffset();
  const uint64_t end = begin + chunk.Length();
  for (size_t i = 0; i < g_legacy.sounds.size(); ++i) {
    CSound* const sound = g_legacy.sounds[i].get();
    if (!sound) continue;
    sound->wave = {};
    if (sound->waveIndex < 0 || static_cast<uint32_t>(sound->waveIndex) >= count) {
      g_RunnerLog->Output("AUDIO: [%s] has no data: its wave index %d is outside the table\n",
                          g_legacy.names[i].c_str(), sound->waveIndex);
      continue;
    }
    // A wave is a 4-byte length followed by its bytes. An entry at 1000 with length 200 covers
    // 1004 to 1203, so the chunk must reach at least 1204. The sums are 64-bit, so a huge length
    // cannot wrap around and pass the test.
    const uint64_t at = chunk.ListEntry(static_cast<uint32_t>(sound->waveIndex));
    if (at == 0) continue;
    uint32_t size = 0;
    if (at < begin || at + 4 > end || !chunk.U32(static_cast<uint32_t>(at), &size) || at + 4 + size > end) {
      g_RunnerLog->Output("AUDIO: [%s] has no data: its wave runs past its chunk\n", g_legacy.names[i].c_str());
      continue;
    }
    sound->wave = {chunk.Data() + at + 4, size};
  }
  return true;
}

// Names and sounds share their indexes and must be emptied together.
void Sound_Clear() {
  g_legacy.sounds.clear();
  g_legacy.names.clear();
}

void Sound_FreeLegacy() { Sound_Clear(); }

// Needs the waves attached and the device open. A sample prepared without an OpenAL context gets a
// slot with no hardware, and Handle does not try again while that slot is set.
bool Sound_PrepareLegacy() {
  for (const std::unique_ptr<CSound>& sound : g_legacy.sounds) {
    if (sound && sound->preload) Prepare(*sound);
  }
  return true;
}

int32_t Sound_GetCount() { return static_cast<int32_t>(g_legacy.sounds.size()); }
bool Sound_Exists(int32_t index) { return Data(index) != nullptr; }

const char* Sound_GetName(int32_t index) { return Data(index) ? g_legacy.names[index].c_str() : "<undefined>"; }

int Sound_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_legacy.sounds.size(); ++i) {
    // Empty entries are skipped, and the first of several equal names wins.
    if (g_legacy.sounds[i] && g_legacy.names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

int32_t Sound_Add(const char* path, int32_t kind, bool preload) {
  const int32_t index = Sound_GetCount();
  g_legacy.names.emplace_back(path ? path : "");
  g_legacy.sounds.push_back(std::make_unique<CSound>());
  return LoadFromFile(*g_legacy.sounds[index], path, kind, preload) ? index : -1;
}

// Also accepts the index of a deleted sound, which it fills again; the entry's name is left as it
// was.
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload) {
  if (index < 0 || index >= Sound_GetCount()) return false;
  g_legacy.sounds[index] = std::make_unique<CSound>();
  return LoadFromFile(*g_legacy.sounds[index], path, kind, preload);
}

bool Sound_ReplaceKeepingSettings(int32_t index, const char* path) {
  const CSound* const sound = Data(index);
  if (!sound) return false;
  // Kind and preload are passed by value, so they survive the old sound's destruction inside
  // Sound_Replace.
  return Sound_Replace(index, path, sound->kind, sound->preload);
}

bool Sound_Delete(int32_t index) {
  if (!Data(index)) return false;
  // The entry is emptied but not removed, since removal would shift every later index.
  g_legacy.sounds[index].reset();
  g_legacy.names[index].clear();
  return true;
}

int32_t Sound_GetKind(int32_t index) {
  const CSound* const sound = Data(index);
  return sound ? sound->kind : -1;
}

bool Sound_GetPreload(int32_t index) {
  const CSound* const sound = Data(index);
  return sound && sound->preload;
}

// Gives up the slot and its OpenAL objects but keeps the sound's bytes, from which Handle can
// prepare it again.
bool Sound_Release(int32_t index) {
  CSound* const sound = Data(index);
  if (!sound) return false;
  if (SoundSlot* const slot = Slot(sound->slot)) {
    slot->hardware.reset();
    slot->used = false;
  }
  sound->slot = -1;
  return true;
}

bool Sound_Restore(int32_t index) {
  CSound* const sound = Data(index);
  if (!sound) return false;
  Handle(*sound);
  return true;
}

bool Sound_Play(int32_t index, bool loop) {
  CSound* const sound = Data(index);
  if (!sound) return false;
  const int32_t slot = Handle(*sound);
  PlayBySlot(sound->fileName, slot, loop);
  // Comes after the start, so the sound begins at its slot's present volume and reaches its stored
  // one at the next tick. This also undoes an earlier Sound_Fade, which does not change the stored
  // volume.
  SetSlotVolume(slot, sound->volume, 1);
  return true;
}

bool Sound_Stop(int32_t index) {
  CSound* const sound = Data(index);
  if (!sound) return false;
  const int32_t slot = Handle(*sound);
  if (Off()) return true;
  // The empty test matters: a sound without a file name would otherwise match an owner that has
  // been cleared.
  if (g_legacy.musicOwner == sound->fileName && !g_legacy.musicOwner.empty()) {
    StopMusic();
    g_legacy.musicOwner.clear();
  } else {
    StopSample(Hardware(slot));
  }
  return true;
}

void Sound_StopAllLegacy() {
  if (Off()) return;
  for (SoundSlot& slot : g_legacy.slots) StopSample(slot.hardware.get());
  StopMusic();
}

// Answers -1 for no such sound, else 1 or 0. Paused music counts as 0, and a sample counts as
// playing while any of its four sources does.
int32_t Sound_IsPlaying(int32_t index) {
  CSound* const sound = Data(index);
  if (!sound) return -1;
  const int32_t slot = Handle(*sound);
  if (Off()) return 0;
  if (g_legacy.musicOwner == sound->fileName && !g_legacy.musicOwner.empty()) {
    return strcasecmp(Mp3Mode().c_str(), "playing") == 0 ? 1 : 0;
  }
  return SamplePlaying(Hardware(slot)) ? 1 : 0;
}

bool Sound_SetVolume(int32_t index, double volume) {
  CSound* const sound = Data(index);
  if (!sound) return false;
  sound->volume = volume;
  SetSlotVolume(Handle(*sound), volume, 1);
  return true;
}

bool Sound_Fade(int32_t index, double volume, int32_t timeMs) {
  CSound* const sound = Data(index);
  if (!sound) return false;
  SetSlotVolume(Handle(*sound), volume, timeMs);
  return true;
}

bool Sound_Touch(int32_t index) {
  CSound* const sound = Data(index);
  if (!sound) return false;
  Handle(*sound);
  return true;
}

// Samples already sounding keep their gain until a fade step or a new play sets it; music is not
// scaled by it.
void Sound_SetMasterVolume(float volume) { g_legacy.masterVolume = volume; }

// Looks without preparing, so a sound that has no sample yet gives false and leaves `sources`
// unwritten.
bool Sound_SampleSources(int32_t index, uint32_t sources[4]) {
  const CSound* const sound = Data(index);
  const HardwareSound* const hardware = sound ? Hardware(sound->slot) : nullptr;
  if (!hardware) return false;
  std::copy_n(hardware->sources, kSourcesPerSound, sources);
  return true;
}

// Call it while the device is still open, because dropping a slot deletes its OpenAL objects.
void SoundSlots_Clear() {
  g_legacy.slots.clear();
  // A sound's slot is made again at its next use.
  for (const std::unique_ptr<CSound>& sound : g_legacy.sounds) {
    if (sound) sound->slot = -1;
  }
}

void SoundHardware_Tick() {
  if (Off()) return;
  Audio_CheckError("SoundHardware::Tick");
  for (SoundSlot& slot : g_legacy.slots) {
    HardwareSound* const sound = slot.hardware.get();
    if (!slot.used || !sound || sound->fadeTicks <= 0) continue;
    // Fading from 1.0 to 0.4 in three steps gives 0.8, 0.6 and 0.4. The clamp holds a target
    // outside 0..1 at the limit.
    sound->volume = std::clamp(sound->volume + sound->fadeStep, 0.0f, 1.0f);
    --sound->fadeTicks;
    for (const ALuint source : sound->sources) {
      ALint state = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      // Idle sources are passed over, as PlaySample sets their gain from the same volume when they
      // start.
      if (state == AL_PLAYING) alSourcef(source, AL_GAIN, sound->volume * g_legacy.masterVolume);
    }
  }
  if (g_legacy.musicFadeTicks > 0) {
    --g_legacy.musicFadeTicks;
    g_legacy.musicVolume += g_legacy.musicFadeStep;
    Mp3SetVolume(g_legacy.musicVolume);
  }
}

// Does nothing unless the music is playing or paused. Closing comes last because it ends the alias
// the other commands use, and only then is the number reset to 0.
void MP3_Stop() {
  if (g_legacy.alias == 0 || !Mp3IsActive()) return;
  const int32_t n = g_legacy.alias;
  Mci(Format("seek MediaFile%d to start", n).c_str(), "error stopping mp3 file seeking - %s\n");
  Mci(Format("stop MediaFile%d", n).c_str(), "error stopping mp3 - %s\n");
  Mci(Format("close MediaFile%d", n).c_str(), "error closing mp3 - %s\n");
  g_legacy.alias = 0;
}
