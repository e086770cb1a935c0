#pragma once
// What the view and HUD code share: the front rooms it tells apart by their fixed place in the
// room order (fixture games keep the order, not always the names).

namespace view {

constexpr double kRoomOpeningLogo = 0;
constexpr double kRoomMainMenu = 1;

}  // namespace view
