// The debug message list: the last ten lines that the title, the menus and the console services
// noted, oldest first. Nothing reads it back; drawing only sets the text state.
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/controller/ControllerSupport.h"

using controller::SetGlobal;

namespace {
constexpr double kDebugMessageMax = 10.0;
constexpr double kAlignLeft = 0.0;  // fa_left
}  // namespace

ScriptValue* ozl_Script_DebugInitialize(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_DebugInitialize].name);
  SetGlobal(kGlobal_debugMessageMax, kDebugMessageMax);
  SetGlobal(kGlobal_debugMessageCount, 0.0);
  // A first cell makes the variable an array; the first line added overwrites it.
  controller::SetGlobalAt(kGlobal_debugMessages, 0, gm::kNoone);
  gm::Script(kEntry_ozl_Script_AddDebugMessage, self, other, {"Debug Message List"});
  gm::Script(kEntry_ozl_Script_AddDebugMessage, self, other, {"testing 2"});
  return result;
}

ScriptValue* ozl_Script_AddDebugMessage(CInstance*, CInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_AddDebugMessage].name);
  const gm::Value text = gm::Arg(argc, args, 0);
  if (!text.IsString()) return result;
  ScriptValue& lines = gm::Global(kGlobal_debugMessages);
  double count = gm::GlobalReal(kGlobal_debugMessageCount);
  if (gm::Gt(count, 0.0) && gm::Gt(count + 1.0, gm::GlobalReal(kGlobal_debugMessageMax))) {
    const int32_t held = Real_TruncateToInt32(count);
    for (int32_t i = 1; i < held; ++i) gm::PutAt(lines, i - 1, gm::At(lines, i));
    count -= 1.0;
  }
  gm::PutAt(lines, Real_TruncateToInt32(count), text);
  SetGlobal(kGlobal_debugMessageCount, count + 1.0);
  return result;
}

ScriptValue* ozl_Script_DebugDrawGui(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_DebugDrawGui].name);
  gm::Call(g_builtin_draw_set_font, self, other, {res::font1});
  gm::Call(g_builtin_draw_set_halign, self, other, {kAlignLeft});
  return result;
}
