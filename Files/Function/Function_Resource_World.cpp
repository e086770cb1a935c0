// The resource built-ins behind the game world's definitions: paths, scripts called by index,
// timelines, objects and their parents and events, rooms edited before they are entered, and
// the look-up of any asset by name. Missing resources give the row's own value; setters on a
// missing resource do nothing.
#include <algorithm>
#include <forward_list>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Code/Constant.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Resource_Bodies.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Path/Path.h"
#include "Files/Resource/ResourceFind.h"
#include "Files/Room/Room.h"
#include "Files/Runner/Error.h"
#include "Files/Script/Script.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Timeline/Timeline.h"
#include "Files/javascript/ObjectModel.h"

namespace {

// Numbers leave these bodies as doubles, which hold any 32-bit index exactly; yes-or-no answers go
// out as 1.0 or 0.0.
void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }
// A null text becomes an empty string, so the name getters can pass on a look-up result without
// testing it.
void SetText(ScriptValue& result, const char* text) { ScriptValue_SetString(&result, text != nullptr ? text : ""); }

// These readers get no argument count, so i must lie within the list that the registration table
// guarantees.
int32_t Int(ScriptValue* args, int i) { return Arg_GetInt32(args, i); }
float Float(ScriptValue* args, int i) { return Arg_GetFloat(args, i); }
bool Bool(ScriptValue* args, int i) { return Arg_GetBool(args, i); }

// The script index and 15 arguments at most reach a script through script_execute.
constexpr int kMaxScriptExecuteValues = 16;

}  // namespace

// ---- Scripts ----------------------------------------------------------------------------------

void F_ScriptExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Script_IsValid(Int(args, 0)) ? 1.0 : 0.0);
}
void F_ScriptGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetText(result, Script_NameOf(Int(args, 0)));
}
// Tests the pointer from Script_At instead of calling Script_IsValid, because the script object
// itself is needed for its text.
void F_ScriptGetText(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  CScript* const script = Script_At(Int(args, 0));
  SetText(result, script != nullptr ? script->GetText() : "");
}

// Arguments beyond the 15th are dropped; the copies go to the script, which releases them.
void F_ScriptExecute(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  // In object-model mode the first value may be a function instead of a script index, so this test
  // has to come before it is read as a number. The callee is skipped with args + 1 and argc - 1,
  // and the limit of 15 arguments does not apply on this route. The argc test comes first because
  // args[0] must not be read from an empty list.
  if (argc > 0 && g_ObjectModelMode && JS_IsCallable(&args[0])) {
    JS_Call(self, &result, &args[0], argc - 1, args + 1);
    return;
  }
  // A call without values uses -1 as its index, so args[0] is not read.
  const int32_t index = argc > 0 ? Int(args, 0) : -1;
  if (!Script_IsValid(index)) {
    // This exit leaves result unwritten, so the caller keeps whatever value it had put there.
    Error_Report("Trying to execute non-existing script.", false);
    return;
  }
  // The index itself is taken off the count. One value gives min(1, 16) - 1 = 0 arguments; 20
  // values give 16 - 1 = 15, so args[1] to args[15] are passed and args[16] to args[19] are not.
  const int count = std::min(argc, kMaxScriptExecuteValues) - 1;
  ScriptValue copies[kMaxScriptExecuteValues - 1];
  for (int i = 0; i < count; ++i) {
    // The slot gets a defined, undefined-kind state first, so the assignment below does not meet
    // stray field contents in its target. Slots from count upwards are not prepared here, and the
    // count handed to the script is what keeps them out of use.
    copies[i].i64 = 0;
    copies[i].flags = 0;
    copies[i].kind = VALUE_UNDEFINED;
    copies[i] = args[i + 1];
  }
  // The block points into the stack array above, so it is valid for the duration of this call and
  // must not be kept by anything that outlives it.
  ScriptArgumentBlock block = {count, copies};
  // The script answers into a separate value that starts as undefined, so result is not touched
  // until the script has finished.
  ScriptValue local;
  local.i64 = 0;
  local.flags = 0;
  local.kind = VALUE_UNDEFINED;
  Script_Run(index, self, other, count, &local, &block);
  // The copy must come before the release, since local no longer holds the script's value
  // afterwards.
  result = local;
  ScriptValue_FreeToUndefined(&local);
}

// ---- Paths ------------------------------------------------------------------------------------

namespace {

// Argument 0 is the path index throughout this group. The pointer is null for a missing path, and
// the callers below test it before use.
CPath* PathArg(ScriptValue* args) { return Path_Data(Int(args, 0)); }

using PathGetter = double (*)(const CPath&, ScriptValue* args);

// Shared frame of the path getters: look the path up, then let get compute the number, or answer
// missing without calling it. The whole argument list is passed along because some getters need a
// point number or a position from argument 1. PathGetter is a plain function pointer, so the
// lambdas given here cannot capture anything.
void PathQuery(ScriptValue& result, ScriptValue* args, PathGetter get, double missing = -1.0) {
  const CPath* const path = PathArg(args);
  SetReal(result, path != nullptr ? get(*path, args) : missing);
}

}  // namespace

void F_PathExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Path_Exists(Int(args, 0)) ? 1.0 : 0.0);
}
void F_PathGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetText(result, Path_Name(Int(args, 0)));
}
void F_PathGetLength(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue*) { return double(p.GetLength()); });
}
// Argument 1 is a factor on the path's own time: a factor of 0.5 and a time of 2 give 1. For a
// missing path the answer is a plain -1, not scaled by the factor.
void F_PathGetTime(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue* a) { return Arg_GetReal(a, 1) * p.GetTime(); });
}
void F_PathGetKind(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue*) { return double(p.GetKind()); });
}
// Passes 0.0 as the missing value, because the default of -1 would count as a third answer beside
// open and closed.
void F_PathGetClosed(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(
      result, args, [](const CPath& p, ScriptValue*) { return p.GetClosed() ? 1.0 : 0.0; }, 0.0);
}
void F_PathGetPrecision(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue*) { return double(p.GetPrecision()); });
}
void F_PathGetNumber(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue*) { return double(p.GetCount()); });
}
// The point number goes to GetPoint as it stands, here and in the two getters that follow, so the
// handling of numbers outside the path belongs to GetPoint.
void F_PathGetPointX(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue* a) { return double(p.GetPoint(Int(a, 1)).x); });
}
void F_PathGetPointY(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue* a) { return double(p.GetPoint(Int(a, 1)).y); });
}
void F_PathGetPointSpeed(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue* a) { return double(p.GetPoint(Int(a, 1)).speed); });
}
void F_PathGetX(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue* a) { return double(p.XPosition(Float(a, 1))); });
}
void F_PathGetY(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue* a) { return double(p.YPosition(Float(a, 1))); });
}
void F_PathGetSpeed(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  PathQuery(result, args, [](const CPath& p, ScriptValue* a) { return double(p.SpeedPosition(Float(a, 1))); });
}

// The path setters leave their result parameter unnamed and unwritten, so a script that uses their
// return value sees whatever the caller prepared.
void F_PathSetKind(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->SetKind(Int(args, 1));
}
void F_PathSetClosed(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->SetClosed(Bool(args, 1));
}
void F_PathSetPrecision(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->SetPrecision(Int(args, 1));
}
void F_PathAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, Path_Add()); }

void F_PathDuplicate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // The index is converted once and kept, so the existence test and the copy work on the same
  // number.
  const int32_t index = Int(args, 0);
  if (!Path_Exists(index)) {
    Error_Report("Trying to duplicate non-existing path.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Path_Duplicate(index));
}

// The false result of Path_Assign is the one sign of failure here, so a single message has to
// serve for whatever went wrong.
void F_PathAssign(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (!Path_Assign(Int(args, 0), Int(args, 1))) Error_Report("Error assigning a path.", false);
}

// The destination is tested before the source, so when both are missing just the first message
// appears. Nothing is appended unless both paths exist.
void F_PathAppend(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPath* const dest = PathArg(args);
  const CPath* const source = Path_Data(Int(args, 1));
  if (dest == nullptr) {
    Error_Report("Appending to non-existing path.", false);
    return;
  }
  if (source == nullptr) {
    Error_Report("Appending a non-existing path.", false);
    return;
  }
  dest->Append(source);
}

// A missing path is reported as an error, while a refusal by Path_Delete itself gives 0 without a
// report. A script sees 0 in both cases.
void F_PathDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!Path_Exists(index)) {
    Error_Report("Trying to delete non-existing path.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Path_Delete(index) ? 1.0 : 0.0);
}

void F_PathAddPoint(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->AddPoint(Float(args, 1), Float(args, 2), Float(args, 3));
}
// The point number takes argument 1, so the three floats sit at 2 to 4, one place later than in
// F_PathAddPoint. F_PathChangePoint uses the same layout.
void F_PathInsertPoint(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args))
    path->InsertPoint(Int(args, 1), Float(args, 2), Float(args, 3), Float(args, 4));
}
void F_PathChangePoint(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args))
    path->ChangePoint(Int(args, 1), Float(args, 2), Float(args, 3), Float(args, 4));
}
void F_PathDeletePoint(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->DeletePoint(Int(args, 1));
}
void F_PathClearPoints(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->Clear();
}
void F_PathReverse(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->Reverse();
}
void F_PathMirror(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->Mirror();
}
void F_PathFlip(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->Flip();
}
void F_PathRotate(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->Rotate(Float(args, 1));
}
void F_PathRescale(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->Rescale(Float(args, 1), Float(args, 2));
}
void F_PathShift(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPath* const path = PathArg(args)) path->Shift(Float(args, 1), Float(args, 2));
}

// ---- Timelines --------------------------------------------------------------------------------

void F_TimelineExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, TimeLine_Exists(Int(args, 0)) ? 1.0 : 0.0);
}
void F_TimelineGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetText(result, TimeLine_Name(Int(args, 0)));
}
void F_TimelineAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, TimeLine_Add()); }

// Works like F_PathDelete: the existence test separates the reported error from a delete that
// merely fails, and both answer 0.
void F_TimelineDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!TimeLine_Exists(index)) {
    Error_Report("Trying to delete non-existing timeline.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

// ---- Objects ----------------------------------------------------------------------------------

namespace {

CObjectResource* ObjectArg(ScriptValue* args) { return Object_Data(Int(args, 0)); }

using ObjectGetter = double (*)(const CObjectResource&);

// The missing value has no default, unlike in PathQuery, so each caller has to choose between -1
// for numbers and 0 for conditions.
void ObjectQuery(ScriptValue& result, ScriptValue* args, ObjectGetter get, double missing) {
  const CObjectResource* const object = ObjectArg(args);
  SetReal(result, object != nullptr ? get(*object) : missing);
}

// The pointer test stands first in the condition and short-circuits, so m_flags is not read for a
// missing object. The answer is 1.0 for a set flag whatever its bit value is.
void ObjectFlagQuery(ScriptValue& result, ScriptValue* args, uint32_t flag) {
  const CObjectResource* const object = ObjectArg(args);
  SetReal(result, object != nullptr && (object->m_flags & flag) != 0 ? 1.0 : 0.0);
}

// Changes just the bits in flag and keeps the others. With m_flags at 5 and a flag of 4, a false
// argument gives 5 & ~4 = 1, and a true one then brings back 5.
void SetObjectFlag(ScriptValue* args, uint32_t flag) {
  CObjectResource* const object = ObjectArg(args);
  if (object == nullptr) return;
  if (Bool(args, 1)) {
    object->m_flags |= flag;
  } else {
    object->m_flags &= ~flag;
  }
}

}  // namespace

void F_ObjectExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Object_Exists(Int(args, 0)) ? 1.0 : 0.0);
}
void F_ObjectGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetText(result, Object_Name(Int(args, 0)));
}
void F_ObjectGetSprite(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ObjectQuery(
      result, args, [](const CObjectResource& o) { return double(o.m_spriteIndex); }, -1.0);
}
// A depth of -1 can also be set by a script, so the number alone does not show that the object is
// missing; F_ObjectExists does.
void F_ObjectGetDepth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ObjectQuery(
      result, args, [](const CObjectResource& o) { return double(o.m_depth); }, -1.0);
}
void F_ObjectGetMask(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ObjectQuery(
      result, args, [](const CObjectResource& o) { return double(o.m_maskIndex); }, -1.0);
}
// Gives -1 for an object without a parent as well as for a missing object, since F_ObjectSetParent
// stores -1 when a parent is removed.
void F_ObjectGetParent(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ObjectQuery(
      result, args, [](const CObjectResource& o) { return double(o.m_parentIndex); }, -1.0);
}
void F_ObjectGetPhysics(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ObjectQuery(
      result, args, [](const CObjectResource& o) { return o.m_physics.usesPhysics ? 1.0 : 0.0; }, 0.0);
}
void F_ObjectGetSolid(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ObjectFlagQuery(result, args, kObjectSolid);
}
void F_ObjectGetVisible(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ObjectFlagQuery(result, args, kObjectVisible);
}
void F_ObjectGetPersistent(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ObjectFlagQuery(result, args, kObjectPersistent);
}

// Just the first index is looked up as an object. The second goes to IsDescendantOf as a bare
// number, and a missing first object answers 0.
void F_ObjectIsAncestor(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const CObjectResource* const object = ObjectArg(args);
  SetReal(result, object != nullptr && object->IsDescendantOf(Int(args, 1)) ? 1.0 : 0.0);
}

// The setters from here to F_ObjectSetCollisions write into the object's definition record and do
// not go through any instances themselves.
void F_ObjectSetSprite(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CObjectResource* const object = ObjectArg(args)) object->m_spriteIndex = Int(args, 1);
}
void F_ObjectSetDepth(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CObjectResource* const object = ObjectArg(args)) object->m_depth = Int(args, 1);
}
void F_ObjectSetMask(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CObjectResource* const object = ObjectArg(args)) object->m_maskIndex = Int(args, 1);
}
void F_ObjectSetSolid(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  SetObjectFlag(args, kObjectSolid);
}
void F_ObjectSetVisible(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  SetObjectFlag(args, kObjectVisible);
}
void F_ObjectSetPersistent(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  SetObjectFlag(args, kObjectPersistent);
}
void F_ObjectSetCollisions(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  SetObjectFlag(args, kObjectCollisionsEnabled);
}

// Removing the parent also forgets the cached parent record and rebuilds the event lists, so
// neither inheritance nor the passes keep using the old parent.
void F_ObjectSetParent(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  const int32_t parentIndex = Int(args, 1);
  CObjectResource* const object = Object_Data(index);
  // An object named as its own parent is ignored without a report, and so is a missing child. This
  // stands before the removal branch, which writes through object.
  if (index == parentIndex || object == nullptr) return;
  // Any negative number removes the parent and is stored as -1, so the rest of the code has one
  // value to test for.
  if (parentIndex < 0) {
    object->m_parentIndex = -1;
    object->m_parent = nullptr;
    Object_EventsChanged();
    ObjectLists_Build();
    return;
  }
  CObjectResource* const parent = Object_Data(parentIndex);
  if (parent == nullptr) {
    Error_Report("Setting a non-existing parent.", false);
    return;
  }
  // Refuses a parent that already descends from the object. If 3 has parent 5, a call to give 5
  // the parent 3 finds that 3 descends from 5 and stops. Without this, a walk up the parents could
  // go round without end. The test has to run before the fields below are written.
  if (parent->IsDescendantOf(index)) {
    Error_Report("Creating a cycle in the parent relation.", false);
    return;
  }
  object->m_parentIndex = parentIndex;
  // Keeps the cached pointer in step with the index. Above kMaxObjectIndex the number is still
  // stored but the pointer stays null, so a user of m_parent must allow for null even when
  // m_parentIndex is set.
  object->m_parent = parentIndex <= kMaxObjectIndex ? parent : nullptr;
  // Both parent fields have to be final before these two calls, so that the rebuilt lists follow
  // the new chain.
  Object_EventsChanged();
  ObjectLists_Build();
}

void F_ObjectAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, Object_Add()); }

// Reports a missing object, but a failure inside Object_Delete shows up just as a 0.
void F_ObjectDelete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  if (!Object_Exists(index)) {
    Error_Report("Trying to delete non-existing object.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Object_Delete(index) ? 1.0 : 0.0);
}

// The event loses its code, so the object leaves that event's list when the lists are rebuilt.
void F_ObjectEventClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CObjectResource* const object = ObjectArg(args);
  if (object == nullptr) return;
  CEvent* const event = object->GetEvent(Int(args, 1), Int(args, 2));
  // An object without this event needs no rebuild of the lists, so the call ends here.
  if (event == nullptr) return;
  // Empties the event in place. It must happen before the rebuild, which would otherwise still
  // find the old code.
  event->Clear();
  ObjectLists_Build();
}

// Reads no arguments and leaves result unwritten; the log line is its whole effect.
void F_ObjectEventAdd(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  g_RunnerLog->Output("object_event_add :: deprecated function\n");
}

// ---- Rooms ------------------------------------------------------------------------------------

namespace {

CRoom* RoomArg(ScriptValue* args) { return Room_Data(Int(args, 0)); }

// The creation code texts that scripts set. Copies of a room share the text pointer, so a text
// lives as long as the program.
struct RoomCodeTexts {
  // A linked list, because rooms hold raw pointers into these strings. Adding a node does not move
  // the existing ones, whereas a growing vector could move its strings and leave those pointers
  // dangling, above all for short texts stored inside the string object.
  std::forward_list<std::string> texts;
};
// Entries are added by F_RoomSetCode and none is taken out. Setting a room's code again leaves the
// earlier text in place, since a duplicate of that room may still point to it.
RoomCodeTexts g_roomCodeTexts;

// Accepts 0 to count - 1: with a count of 4, slots 0 to 3 pass while -1 and 4 fail. It guards the
// fixed arrays in CRoom before they are indexed.
bool IsRoomSlot(int32_t slot, int count) { return slot >= 0 && slot < count; }

// A tile colour from an alpha clamped to 0..1 in the top byte over white.
uint32_t TileColour(float alpha) {
  // Clamping comes before the conversion, because turning a negative float into an unsigned number
  // is undefined, and an alpha of 2 would become 510 and lose its top bit in the shift. An alpha
  // of 0.5 gives 127.5, cut to 127, and so the colour 0x7FFFFFFF.
  const float clamped = std::clamp(alpha, 0.0f, 1.0f);
  return (static_cast<uint32_t>(clamped * 255.0f) << 24) | 0xFFFFFFu;
}

}  // namespace

void F_RoomExists(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Room_Exists(Int(args, 0)) ? 1.0 : 0.0);
}
void F_RoomGetName(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetText(result, Room_Name(Int(args, 0)));
}
void F_RoomSetWidth(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CRoom* const room = RoomArg(args)) room->m_width = Int(args, 1);
}
void F_RoomSetHeight(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CRoom* const room = RoomArg(args)) room->m_height = Int(args, 1);
}
void F_RoomSetCaption(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CRoom* const room = RoomArg(args)) room->m_caption.Set(Arg_GetString(args, 1));
}
void F_RoomSetPersistent(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CRoom* const room = RoomArg(args)) room->m_persistent = Bool(args, 1);
}
// Stores the text without running it or checking it. A missing room returns before the text is
// copied, so nothing is added to the list for it.
void F_RoomSetCode(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CRoom* const room = RoomArg(args);
  if (room == nullptr) return;
  const char* const text = Arg_GetString(args, 1);
  g_roomCodeTexts.texts.emplace_front(text != nullptr ? text : "");
  // front() is the string added just above. The room keeps a bare pointer to it and does not own
  // it.
  room->m_creationCodeText = g_roomCodeTexts.texts.front().c_str();
}
void F_RoomSetBackgroundColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CRoom* const room = RoomArg(args);
  if (room == nullptr) return;
  room->m_colour = Int(args, 1);
  room->m_showColour = Bool(args, 2);
}

// Overwrites the whole placement of one background slot, so a script has to pass every value even
// to change one. A missing room or a slot outside the array changes nothing.
void F_RoomSetBackground(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CRoom* const room = RoomArg(args);
  const int32_t slot = Int(args, 1);
  if (room == nullptr || !IsRoomSlot(slot, kRoomBackgrounds)) return;
  RoomBackground& b = room->m_backgrounds[slot];
  b.visible = Bool(args, 2);
  b.foreground = Bool(args, 3);
  b.index = Int(args, 4);
  b.x = Float(args, 5);
  b.y = Float(args, 6);
  b.htiled = Bool(args, 7);
  b.vtiled = Bool(args, 8);
  b.hspeed = Float(args, 9);
  b.vspeed = Float(args, 10);
  b.alpha = Float(args, 11);
  // No argument carries a scale, so both are set back to 1; otherwise the slot would keep the
  // scale of the background it held before.
  b.xscale = 1.0f;
  b.yscale = 1.0f;
}

// Takes 16 values, the last at index 15. The view rectangle is stored as floats and the port
// rectangle as whole numbers. The slot's cameraId is left alone, so a camera already tied to the
// view stays tied to it.
void F_RoomSetView(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CRoom* const room = RoomArg(args);
  const int32_t slot = Int(args, 1);
  if (room == nullptr || !IsRoomSlot(slot, kRoomViews)) return;
  RoomView& v = room->m_views[slot];
  v.visible = Bool(args, 2);
  v.xview = Float(args, 3);
  v.yview = Float(args, 4);
  v.wview = Float(args, 5);
  v.hview = Float(args, 6);
  v.xport = Int(args, 7);
  v.yport = Int(args, 8);
  v.wport = Int(args, 9);
  v.hport = Int(args, 10);
  v.hborder = Int(args, 11);
  v.vborder = Int(args, 12);
  v.hspeed = Int(args, 13);
  v.vspeed = Int(args, 14);
  v.objectFollowed = Int(args, 15);
}

// Sets the switch for the room as a whole, which is separate from the visible field that
// F_RoomSetView sets for a single view.
void F_RoomSetViewEnabled(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CRoom* const room = RoomArg(args)) room->m_viewsEnabled = Bool(args, 1);
}

void F_RoomGetCamera(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const CRoom* const room = RoomArg(args);
  const int32_t view = Int(args, 1);
  // The slot test runs before the array is indexed, and -1 answers for a missing room and for a
  // view number out of range alike.
  SetReal(result, room != nullptr && IsRoomSlot(view, kRoomViews) ? room->m_views[view].cameraId : -1.0);
}

void F_RoomAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, Room_Add()); }

void F_RoomDuplicate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t index = Int(args, 0);
  SetReal(result, Room_Exists(index) ? Room_Duplicate(index) : -1.0);
}

// Both indices go unchecked to Room_Assign, and its false result is what triggers the report.
void F_RoomAssign(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (!Room_Assign(Int(args, 0), Int(args, 1))) Error_Report("Error assigning a room.", false);
}

// Adds to the room's definition and hands back the number that AddInstanceDefinition gives. The
// object index is passed on without a look-up here.
void F_RoomInstanceAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  CRoom* const room = RoomArg(args);
  SetReal(result, room != nullptr ? room->AddInstanceDefinition(Float(args, 1), Float(args, 2), Int(args, 3)) : -1.0);
}

void F_RoomInstanceClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CRoom* const room = RoomArg(args)) room->ClearInstanceDefinitions();
}

// Arguments 6 to 8 are read as whole numbers and only then turned into floats, so a fraction in
// the script's value does not reach the tile. The fixed values at the end are neutral factors and
// opaque white.
void F_RoomTileAdd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  CRoom* const room = RoomArg(args);
  if (room == nullptr) {
    SetReal(result, -1.0);
    return;
  }
  SetReal(result,
          room->AddTile(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5), float(Int(args, 6)),
                        float(Int(args, 7)), float(Int(args, 8)), 1.0f, 1.0f, 0xFFFFFFFFu));
}

void F_RoomTileAddExt(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  CRoom* const room = RoomArg(args);
  if (room == nullptr) {
    SetReal(result, -1.0);
    return;
  }
  SetReal(result, room->AddTile(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5),
                                float(Int(args, 6)), float(Int(args, 7)), float(Int(args, 8)), Float(args, 9),
                                Float(args, 10), TileColour(Float(args, 11))));
}

void F_RoomTileClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CRoom* const room = RoomArg(args)) room->ClearTileDefinitions();
}

// ---- Assets -----------------------------------------------------------------------------------

namespace {

// Just a value that is already a string counts as a name. A number is not turned into text but
// gives null, which both look-ups below answer with -1.
const char* NameArg(ScriptValue* args) { return args[0].Kind() == VALUE_STRING ? Arg_GetString(args, 0) : nullptr; }

// Asset kinds of asset_get_type, and the order in which it searches them.
constexpr int32_t kAssetUnknown = -1;
constexpr int32_t kAssetShader = 10;
// Pairs a name search with the kind to report. A search counts as a hit when it returns 0 or more,
// so index 0 is a valid find.
struct AssetKind {
  int (*find)(const char* name);
  int32_t kind;
};
// The first hit wins, so the order decides the answer when two kinds share a name. It does not
// follow the kind numbers, and sorting the rows would change results. Sounds take two rows because
// Sound_Find and Audio_Find are separate searches that report the same kind.
constexpr AssetKind kTypeOrder[] = {
    {Object_Find, 0},
    {Sprite_Find, 1},
    {Sound_Find, 2},
    {Audio_Find, 2},
    {Background_Find, 4},
    {Path_Find, 5},
    {Font_Find, 7},
    {TimeLine_Find, 8},
    {Script_IndexOf, 6},
    {Room_Find, 3},
    {Shader_Find, kAssetShader},
};

}  // namespace

// The -1 is written first, so it stands when the argument is not a string. The name then goes
// through Constant_Resolve, not through kTypeOrder, so the order of that table has no effect here.
void F_AssetGetIndex(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* const name = NameArg(args);
  SetReal(result, -1.0);
  if (name != nullptr) Constant_Resolve(name, &result);
}

void F_AssetGetType(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* const name = NameArg(args);
  int32_t kind = kAssetUnknown;
  // Stops at the first match. A name held by both a sprite and a room misses in Object_Find, hits
  // in Sprite_Find and gives 1, and Room_Find is not asked. A null name leaves the loop on its
  // first pass, before any search can receive it, and the answer stays -1.
  for (const AssetKind& a : kTypeOrder) {
    if (name == nullptr) break;
    if (a.find(name) >= 0) {
      kind = a.kind;
      break;
    }
  }
  SetReal(result, kind);
}
