#pragma once
// The rooms the game's code names by their place in the room order: the front rooms and the first
// level room after them. Every build of the game keeps this order (fixture games keep it too, not
// always the names), and a level's number is its place counted from the first level room.
namespace rooms {

constexpr double kOpeningLogo = 0;
constexpr double kMainMenu = 1;
constexpr double kVideoTrailer = 2;
constexpr double kStory = 3;
constexpr double kEnding = 4;
constexpr double kFirstLevel = 5;

}  // namespace rooms
