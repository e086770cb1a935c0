// The actions that show, draw, sound and make particles, and those that replace resources from
// files. What their subsystem does not have yet (text and sprite drawing, sounds, particles, CD
// audio, the question dialog) says so once and leaves the game as it is.
#include <initializer_list>
#include <string>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_Action_Bodies.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Primitives.h"
#include "Files/IO/IO_State.h"
#include "Files/Object/Object.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/MessageBox.h"
#include "Files/Support/NotBuilt.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Win32/Window.h"

namespace {

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

float Float(ScriptValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t Int(ScriptValue* args, int i) { return Arg_GetInt32(args, i); }
uint32_t Colour(ScriptValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }

float RelX(const CInstance* self, float x) {
  return g_ArgumentRelative && self != nullptr ? static_cast<float>(double(x) + self->m_x) : x;
}
float RelY(const CInstance* self, float y) {
  return g_ArgumentRelative && self != nullptr ? static_cast<float>(double(y) + self->m_y) : y;
}

void SayTextNotBuilt() { NotBuilt_Say("TEXT", "text drawing", "the text actions draw nothing"); }
void SaySpritesNotBuilt() {
  NotBuilt_Say("SPRITES", "drawing sprites and backgrounds", "the image actions draw nothing");
}
void SayAudioNotBuilt() {
  NotBuilt_Say("AUDIO", "sound playback and the sound resources", "no sound plays and every sound reads as missing");
}
void SayParticlesNotBuilt() {
  NotBuilt_Say("PARTICLES", "making particle systems, types and emitters", "the particle actions make none");
}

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

void F_ActionIfQuestion(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  NotBuilt_Say("DIALOGS", "the question dialog", "every question is answered no");
  SetReal(result, 0.0);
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

void F_ActionReplaceSound(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayAudioNotBuilt(); }

void F_ActionReplaceBackground(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  const char* const file = Arg_GetString(args, 1);
  if (!CanReplace(Background_Exists(index), file)) return;
  const CBackground& background = *Background_Data(index);
  Background_Replace(index, file, background.transparent != 0, background.smooth != 0, background.preload != 0);
}

// ---- Sounds and CD audio ----------------------------------------------------------------------

void F_ActionSound(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayAudioNotBuilt(); }
void F_ActionEndSound(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayAudioNotBuilt(); }
void F_ActionIfSound(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayAudioNotBuilt();
  SetReal(result, 0.0);
}

void F_ActionCdCommand(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  NotBuilt_Say("CDAUDIO", "CD audio", "there is no CD drive: nothing plays");
}
void F_ActionCdQuery(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  F_ActionCdCommand(result, self, other, argc, args);
  SetReal(result, 0.0);
}

// ---- Particles --------------------------------------------------------------------------------
// The action particle state names real particle systems, types and emitters by index. Slot
// numbers come from scripts: one outside the slots does nothing.

namespace {

constexpr int32_t kActionParticleSlots = 16;

struct ActionParticleState {
  int32_t system = -1;
  int32_t types[kActionParticleSlots];
  int32_t emitters[kActionParticleSlots];
};
ActionParticleState g_actionParticles;

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kActionParticleSlots; }

// Runs the particle work only for slots that exist; the systems themselves are not built.
void ForSlots(std::initializer_list<int32_t> slots) {
  for (const int32_t slot : slots) {
    if (!IsSlot(slot)) return;
  }
  SayParticlesNotBuilt();
}

}  // namespace

void ActionParticles_Reset() {
  g_actionParticles.system = -1;
  for (int32_t& type : g_actionParticles.types) type = -1;
  for (int32_t& emitter : g_actionParticles.emitters) emitter = -1;
}

void F_ActionPartSystCreate(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  ForSlots({});
  for (int32_t& type : g_actionParticles.types) type = -1;
  for (int32_t& emitter : g_actionParticles.emitters) emitter = -1;
}
void F_ActionPartSystDestroy(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  if (g_actionParticles.system >= 0) SayParticlesNotBuilt();
  g_actionParticles.system = -1;
}
void F_ActionPartSystClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  if (g_actionParticles.system >= 0) SayParticlesNotBuilt();
}
void F_ActionPartTypeCreateOld(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  ForSlots({Int(args, 0)});
}
void F_ActionPartTypeCreate(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { ForSlots({Int(args, 0)}); }
void F_ActionPartTypeColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { ForSlots({Int(args, 0)}); }
void F_ActionPartTypeLife(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { ForSlots({Int(args, 0)}); }
void F_ActionPartTypeSpeed(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { ForSlots({Int(args, 0)}); }
void F_ActionPartTypeGravity(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { ForSlots({Int(args, 0)}); }
void F_ActionPartTypeSecondary(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  ForSlots({Int(args, 0), Int(args, 1), Int(args, 3)});
}
void F_ActionPartEmitCreate(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { ForSlots({Int(args, 0)}); }
void F_ActionPartEmitDestroy(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { ForSlots({Int(args, 0)}); }

// Bursts and streams need an emitter made first in that slot.
void EmitFromSlot(int32_t emitter, int32_t type) {
  if (!IsSlot(emitter) || !IsSlot(type)) return;
  if (g_actionParticles.emitters[emitter] < 0) {
    Error_Report("The particle emitter must first be created.", false);
    return;
  }
  SayParticlesNotBuilt();
}
void F_ActionPartEmitBurst(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  EmitFromSlot(Int(args, 0), Int(args, 1));
}
void F_ActionPartEmitStream(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  EmitFromSlot(Int(args, 0), Int(args, 1));
}
void F_ActionEffect(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayParticlesNotBuilt(); }

// ---- Drawing ----------------------------------------------------------------------------------

void F_ActionDrawScore(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayTextNotBuilt(); }
void F_ActionDrawLife(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayTextNotBuilt(); }
void F_ActionDrawLifeImages(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SaySpritesNotBuilt(); }
void F_ActionHighscoreShow(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayTextNotBuilt(); }
void F_ActionDrawSprite(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SaySpritesNotBuilt(); }
void F_ActionDrawBackground(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SaySpritesNotBuilt(); }
void F_ActionDrawText(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayTextNotBuilt(); }
void F_ActionDrawTextTransformed(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayTextNotBuilt(); }
void F_ActionDrawVariable(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayTextNotBuilt(); }
void F_ActionFont(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { SayTextNotBuilt(); }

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
