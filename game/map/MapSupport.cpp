// The board's shared helpers.
#include "game/map/MapSupport.h"

#include "GameAssets.h"
#include "GameReferences.h"

namespace map {

double XOf(double instance) { return gm::GetOn(instance, g_variable_x).Real(); }
double YOf(double instance) { return gm::GetOn(instance, g_variable_y).Real(); }

// The type test comes first, so Real() only reads numbers; whether the named instance still exists
// is not checked here.
bool Names(const gm::Value& value) { return value.IsNumber() && gm::Ne(value.Real(), gm::kNoone); }

}  // namespace map
