// Objects' event look-ups and event dispatch: inherited events and event_inherited through the
// parent chain, collision events found through the other object's ancestors, events without code,
// bad event arguments, the 32-level nesting limit, the room-change gate of the three entry points,
// and the objects' instance lists.
#include <string>
#include <vector>

#include "Files/Object/EventWorldFixture.h"

namespace {

using namespace event_world;

class EventDispatchTest : public EventWorld {};

// The current event as a text.
std::string Current() {
  return "object " + std::to_string(g_CurrentEvent.objectIndex) + " event " + std::to_string(g_CurrentEvent.type) +
         "," + std::to_string(g_CurrentEvent.number);
}

TEST_F(EventDispatchTest, InheritedEventRunsAsTheParentsAndEventInheritedReachesTheGrandparent) {
  auto grand = Obj("obj_grand");
  grand.events[EVENT_STEP] = {Runs(0, [this](CInstance* self, CInstance*) { m_log.push_back("grand: " + Current()); })};
  auto parent = Obj("obj_parent", 0);
  parent.events[EVENT_STEP] = {Runs(0, [this](CInstance* self, CInstance* other) {
    m_log.push_back("parent: " + Current());
    CallBuiltin(self, other, g_refEventInherited, {});
    m_log.push_back("parent again: " + Current());
  })};
  auto child = Obj("obj_child", 1);
  // An orphan whose own event calls event_inherited: nothing more runs.
  auto orphan = Obj("obj_orphan");
  orphan.events[EVENT_STEP] = {Runs(0, [this](CInstance* self, CInstance* other) {
    m_log.push_back("orphan");
    CallBuiltin(self, other, g_refEventInherited, {});
  })};
  Load({grand, parent, child, orphan});

  CInstance* const c = Make(2);
  CInstance* const o = Make(3);
  g_CurrentEvent.objectIndex = 77;
  Perform_Event(c, c, EVENT_STEP, 0);
  Perform_Event(o, o, EVENT_STEP, 0);

  const std::vector<std::string> expected = {"parent: object 1 event 3,0", "grand: object 0 event 3,0",
                                             "parent again: object 1 event 3,0", "orphan"};
  EXPECT_EQ(m_log, expected);
  EXPECT_EQ(g_CurrentEvent.objectIndex, 77);  // restored after every event
  EXPECT_EQ(Event_Depth(), 0);
}

// Events without code (no action, so no compiled unit) are invisible: the parent's event runs.
TEST_F(EventDispatchTest, AnEventWithoutCodeIsPassedOver) {
  auto parent = Obj("obj_parent");
  parent.events[EVENT_OTHER] = {Logs(10, "parent user 0")};
  auto child = Obj("obj_child", 0);
  child.events[EVENT_OTHER] = {{10, {}}};
  Load({parent, child});
  CInstance* const c = Make(1);
  CallBuiltin(c, c, g_refEventUser, {0});
  EXPECT_EQ(m_log, std::vector<std::string>{"parent user 0"});
  ASSERT_EQ(Object_Data(1)->m_events[EVENT_OTHER].count, 11);
  EXPECT_NE(Object_Data(1)->m_events[EVENT_OTHER].events[10], nullptr);
  EXPECT_EQ(Object_Data(1)->GetEvent(EVENT_OTHER, 10), nullptr);
}

// Collision look-ups: the object's chain for the other object first, then for each of the other
// object's ancestors, nearest first.
TEST_F(EventDispatchTest, CollisionEventsAreFoundThroughTheOtherObjectsAncestors) {
  auto wallBase = Obj("wall_base");  // 0
  auto wall = Obj("wall", 0);        // 1
  auto brick = Obj("brick", 1);      // 2
  auto hunter = Obj("hunter");       // 3: collides with wall_base and brick
  const auto huntsBase = Logs(0, "hunter vs base");
  const auto huntsBrick = Logs(2, "hunter vs brick");
  hunter.events[EVENT_COLLISION] = {huntsBase, huntsBrick};
  auto pup = Obj("pup", 3);  // 4: collides with wall itself
  const auto pupsWall = Logs(1, "pup vs wall");
  pup.events[EVENT_COLLISION] = {pupsWall};
  Load({wallBase, wall, brick, hunter, pup});

  // HasEvent asks the object's chain for that other object only.
  struct Case {
    int32_t object, other;
    int32_t code;   // -1: none
    int32_t found;  // the object whose table holds it
    bool has;       // HasEvent
  };
  const Case cases[] = {
      {3, 0, huntsBase.actionCodeIndices[0], 3, true},   // its own event
      {3, 1, huntsBase.actionCodeIndices[0], 3, false},  // wall's parent
      {3, 2, huntsBrick.actionCodeIndices[0], 3, true},  // brick itself beats its ancestors
      {4, 2, huntsBrick.actionCodeIndices[0], 3, true},  // the parent's event for brick beats pup's for wall
      {4, 1, pupsWall.actionCodeIndices[0], 4, true},    // pup's own event for wall beats the parent's for wall_base
      {4, 0, huntsBase.actionCodeIndices[0], 3, true},  {0, 3, -1, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "object " << k.object << " with " << k.other);
    int32_t found = -1;
    const CEvent* const event = FindEventForObject(k.object, EVENT_COLLISION, k.other, &found);
    EXPECT_EQ(event ? event->m_code->m_codeIndex : -1, k.code);
    EXPECT_EQ(found, k.found);
    EXPECT_EQ(Object_Data(k.object)->HasEvent(EVENT_COLLISION, k.other), k.has);
  }

  // event_object names the object of the instance's chain that holds the event.
  CInstance* const p = Make(4);
  CInstance* const b = Make(2);
  int32_t seen = -2;
  g_behaviours[huntsBrick.actionCodeIndices[0]] = [&](CInstance*, CInstance*) { seen = g_CurrentEvent.objectIndex; };
  Perform_Event(p, b, EVENT_COLLISION, 2);
  EXPECT_EQ(seen, 3);
}

TEST_F(EventDispatchTest, ABadEventArgumentIsAFatalErrorAndFindsNothing) {
  auto a = Obj("obj_a");
  a.events[EVENT_STEP] = {Logs(0, "step")};
  Load({a});
  const std::pair<int32_t, int32_t> bad[] = {{12, 0}, {EVENT_STEP, -1}, {-1, 0}};
  for (const auto& [type, subtype] : bad) {
    SCOPED_TRACE(testing::Message() << type << "," << subtype);
    Error_Reset();
    EXPECT_EQ(Object_Data(0)->GetEvent(type, subtype), nullptr);
    EXPECT_NE(std::string(Error_LastText()).find("Invalid event argument"), std::string::npos);
    EXPECT_TRUE(Error_AbortUnderWay());
  }
  // A subtype past the row is simply no event.
  Error_Reset();
  Error_SetOccurred(false);
  EXPECT_EQ(Object_Data(0)->GetEvent(EVENT_STEP, 5), nullptr);
  EXPECT_FALSE(Error_Occurred());
}

// An event that performs itself: 32 levels run, the 33rd is refused with the fatal error.
TEST_F(EventDispatchTest, TheThirtyThirdNestedEventIsRefused) {
  int runs = 0;
  int deepest = 0;
  auto a = Obj("obj_a");
  a.events[EVENT_OTHER] = {Runs(10, [&](CInstance* self, CInstance* other) {
    ++runs;
    deepest = std::max(deepest, Event_Depth());
    CallBuiltin(self, other, g_refEventPerform, {EVENT_OTHER, 10});
  })};
  Load({a});
  CInstance* const i = Make(0);
  NewRoom = kNewRoomNone;
  Perform_Event(i, i, EVENT_OTHER, 10);
  EXPECT_EQ(runs, 32);
  EXPECT_EQ(deepest, kMaxEventDepth);
  EXPECT_EQ(Event_Depth(), 0);
  EXPECT_NE(std::string(Error_LastText())
                .find("FATAL ERROR in\naction number 1\nof Other Event: User Defined 0\nfor object obj_a:\n\n\n"
                      "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
            std::string::npos)
      << Error_LastText();
  EXPECT_TRUE(Error_AbortUnderWay());
}

// While a room change is pending, Perform_Event and Perform_Event_Object run only create, destroy,
// alarm and other events, and only for a persistent instance or in a persistent room.
TEST_F(EventDispatchTest, TheRoomChangeGate) {
  const int32_t types[] = {EVENT_CREATE, EVENT_DESTROY, EVENT_ALARM, EVENT_STEP,    EVENT_KEYBOARD,
                           EVENT_MOUSE,  EVENT_OTHER,   EVENT_DRAW,  EVENT_KEYPRESS};
  auto a = Obj("obj_a");
  for (const int32_t type : types) a.events[type] = {Logs(0, std::to_string(type))};
  Load({a});
  CInstance* const i = Make(0);

  for (const bool pending : {false, true}) {
    for (const bool persistentInstance : {false, true}) {
      for (const bool persistentRoom : {false, true}) {
        i->m_persistent = persistentInstance;
        m_room->m_persistent = persistentRoom;
        for (const int32_t type : types) {
          SCOPED_TRACE(testing::Message() << "pending " << pending << " instance " << persistentInstance << " room "
                                          << persistentRoom << " type " << type);
          NewRoom = pending ? 3 : kNewRoomNone;
          m_log.clear();
          Perform_Event(i, i, type, 0);
          Perform_Event_Object(i, i, 0, type, 0);
          const bool kind = type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER;
          const bool runs = !pending || ((persistentInstance || persistentRoom) && kind);
          EXPECT_EQ(m_log.size(), runs ? 2u : 0u);
        }
      }
    }
  }
  // The asynchronous pass performs without the gate.
  NewRoom = 3;
  i->m_persistent = false;
  m_room->m_persistent = false;
  m_log.clear();
  PerformEvent(i, i, 0, EVENT_STEP, 0);
  EXPECT_EQ(m_log.size(), 1u);
}

// Perform_Event_All: nothing at all when a change is pending at the start; a change requested by
// one instance's event gates the instances after it.
TEST_F(EventDispatchTest, PerformEventAllAndAChangeRequestedOnTheWay) {
  auto plain = Obj("obj_plain");
  plain.events[EVENT_OTHER] = {Runs(10, [this](CInstance* self, CInstance*) {
    m_log.push_back(Name(self));
    if (self->m_x == 1.0f) NewRoom = 2;  // the first one asks for another room
  })};
  plain.events[EVENT_STEP] = {Runs(0, [this](CInstance* self, CInstance*) {
    m_log.push_back("step " + Name(self));
    if (self->m_x == 1.0f) NewRoom = 2;
  })};
  Load({plain});
  CInstance* const first = Make(0, 1.0f);
  CInstance* const kept = Make(0, 2.0f);
  CInstance* const last = Make(0, 3.0f);
  kept->m_persistent = true;
  CInstance* const destroyed = Make(0, 4.0f);
  destroyed->m_markedForDestruction = true;

  NewRoom = 5;
  Perform_Event_All(EVENT_OTHER, 10);
  EXPECT_TRUE(m_log.empty());

  NewRoom = kNewRoomNone;
  Perform_Event_All(EVENT_OTHER, 10);
  EXPECT_EQ(m_log, (std::vector<std::string>{Name(first), Name(kept)}));

  m_log.clear();
  NewRoom = kNewRoomNone;
  Perform_Event_All(EVENT_STEP, 0);
  EXPECT_EQ(m_log, std::vector<std::string>{"step " + Name(first)});
  (void)last;
}

// Parents that name each other (damaged data) end every walk up the chain instead of looping.
TEST_F(EventDispatchTest, AParentCycleEndsTheWalks) {
  auto a = Obj("obj_a", 1);
  auto b = Obj("obj_b", 0);
  b.events[EVENT_STEP] = {Logs(0, "b step")};
  Load({a, b});
  EXPECT_NE(FindEventForObject(0, EVENT_STEP, 0, nullptr), nullptr);
  EXPECT_EQ(FindEventForObject(0, EVENT_STEP, 2, nullptr), nullptr);
  EXPECT_FALSE(Object_Data(0)->HasEvent(EVENT_DRAW, 0));
  EXPECT_FALSE(Object_Data(0)->IsDescendantOf(5));
  CInstance* const i = Make(0);
  EXPECT_GE(Object_Data(1)->m_instancesWithDescendants.Count(), 1);
  Object_Data(0)->RemoveInstance(i);
  Object_Data(0)->AddInstance(i);
}

// The object lists of instances: own instances, and instances with descendants up the chain.
TEST_F(EventDispatchTest, InstancesJoinTheirObjectAndEveryAncestor) {
  Load({Obj("obj_grand"), Obj("obj_parent", 0), Obj("obj_child", 1), Obj("obj_other")});
  EXPECT_TRUE(Object_Data(2)->IsDescendantOf(0));
  EXPECT_TRUE(Object_Data(2)->IsDescendantOf(1));
  EXPECT_FALSE(Object_Data(2)->IsDescendantOf(2));
  EXPECT_FALSE(Object_Data(3)->IsDescendantOf(3));
  EXPECT_FALSE(Object_Data(0)->IsDescendantOf(-100));

  CInstance* const c = Make(2);
  CInstance* const p = Make(1);
  auto items = [](const SLinkedList<CInstance>& list) {
    std::vector<CInstance*> out;
    for (auto* node = list.Head(); node; node = node->next) out.push_back(node->item);
    return out;
  };
  EXPECT_EQ(items(Object_Data(0)->m_instances), std::vector<CInstance*>{});
  EXPECT_EQ(items(Object_Data(0)->m_instancesWithDescendants), (std::vector<CInstance*>{c, p}));
  EXPECT_EQ(items(Object_Data(1)->m_instancesWithDescendants), (std::vector<CInstance*>{c, p}));
  EXPECT_EQ(items(Object_Data(2)->m_instances), std::vector<CInstance*>{c});

  Object_Data(2)->RemoveInstance(c);
  EXPECT_EQ(items(Object_Data(0)->m_instancesWithDescendants), std::vector<CInstance*>{p});
  EXPECT_TRUE(items(Object_Data(2)->m_instances).empty());
  Object_Data(2)->RemoveInstance(c);  // a list without it stays as it is
  EXPECT_EQ(Object_Data(1)->m_instancesWithDescendants.Count(), 1);
  Object_Data(2)->AddInstance(c);  // back, so the instance leaves its lists when it goes
}

}  // namespace
