// A version-2 game from the data writer in the frame loop (the container the runner test plays):
// a persistent room with a background layer that scrolls, an instance layer, an asset layer and
// a tilemap, the spatial collision option on; a save and a load of it, a visit to a second room
// and the way back. The save holds
// no layers, so a load gives each room its definition's layers again and binds the instances the
// definition placed to their layers by id; any other instance goes on the managed layer of its
// depth.
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Run/RunWorldFixture.h"
#include "Support/LayerWorldGame.h"

namespace {

using namespace run_world;

// Layers in list order: id, depth, x, managed or its name, and each element as kind and id;
// an instance element names the instance it is bound to, or "-" when unbound.
std::string DumpLayers(CRoom* room) {
  std::string text;
  for (const CLayer* l = CLayerManager::LayersOf(room).first; l != nullptr; l = l->next) {
    text += "L" + std::to_string(l->id) + " d" + std::to_string(l->depth) + " x" +
            std::to_string(static_cast<int>(l->x)) + " " +
            (l->managed ? "managed"
             : l->name  ? l->name
                        : "?") +
            ":";
    for (const CLayerElement* e = l->first; e != nullptr; e = e->next) {
      static const char* const kKinds[] = {"?", "bg", "inst", "old", "sprite", "tilemap", "part", "tile"};
      text += " ";
      text += e->type >= 0 && e->type <= 7 ? kKinds[e->type] : "?";
      text += std::to_string(e->id);
      if (e->type == LAYER_ELEMENT_INSTANCE) {
        const auto* const i = static_cast<const CLayerInstanceElement*>(e);
        text += "=" + (i->ready && i->instance != nullptr ? std::to_string(i->instance->m_id) : std::string("-"));
      } else if (e->type == LAYER_ELEMENT_TILEMAP) {
        const auto* const t = static_cast<const CLayerTilemapElement*>(e);
        text +=
            "[" + std::to_string(t->width) + "x" + std::to_string(t->height) + " " + std::to_string(t->cells[3]) + "]";
      }
    }
    text += "\n";
  }
  return text;
}

class LayerWorldTest : public RunWorld {
 protected:
  void TearDown() override {
    Buffer_DeleteAll();
    Option_SetFlags(0);
    RunWorld::TearDown();
  }

  // The running room's instances: object#id at its position, its layer and whether it is on it.
  static std::string DumpInstances(CRoom* room) {
    std::string text;
    for (const CInstance* i = room->m_active.first; i != nullptr; i = i->m_roomNext) {
      text += Name(i) + "@" + std::to_string(static_cast<int>(i->m_x)) + "," +
              std::to_string(static_cast<int>(i->m_y)) + " layer " + std::to_string(i->m_layer) +
              (i->m_onLayer ? " on" : " off") + "\n";
    }
    return text;
  }

  // The container's game (tests/Support/LayerWorldGame.h) with the box sprite; its step moves
  // o_mover 2 px right.
  void LoadWorld() {
    const int32_t sprite = AddBoxSprite();
    EXPECT_EQ(Code([](CInstance* self, CInstance*) {
                self->m_x += 2.0f;
                self->MarkBoxDirty();
              }),
              kLayerWorldStepCode);
    EXPECT_EQ(LogCode("created"), kLayerWorldCreateCode);
    LoadContainer(LayerWorldGame(sprite));
    ASSERT_TRUE(GameHeader_Version2Mode());
    ASSERT_TRUE(Option_IsSet(OPTION_SPATIAL_INDEX_COLLISIONS));
  }
};

TEST_F(LayerWorldTest, ARunWithASaveALoadAndAVisitEndsWithItsLayersAndBindings) {
  LoadWorld();
  Run_GameStart();
  ASSERT_EQ(g_RunRoomIndex, 0);
  int32_t saved = -1;
  int32_t afterLoadLayers = 0;
  for (int step = 1; step <= 120; ++step) {
    DoAStep();
    if (step == 20) {
      // A run-time instance at depth -7: the managed layer of its depth, before and after the
      // load.
      CInstance* const extra = Command_CreateDepth(0, 0.0f, 0.0f, -7.0f);
      ASSERT_NE(extra, nullptr);
      EXPECT_EQ(extra->m_id, 100101);
    }
    if (step == 60) {
      saved = Buffer_Create(64, 1, 1);
      ASSERT_TRUE(Game_SaveBuffer(saved));
      Buffer_Get(saved)->Seek(0, 0);
    }
    if (step == 90) {
      ASSERT_TRUE(Game_LoadBuffer(saved));
    }
    if (step == 91) afterLoadLayers = static_cast<int32_t>(CLayerManager::FindLayerOfInstanceId(g_RunRoom, 100001));
    if (step == 100) NewRoom = 1;
    if (step == 105) {
      EXPECT_EQ(DumpLayers(g_RunRoom), "L5 d0 x0 Others: inst4=100002\n");
    }
    if (step == 110) NewRoom = 0;
    ActOnRequest();
    ASSERT_FALSE(Error_Occurred()) << step;
  }
  // Creates: 100001 at the start, the extra one, 100002 on the visit; a load creates none.
  EXPECT_EQ(m_log, std::vector<std::string>(3, "created"));
  EXPECT_EQ(afterLoadLayers, 2);
  ASSERT_EQ(g_RunRoomIndex, 0);
  // Layer ids and element ids are the data's. The managed layer at -7 took id 6 and element 5 at
  // step 20; the load made it again (the save holds no layers) with the next ids, 7 and 6.
  // Background x: 10 steps after the load, which brought back the definition's 0, and 10 more
  // after the return.
  EXPECT_EQ(DumpLayers(g_RunRoom),
            "L7 d-7 x0 managed: inst6=100101\n"
            "L2 d100 x0 Instances: inst1=100001\n"
            "L3 d200 x0 Assets: sprite2\n"
            "L1 d300 x20 Background: bg0\n"
            "L4 d400 x0 Tiles: tilemap3[2x2 536870916]\n");
  // o_mover: 10 + 2 x 60 at the save (the extra one 2 x 40); 10 steps after the load, none away,
  // 10 after the return.
  EXPECT_EQ(DumpInstances(g_RunRoom),
            "o_mover#100101@120,0 layer 7 on\n"
            "o_mover#100001@170,20 layer 2 on\n");
}

}  // namespace
