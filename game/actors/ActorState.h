#pragma once
// The states an actor is in (its currentState), the one list of them. The actor engine compares
// with these numbers; the controller's Create stores each in a global as well (stateIdle ...),
// which the heroine's and the monsters' events read. Code compares states by size too, so the
// numbers are fixed.
namespace actors {

constexpr double kStateIdle = 0;
constexpr double kStateMoving = 1;
constexpr double kStateEating = 3;
constexpr double kStateStunned = 4;
constexpr double kStateAttacking = 5;
constexpr double kStateAttacked = 6;
constexpr double kStateSliding = 7;
constexpr double kStateCarried = 8;
constexpr double kStateRegenerating = 9;
constexpr double kStateDying = 10;
constexpr double kStateExploding = 11;
constexpr double kStateReturning = 12;
constexpr double kStateDead = 13;
constexpr double kStateVictory = 14;

}  // namespace actors
