// Three rating stars: the first `count` lit, the rest grey, dimmed on request.
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"

namespace {

// Reads position, scale, count, centring, spacing, dimming and alpha from the script arguments,
// settles the tint of the three stars, then draws them in one loop from left to right.
constexpr double kWhite = 0xFFFFFF;
constexpr double kGrey = 0x808080;
constexpr double kDarkGrey = 0x404040;
// Stars stand a fifth of a star's width apart before the caller's spacing.
constexpr double kSpacingOfWidth = 1.2;

}  // namespace

ScriptValue* ozl_Script_drawStars(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                  ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_drawStars].name);
  const double x = gm::ArgReal(argc, args, 0), y = gm::ArgReal(argc, args, 1);
  const double scale = gm::ArgReal(argc, args, 2), count = gm::ArgReal(argc, args, 3);
  const bool centred = gm::ArgReal(argc, args, 4) > 0.5;
  const double spacing = gm::ArgReal(argc, args, 5);
  const bool dimmed = gm::ArgReal(argc, args, 6) > 0.5;
  double alpha = gm::ArgReal(argc, args, 7);
  // A star 50 wide at scale 1 and spacing 1 gives a step of 60.
  const double step =
      gm::CallReal(g_builtin_sprite_get_width, self, other, {res::spr_star}) * kSpacingOfWidth * scale * spacing;
  const double lit = dimmed ? kGrey : kWhite;
  const double unlit = dimmed ? kDarkGrey : kGrey;
  if (dimmed) alpha *= 0.5;
  // The first star is lit whatever the count, even 0. A count of 2 passes the test against 1 but
  // not against 2, so two are lit.
  const double colours[3] = {lit, gm::Gt(count, 1) ? lit : unlit, gm::Gt(count, 2) ? lit : unlit};
  // When centred, x belongs to the middle star, with one step to either side.
  const double left = centred ? x - step : x;
  for (int i = 0; i < 3; ++i) {
    gm::Call(g_builtin_draw_sprite_ext, self, other,
             {res::spr_star, 0, left + i * step, y, scale, scale, 0, colours[i], alpha});
  }
  return result;
}
