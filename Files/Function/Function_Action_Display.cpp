// The actions that show, ask, draw, sound and make particles, and those that replace resources
// from files.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_Action_Bodies.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/Text.h"
#include "Files/IO/IO_State.h"
#include "Files/Object/Object.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Particle/Effects.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Score.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/CdAudio.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/MessageBox.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Win32/Window.h"

namespace {

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

float Float(ScriptValue* args, int i) { return Arg_GetFloat(args, i); }
// Arg_GetInt32, with the real in range that compiled code passes converted in line: the drawing
// actions run thousands of times a frame.
int32_t Int(ScriptValue* args, int i) {
  const ScriptValue& arg = args[i];
  if (arg.Kind() == VALUE_REAL && arg.real > -2147483649.0 && arg.real < 2147483648.0) {
    return static_cast<int32_t>(arg.real);
  }
  return Arg_GetInt32(args, i);
}
uint32_t Colour(ScriptValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }

float RelX(const CInstance* self, float x) {
  return g_ArgumentRelative && self != nullptr ? static_cast<float>(double(x) + self->m_x) : x;
}
float RelY(const CInstance* self, float y) {
  return g_ArgumentRelative && self != nullptr ? static_cast<float>(double(y) + self->m_y) : y;
}

// The white the image actions draw in: a script colour, 0x00BBGGRR.
constexpr uint32_t kWhite = 0xFFFFFF;

void SetBool(ScriptValue& result, bool value) { SetReal(result, value ? 1.0 : 0.0); }

// The text of a value, with '#' read as a line break ("\#" keeps a '#').
std::string ValueText(const ScriptValue& value, bool hashBreaks) {
  TextBuilder builder;
  builder.AppendValue(&value);
  std::string text = builder.text != nullptr ? builder.text : "";
  builder.Free();
  if (!hashBreaks) return text;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '#') {
      out += '#';
      ++i;
    } else {
      out += text[i] == '#' ? '\n' : text[i];
    }
  }
  return out;
}

const char* BoxTitle() {
  const char* const name = GameHeader_DisplayName();
  return name != nullptr ? name : "";
}

}  // namespace

// ---- Messages, windows and files --------------------------------------------------------------

void F_ActionMessage(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  MessageBox_Show(BoxTitle(), ValueText(args[0], true).c_str(), MessageBoxStyle::Plain);
  IO_Clear();
}

void F_ActionShowInfo(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { IO_Clear(); }

// There is no video player on this platform, so every video is reported missing.
void F_ActionShowVideo(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  Error_Report("Video file not found (or name too long).", false);
  IO_Clear();
}

// The question waits for the player; the keys and buttons pressed meanwhile are forgotten.
void F_ActionIfQuestion(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetBool(result, InputQuery_ShowQuestion("", ValueText(args[0], true).c_str()));
  IO_Clear();
}

void F_ActionWebpage(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* const address = Arg_GetString(args, 0);
  if (address == nullptr || address[0] == '\0' || !File_ShellOpen(address, nullptr, nullptr)) {
    Error_Report("Failed to open the webpage.", false);
  }
}

void F_ActionSetCursor(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  g_RunGlobals.cursorSprite = Int(args, 0);
  const bool show = Int(args, 1) > 0;
  MainWindow_SetCursor(show ? 0 : -1, show ? WindowCursor::Arrow : WindowCursor::None);
}

void F_ActionFullscreen(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t mode = Int(args, 0);
  Window_SetFullscreen(mode == 2 || (mode != 1 && !Window_GetFullscreen()));
}

void F_ActionSnapshot(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Command_Snapshot(Arg_GetString(args, 0));
}

// A replacement needs the resource and the file; either missing is reported.
bool CanReplace(bool exists, const char* file) {
  if (!exists) {
    Error_Report("Trying to replace non-existing resource.", false);
    return false;
  }
  if (file == nullptr || !File_Exists(file)) {
    Error_Report("File does not exist.", false);
    return false;
  }
  return true;
}

void F_ActionReplaceSprite(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  const char* const file = Arg_GetString(args, 1);
  if (!CanReplace(Sprite_Exists(index), file)) return;
  const CSprite& sprite = *Sprite_Data(index);
  Sprite_Replace(index, file, Int(args, 2), sprite.precise != 0, sprite.transparent != 0, sprite.smooth != 0,
                 sprite.preload != 0, sprite.xOrigin, sprite.yOrigin);
}

// Only sounds of the legacy table can be replaced from a file; the new sound keeps the old one's
// kind and preload setting.
void F_ActionReplaceSound(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  const char* const file = Arg_GetString(args, 1);
  if (!CanReplace(Sound_Exists(index), file)) return;
  Sound_ReplaceKeepingSettings(index, file);
}

void F_ActionReplaceBackground(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  const char* const file = Arg_GetString(args, 1);
  if (!CanReplace(Background_Exists(index), file)) return;
  const CBackground& background = *Background_Data(index);
  Background_Replace(index, file, background.transparent != 0, background.smooth != 0, background.preload != 0);
}

// ---- Sounds and CD audio ----------------------------------------------------------------------
// The game's options choose the sound system: the audio system's voices, or the legacy table,
// which reports a missing sound.

namespace {

bool NewAudio() { return Option_IsSet(OPTION_NEW_AUDIO); }

}  // namespace

void F_ActionSound(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t sound = Int(args, 0);
  const bool loop = Arg_GetBool(args, 1);
  if (NewAudio()) {
    Audio_PlaySimpleSound(sound, 1.0, loop ? 1 : 0);
    return;
  }
  if (!Sound_Exists(sound)) {
    Error_Report("Trying to play non-existing sound.", false);
    return;
  }
  Sound_Play(sound, loop);
}

void F_ActionEndSound(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t sound = Int(args, 0);
  if (NewAudio()) {
    Audio_StopSound(sound);
    return;
  }
  if (!Sound_Exists(sound)) {
    Error_Report("Trying to stop non-existing sound.", false);
    return;
  }
  Sound_Stop(sound);
}

void F_ActionIfSound(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t sound = Int(args, 0);
  SetBool(result, NewAudio() ? Audio_IsPlaying(sound) : Sound_IsPlaying(sound) == 1);
}

void F_ActionCdPlay(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Cd_Play(Int(args, 0), Int(args, 1));
}
void F_ActionCdStop(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Cd_Stop(); }
void F_ActionCdPause(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Cd_Pause(); }
void F_ActionCdResume(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Cd_Resume(); }
void F_ActionCdPresent(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetBool(result, Cd_Present());
}
void F_ActionCdPlaying(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetBool(result, Cd_Playing());
}

// ---- Particles --------------------------------------------------------------------------------
// The action particle state names real particle systems, types and emitters by index, made on
// demand. Slot numbers come from scripts: a call naming a slot outside 0..15 does nothing.

namespace {

constexpr int32_t kActionParticleSlots = 16;

struct ActionParticleState {
  int32_t system = -1;
  int32_t types[kActionParticleSlots];
  int32_t emitters[kActionParticleSlots];
};
ActionParticleState g_actionParticles;

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kActionParticleSlots; }

void ForgetSlots() {
  for (int32_t& type : g_actionParticles.types) type = -1;
  for (int32_t& emitter : g_actionParticles.emitters) emitter = -1;
}

// A system destroyed behind the actions' back (part_system_destroy, a restart) is made again,
// rather than every later action falling silently on an index that names nothing.
int32_t EnsureSystem() {
  int32_t& system = g_actionParticles.system;
  if (system < 0 || !ParticleSystem_Exists(system)) system = ParticleSystem_Create();
  return system;
}

// The type of a slot (checked by the caller), made with the system when missing.
int32_t EnsureType(int32_t slot) {
  EnsureSystem();
  int32_t& type = g_actionParticles.types[slot];
  if (type < 0 || !ParticleType_Exists(type)) type = ParticleType_Create();
  return type;
}

// The type a slot holds as it stands (-1 when not made).
int32_t TypeOf(int32_t slot) { return g_actionParticles.types[slot]; }

}  // namespace

void ActionParticles_Reset() {
  g_actionParticles.system = -1;
  ForgetSlots();
}

int32_t ActionParticles_System() { return g_actionParticles.system; }
int32_t ActionParticles_Type(int32_t slot) { return IsSlot(slot) ? g_actionParticles.types[slot] : -1; }
int32_t ActionParticles_Emitter(int32_t slot) { return IsSlot(slot) ? g_actionParticles.emitters[slot] : -1; }

// Earlier types and emitters are forgotten, not destroyed.
void F_ActionPartSystCreate(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t system = EnsureSystem();
  ParticleSystem_Clear(system);
  ParticleSystem_Depth(system, Float(args, 0));
  ForgetSlots();
}

void F_ActionPartSystDestroy(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  if (g_actionParticles.system < 0) return;
  ParticleSystem_Destroy(g_actionParticles.system);
  g_actionParticles.system = -1;
}

void F_ActionPartSystClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  if (g_actionParticles.system >= 0) ParticleSystem_ClearParticles(g_actionParticles.system);
}

void F_ActionPartTypeCreateOld(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (!IsSlot(Int(args, 0))) return;
  const int32_t type = EnsureType(Int(args, 0));
  ParticleType_Shape(type, Int(args, 1));
  ParticleType_Size(type, Float(args, 2), Float(args, 3), 0.0f, 0.0f);
  ParticleType_Colour2(type, Int(args, 4), Int(args, 5));
}

void F_ActionPartTypeCreate(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (!IsSlot(Int(args, 0))) return;
  const int32_t type = EnsureType(Int(args, 0));
  ParticleType_Shape(type, Int(args, 1));
  ParticleType_Sprite(type, Int(args, 2), true, false, false);
  ParticleType_Size(type, Float(args, 3), Float(args, 4), Float(args, 5), 0.0f);
}

// Changing colours go from the first to the second over the life; steady ones are a mix of the two.
void F_ActionPartTypeColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (!IsSlot(Int(args, 0))) return;
  const int32_t type = EnsureType(Int(args, 0));
  if (Int(args, 1) != 0) {
    ParticleType_Colour2(type, Int(args, 2), Int(args, 3));
  } else {
    ParticleType_ColourMix(type, Int(args, 2), Int(args, 3));
  }
  ParticleType_Alpha2(type, Float(args, 4), Float(args, 5));
}

void F_ActionPartTypeLife(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (IsSlot(Int(args, 0))) ParticleType_Life(EnsureType(Int(args, 0)), Int(args, 1), Int(args, 2));
}

// Friction slows the particle: a negative speed increment.
void F_ActionPartTypeSpeed(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (!IsSlot(Int(args, 0))) return;
  const int32_t type = EnsureType(Int(args, 0));
  ParticleType_Speed(type, Float(args, 1), Float(args, 2), -Float(args, 5), 0.0f);
  ParticleType_Direction(type, Float(args, 3), Float(args, 4), 0.0f, 0.0f);
}

void F_ActionPartTypeGravity(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (IsSlot(Int(args, 0))) ParticleType_Gravity(EnsureType(Int(args, 0)), Float(args, 1), Float(args, 2));
}

// The step and death types are taken as their slots stand: a slot not made yet gives -1.
void F_ActionPartTypeSecondary(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t slot = Int(args, 0), stepSlot = Int(args, 1), deathSlot = Int(args, 3);
  if (!IsSlot(slot) || !IsSlot(stepSlot) || !IsSlot(deathSlot)) return;
  const int32_t type = EnsureType(slot);
  ParticleType_Step(type, Int(args, 2), TypeOf(stepSlot));
  ParticleType_Death(type, Int(args, 4), TypeOf(deathSlot));
}

// A slot whose emitter was destroyed gets a new one, so that a destroy and a create in turn work.
void F_ActionPartEmitCreate(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t slot = Int(args, 0);
  if (!IsSlot(slot)) return;
  const int32_t system = EnsureSystem();
  int32_t& emitter = g_actionParticles.emitters[slot];
  if (emitter < 0 || !ParticleSystem_EmitterExists(system, emitter)) emitter = ParticleSystem_EmitterCreate(system);
  ParticleSystem_EmitterRegion(system, emitter, Float(args, 2), Float(args, 3), Float(args, 4), Float(args, 5),
                               Int(args, 1), 0);
}

void F_ActionPartEmitDestroy(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t slot = Int(args, 0);
  if (!IsSlot(slot)) return;
  const int32_t system = EnsureSystem();
  if (g_actionParticles.emitters[slot] >= 0) ParticleSystem_EmitterDestroy(system, g_actionParticles.emitters[slot]);
}

namespace {

// Bursts and streams need an emitter made first in that slot.
void EmitFromSlot(ScriptValue* args, bool stream) {
  const int32_t slot = Int(args, 0), typeSlot = Int(args, 1);
  if (!IsSlot(slot) || !IsSlot(typeSlot)) return;
  const int32_t system = EnsureSystem();
  const int32_t emitter = g_actionParticles.emitters[slot];
  if (emitter < 0) {
    Error_Report("The particle emitter must first be created.", false);
    return;
  }
  const auto emit = stream ? ParticleSystem_EmitterStream : ParticleSystem_EmitterBurst;
  emit(system, emitter, TypeOf(typeSlot), Int(args, 2));
}

}  // namespace

void F_ActionPartEmitBurst(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { EmitFromSlot(args, false); }
void F_ActionPartEmitStream(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { EmitFromSlot(args, true); }

void F_ActionEffect(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  Effect_Create(!Arg_GetBool(args, 5), Int(args, 0), RelX(self, Float(args, 1)), RelY(self, Float(args, 2)),
                Int(args, 3), Colour(args, 4));
}

// ---- Drawing ----------------------------------------------------------------------------------

namespace {

// What the room's drawing area spans: the current room's size (none outside a room).
int32_t RoomWidth() { return g_RunRoom != nullptr ? g_RunRoom->m_width : 0; }
int32_t RoomHeight() { return g_RunRoom != nullptr ? g_RunRoom->m_height : 0; }

// A caption (its '#' read as line breaks by the text drawing) followed by a count.
void DrawCounted(CInstance* self, ScriptValue* args, double count) {
  std::string text = ValueText(args[2], false);
  text += std::to_string(Real_TruncateToInt32(count));
  GR_Text_Draw(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), text.data(), -1, -1);
}

// The high-score table in a box: each place's name at the left edge and its score ending at the
// right edge, ten lines evenly over the height.
void DrawHighscoreTable(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  constexpr int kPlaces = 10;
  // In 64 bits, so that far-apart edges do not overflow; every line still lies between them.
  const int64_t step = (int64_t{y2} - int64_t{y1}) / kPlaces;
  for (int place = 1; place <= kPlaces; ++place) {
    const auto y = static_cast<float>(int64_t{y1} + step * (place - 1));
    const char* const name = Highscore_GetName(place);
    std::string text = name != nullptr ? name : "";
    GR_Text_Draw(static_cast<float>(x1), y, text.data(), -1, -1);
    char score[16];
    std::snprintf(score, sizeof score, "%d", Highscore_GetValue(place));
    const int32_t width = GR_Text_Width(score, -1);
    GR_Text_Draw(static_cast<float>(int64_t{x2} - width), y, score, -1, -1);
  }
}

}  // namespace

void F_ActionDrawScore(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  DrawCounted(self, args, g_RunGlobals.score);
}

void F_ActionDrawLife(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  DrawCounted(self, args, g_RunGlobals.lives);
}

// One image of frame 0 per life, side by side.
void F_ActionDrawLifeImages(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const CSprite* const sprite = Sprite_Data(Int(args, 2));
  if (sprite == nullptr) return;
  const float x = RelX(self, Float(args, 0));
  const float y = RelY(self, Float(args, 1));
  const int32_t lives = Real_TruncateToInt32(g_RunGlobals.lives);
  for (int32_t i = 0; i < lives; ++i) {
    sprite->Draw(0, static_cast<float>(double(x) + double(i) * sprite->width), y, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
  }
}

// The table fills the 200 x 200 box about the room's centre.
void F_ActionHighscoreShow(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  constexpr int32_t kHalfBox = 100;
  const int32_t cx = RoomWidth() >> 1;
  const int32_t cy = RoomHeight() >> 1;
  DrawHighscoreTable(cx - kHalfBox, cy - kHalfBox, cx + kHalfBox, cy + kHalfBox);
}

// A negative frame draws self's current image.
void F_ActionDrawSprite(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const CSprite* const sprite = Sprite_Data(Int(args, 0));
  if (sprite == nullptr) {
    Error_Report("Trying to draw a non-existing sprite.", false);
    return;
  }
  int32_t frame = Int(args, 3);
  if (frame < 0) frame = self != nullptr ? Real_TruncateToInt32(self->m_imageIndex) : 0;
  sprite->Draw(frame, RelX(self, Float(args, 1)), RelY(self, Float(args, 2)), 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
}

// Tiled backgrounds cover the room from its top-left corner.
void F_ActionDrawBackground(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const CBackground* const background = Background_Data(Int(args, 0));
  if (background == nullptr) {
    Error_Report("Trying to draw a non-existing background.", false);
    return;
  }
  const bool tiled = Int(args, 3) > 0;
  background->DrawTiled(RelX(self, Float(args, 1)), RelY(self, Float(args, 2)), 1.0f, 1.0f, tiled, tiled, 0.0f, 0.0f,
                        static_cast<float>(RoomWidth()), static_cast<float>(RoomHeight()), kWhite, 1.0f);
}

// The text drawing reads '#' as a line break.
void F_ActionDrawText(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  std::string text = ValueText(args[0], false);
  GR_Text_Draw(RelX(self, Float(args, 1)), RelY(self, Float(args, 2)), text.data(), -1, -1);
}

void F_ActionDrawTextTransformed(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  std::string text = ValueText(args[0], false);
  GR_Text_DrawTransformed(RelX(self, Float(args, 1)), RelY(self, Float(args, 2)), text.data(), -1, -1, Float(args, 3),
                          Float(args, 4), Float(args, 5));
}

void F_ActionDrawVariable(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  std::string text = ValueText(args[0], false);
  GR_Text_Draw(RelX(self, Float(args, 1)), RelY(self, Float(args, 2)), text.data(), -1, -1);
}

void F_ActionFont(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Text_SetFont(Int(args, 0));
  GR_Text_SetHAlign(Int(args, 1));
}

namespace {

// The health bar's colour choices: the back colour by its number (0 draws no back), and the
// bar's minimum, middle and maximum colours by theirs.
constexpr uint32_t kBackColours[] = {0,     0,     8421504,  12632256, 16777215, 128,
                                     32768, 32896, 8388608,  8388736,  8421376,  255,
                                     65280, 65535, 16711680, 16711935, 16776960};
constexpr uint32_t kBarColours[] = {0,       8421504, 12632256, 16777215, 128,   32768,    32896,    8388608,
                                    8388736, 8421376, 255,      65280,    65535, 16711680, 16711935, 16776960};

struct BarColours {
  uint32_t minimum, middle, maximum;
};

BarColours BarColoursFor(int32_t bar) {
  if (bar == 0) return {255, 65535, 65280};
  if (bar == 1) return {0, 8421504, 16777215};
  // From 2 on, one colour for all three: black, grey, silver, ... aqua at 17.
  constexpr int32_t kBarColourCount = int32_t(sizeof(kBarColours) / sizeof(kBarColours[0]));
  const uint32_t colour = bar >= 2 && bar < 2 + kBarColourCount ? kBarColours[bar - 2] : 0;
  return {colour, colour, colour};
}

}  // namespace

void F_ActionDrawHealth(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const int32_t back = Int(args, 4);
  const uint32_t backColour =
      back >= 0 && back < int32_t(sizeof(kBackColours) / sizeof(kBackColours[0])) ? kBackColours[back] : 0;
  const BarColours bar = BarColoursFor(Int(args, 5));
  GR_Draw_Healthbar(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), RelX(self, Float(args, 2)),
                    RelY(self, Float(args, 3)), static_cast<float>(g_RunGlobals.health), backColour, bar.minimum,
                    bar.middle, bar.maximum, 0, Arg_GetReal(args, 4) > 0.5, true);
}

void F_ActionDrawRectangle(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  GR_Draw_Rectangle(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), RelX(self, Float(args, 2)),
                    RelY(self, Float(args, 3)), Int(args, 4) > 0);
}

void F_ActionDrawGradientHor(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const uint32_t left = Colour(args, 4);
  const uint32_t right = Colour(args, 5);
  GR_Draw_RectangleColour(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), RelX(self, Float(args, 2)),
                          RelY(self, Float(args, 3)), left, right, right, left, false);
}

void F_ActionDrawGradientVert(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const uint32_t top = Colour(args, 4);
  const uint32_t bottom = Colour(args, 5);
  GR_Draw_RectangleColour(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), RelX(self, Float(args, 2)),
                          RelY(self, Float(args, 3)), top, top, bottom, bottom, false);
}

void F_ActionDrawEllipse(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  GR_Draw_Ellipse(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), RelX(self, Float(args, 2)),
                  RelY(self, Float(args, 3)), Arg_GetBool(args, 4));
}

void F_ActionDrawEllipseGradient(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  GR_Draw_EllipseColour(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), RelX(self, Float(args, 2)),
                        RelY(self, Float(args, 3)), Colour(args, 4), Colour(args, 5), false);
}

void F_ActionDrawLine(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  GR_Draw_Line(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), RelX(self, Float(args, 2)),
               RelY(self, Float(args, 3)));
}

void F_ActionDrawArrow(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  GR_Draw_Arrow(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), RelX(self, Float(args, 2)),
                RelY(self, Float(args, 3)), Float(args, 4));
}

void F_ActionColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_SetColour(Colour(args, 0));
}
