/*
 * Turns skeleton JSON text into a SkeletonData, building attachments through a loader that binds
 * them to atlas regions. The text is parsed to a Json tree, and ReadData walks it in the order
 * bones, IK constraints, slots, skins, event definitions, animations, because later sections name
 * items stored by earlier ones. Faults are thrown as ReadError: one inside an animation drops that
 * animation, one elsewhere drops the whole result. Either way the message ends up in the reader's
 * error, cut to kSkeletonErrorLength, and no ReadError leaves the public functions.
 */
#include "Files/Skeleton/SkeletonJson.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Files/Skeleton/Animation.h"
#include "Files/Skeleton/Atlas.h"
#include "Files/Skeleton/Json.h"

namespace {

// A read fault: message and the item it names.
struct ReadError {
  std::string text;
};

// The item is copied into the error text, so it may be a view of a local string that is destroyed
// while the exception unwinds.
[[noreturn]] void Fail(const char* message, std::string_view item) { throw ReadError{message + std::string(item)}; }

// Json_GetString hands back its default, which is null in many calls here, and a std::string must
// not be built from a null pointer.
std::string Str(const char* s) { return s != nullptr ? s : ""; }

// Reads the two hex digits at index * 2, so index 2 takes characters 4 and 5. "80" gives 128 /
// 255, about 0.502; a character that is no hex digit gives -1. The string must hold all eight
// characters, which ReadColor checks first.
float ColorComponent(const char* s, int index) {
  int value = 0;
  for (int i = 0; i < 2; ++i) {
    const char c = s[index * 2 + i];
    value *= 16;
    if (c >= '0' && c <= '9') {
      value += c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value += c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value += c - 'A' + 10;
    } else {
      return -1;
    }
  }
  return static_cast<float>(value) / 255;
}

// A null item, a value that is no string or a length other than 8 sets all four channels to -1.
// Otherwise each channel is judged alone: "ff00zz80" gives 1, 0, -1 and about 0.502. Callers that
// want to keep a default colour must therefore skip the call when the key is absent.
void ReadColor(const Json* item, float* r, float* g, float* b, float* a) {
  const char* const s = item != nullptr && item->type == JSON_STRING ? item->valueString.c_str() : "";
  float* const out[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) *out[i] = std::strlen(s) == 8 ? ColorComponent(s, i) : -1;
}

// Never returns null: a missing key or a value of another type throws, so callers can walk the
// children at once.
const Json* Required(const Json* map, const char* key, const std::string& owner) {
  const Json* const item = Json_GetItem(map, key);
  if (item == nullptr || item->type != JSON_ARRAY) Fail("Missing array \"", std::string(key) + "\" in: " + owner);
  return item;
}

// Pass a scale of 1 for values that are not lengths, such as UVs.
std::vector<float> Floats(const Json* array, float scale) {
  std::vector<float> values;
  for (const Json* v = array->child; v != nullptr; v = v->next) values.push_back(v->valueFloat * scale);
  return values;
}

std::vector<int32_t> Ints(const Json* array) {
  std::vector<int32_t> values;
  for (const Json* v = array->child; v != nullptr; v = v->next) values.push_back(v->valueInt);
  return values;
}

// A curve shapes the stretch from its frame to the next, so one on the last frame is ignored.
// Anything other than "stepped" or an array of four numbers leaves the timeline's curve for that
// frame as it was.
void ReadCurve(Timeline* timeline, int32_t frame, const Json* frameMap) {
  const Json* const curve = Json_GetItem(frameMap, "curve");
  if (curve == nullptr || frame >= timeline->FrameCount() - 1) return;
  if (curve->type == JSON_STRING && curve->valueString == "stepped") {
    timeline->SetStepped(frame);
  } else if (curve->type == JSON_ARRAY && curve->size == 4) {
    const Json* c = curve->child;
    const float cx1 = c->valueFloat, cy1 = c->next->valueFloat;
    const float cx2 = c->next->next->valueFloat, cy2 = c->next->next->next->valueFloat;
    timeline->SetCurve(frame, cx1, cy1, cx2, cy2);
  }
}

// Only an estimate for reserve: it adds up the timelines under each bone, slot, IK and deform
// entry, plus one for each single key present. A wrong count costs a reallocation at most, since
// Add still grows the list.
int32_t Capacity(const Json* root) {
  int32_t count = 0;
  for (const char* section : {"bones", "slots"}) {
    for (const Json* m = Json_GetItem(root, section) ? Json_GetItem(root, section)->child : nullptr; m; m = m->next) {
      count += m->size;
    }
  }
  if (const Json* ik = Json_GetItem(root, "ik")) count += ik->size;
  if (const Json* ffd = Json_GetItem(root, "ffd")) {
    for (const Json* skin = ffd->child; skin; skin = skin->next) {
      for (const Json* slot = skin->child; slot; slot = slot->next) count += slot->size;
    }
  }
  for (const char* key : {"drawOrder", "events", "flipx", "flipy"}) count += Json_GetItem(root, key) ? 1 : 0;
  return count;
}

// Adds a timeline, keeping the duration at the latest last-frame time.
void Add(Animation* animation, std::unique_ptr<Timeline> timeline) {
  const int32_t count = timeline->FrameCount();
  if (count > 0 && timeline->Time(count - 1) > animation->duration) animation->duration = timeline->Time(count - 1);
  animation->timelines.push_back(std::move(timeline));
}

// Needs the bones, slots, skins, constraints and event definitions of data to be complete, as
// every name is resolved to an index or pointer here. A throw part way frees the unfinished
// animation through its unique_ptr.
std::unique_ptr<Animation> ReadAnimation(const SkeletonJson* reader, const Json* root, const SkeletonData* data) {
  auto animation = std::make_unique<Animation>();
  animation->name = root->name.c_str();
  animation->timelines.reserve(static_cast<size_t>(Capacity(root)));
  const float scale = reader->scale;
  const int32_t slotCount = static_cast<int32_t>(data->slots.size());

  for (const Json* slotMap = Json_GetItem(root, "slots") ? Json_GetItem(root, "slots")->child : nullptr; slotMap;
       slotMap = slotMap->next) {
    const int32_t slotIndex = SkeletonData_FindSlotIndex(data, slotMap->name.c_str());
    if (slotIndex < 0) Fail("Slot not found: ", slotMap->name);
    for (const Json* timelineMap = slotMap->child; timelineMap; timelineMap = timelineMap->next) {
      const bool colour = timelineMap->name == "color";
      if (!colour && timelineMap->name != "attachment") Fail("Invalid timeline type for a slot: ", timelineMap->name);
      auto t = std::make_unique<Timeline>(colour ? TIMELINE_COLOR : TIMELINE_ATTACHMENT, timelineMap->size);
      t->target = slotIndex;
      int32_t i = 0;
      for (const Json* f = timelineMap->child; f; f = f->next, ++i) {
        if (colour) {
          // Five floats per frame: time, then red, green, blue and alpha. Frame 2 thus starts at
          // float 10.
          float* const v = &t->frames[static_cast<size_t>(i) * 5];
          v[0] = Json_GetFloat(f, "time", 0);
          ReadColor(Json_GetItem(f, "color"), &v[1], &v[2], &v[3], &v[4]);
          ReadCurve(t.get(), i, f);
        } else {
          t->frames[i] = Json_GetFloat(f, "time", 0);
          const Json* const name = Json_GetItem(f, "name");
          // hasName and names grow together, one entry per frame. A name that is absent or JSON
          // null is recorded as false with an empty string, which keeps it apart from a real name
          // that happens to be empty.
          t->hasName.push_back(name != nullptr && name->type == JSON_STRING);
          t->names.push_back(t->hasName.back() ? name->valueString.c_str() : "");
        }
      }
      Add(animation.get(), std::move(t));
    }
  }

  for (const Json* boneMap = Json_GetItem(root, "bones") ? Json_GetItem(root, "bones")->child : nullptr; boneMap;
       boneMap = boneMap->next) {
    const int32_t boneIndex = SkeletonData_FindBoneIndex(data, boneMap->name.c_str());
    if (boneIndex < 0) Fail("Bone not found: ", boneMap->name);
    for (const Json* timelineMap = boneMap->child; timelineMap; timelineMap = timelineMap->next) {
      const std::string_view key = timelineMap->name;
      int32_t type;
      if (key == "rotate") {
        type = TIMELINE_ROTATE;
      } else if (key == "translate") {
        type = TIMELINE_TRANSLATE;
      } else if (key == "scale") {
        type = TIMELINE_SCALE;
      } else if (key == "flipX" || key == "flipY") {
        type = key == "flipX" ? TIMELINE_FLIP_X : TIMELINE_FLIP_Y;
      } else {
        Fail("Invalid timeline type for a bone: ", key);
      }
      auto t = std::make_unique<Timeline>(type, timelineMap->size);
      t->target = boneIndex;
      const int32_t stride = Timeline_Stride(type);
      int32_t i = 0;
      for (const Json* f = timelineMap->child; f; f = f->next, ++i) {
        // Frames are packed one after another with the time first, and the stride depends on the
        // timeline type, so the type must be settled before the values are placed.
        float* const v = &t->frames[static_cast<size_t>(i) * stride];
        v[0] = Json_GetFloat(f, "time", 0);
        if (type == TIMELINE_ROTATE) {
          v[1] = Json_GetFloat(f, "angle", 0);
        } else if (type == TIMELINE_FLIP_X || type == TIMELINE_FLIP_Y) {
          // The flag sits under "x" or "y" according to the timeline and is kept as a float,
          // because it shares the frames array with the times.
          v[1] = static_cast<float>(Json_GetInt(f, type == TIMELINE_FLIP_X ? "x" : "y", 0));
          // Flips are on or off and take no curve; continue still advances both the frame and i.
          continue;
        } else {
          // Translations are lengths and follow the reader's scale; scale timelines hold plain
          // factors and must not be multiplied by it.
          const float s = type == TIMELINE_TRANSLATE ? scale : 1;
          v[1] = Json_GetFloat(f, "x", 0) * s;
          v[2] = Json_GetFloat(f, "y", 0) * s;
        }
        ReadCurve(t.get(), i, f);
      }
      Add(animation.get(), std::move(t));
    }
  }

  for (const Json* ikMap = Json_GetItem(root, "ik") ? Json_GetItem(root, "ik")->child : nullptr; ikMap;
       ikMap = ikMap->next) {
    const int32_t index = SkeletonData_FindIkConstraintIndex(data, ikMap->name.c_str());
    if (index < 0 && data->ikConstraints.empty()) Fail("IK constraint not found: ", ikMap->name);
    auto t = std::make_unique<Timeline>(TIMELINE_IK, ikMap->size);
    t->target = index < 0 ? 0 : index;
    int32_t i = 0;
    for (const Json* f = ikMap->child; f; f = f->next, ++i) {
      float* const v = &t->frames[static_cast<size_t>(i) * 3];
      v[0] = Json_GetFloat(f, "time", 0);
      v[1] = Json_GetFloat(f, "mix", 0);
      // The flag becomes a sign, 1 or -1, matching bendDirection in the constraint's set-up data.
      // An absent key counts as positive.
      v[2] = Json_GetInt(f, "bendPositive", 1) != 0 ? 1.0f : -1.0f;
      ReadCurve(t.get(), i, f);
    }
    Add(animation.get(), std::move(t));
  }

  for (const Json* ffdMap = Json_GetItem(root, "ffd") ? Json_GetItem(root, "ffd")->child : nullptr; ffdMap;
       ffdMap = ffdMap->next) {
    const Skin* const skin = SkeletonData_FindSkin(data, ffdMap->name.c_str());
    if (skin == nullptr) Fail("Skin not found: ", ffdMap->name);
    for (const Json* slotMap = ffdMap->child; slotMap; slotMap = slotMap->next) {
      const int32_t slotIndex = SkeletonData_FindSlotIndex(data, slotMap->name.c_str());
      if (slotIndex < 0) Fail("Slot not found: ", slotMap->name);
      for (const Json* meshMap = slotMap->child; meshMap; meshMap = meshMap->next) {
        // Only the named skin is searched, so a deform for an attachment held by another skin
        // fails here rather than falling back to the default skin.
        const Attachment* const attachment = skin->GetAttachment(slotIndex, meshMap->name.c_str());
        if (attachment == nullptr) Fail("Attachment not found: ", meshMap->name);
        const auto* const mesh =
            attachment->type == ATTACHMENT_MESH ? static_cast<const MeshAttachment*>(attachment) : nullptr;
        // Counts floats, not points. Attachments that are neither kind of mesh keep 0, so a frame
        // that lists values for them fails the range check below.
        int32_t vertexCount = 0;
        if (mesh != nullptr) {
          vertexCount = static_cast<int32_t>(mesh->vertices.size());
        } else if (attachment->type == ATTACHMENT_SKINNED_MESH) {
          // Weights hold x, y and weight for each influence, and a skinned mesh deforms the x and
          // y of each influence, not of each vertex. Six influences give 18 / 3 * 2 = 12 values.
          vertexCount =
              static_cast<int32_t>(static_cast<const SkinnedMeshAttachment*>(attachment)->weights.size()) / 3 * 2;
        }
        auto t = std::make_unique<Timeline>(TIMELINE_FFD, meshMap->size);
        t->target = slotIndex;
        // The timeline points at the attachment owned by the skin, so it is usable only while the
        // SkeletonData lives.
        t->attachment = attachment;
        t->vertexCount = vertexCount;
        int32_t i = 0;
        for (const Json* f = meshMap->child; f; f = f->next, ++i) {
          t->frames[i] = Json_GetFloat(f, "time", 0);
          // Starts at zero because a frame may list just the stretch that moves: with vertexCount
          // 8, offset 2 and four values, places 2 to 5 are filled and the others mean no movement.
          std::vector<float> vertices(static_cast<size_t>(vertexCount), 0.0f);
          const Json* const values = Json_GetItem(f, "vertices");
          if (values != nullptr) {
            const int32_t offset = Json_GetInt(f, "offset", 0);
            // Subtracting the offset, already known not to be negative, avoids the overflow that
            // offset + size could cause. The writes below depend on this check.
            if (offset < 0 || values->size > vertexCount - offset) Fail("Vertices out of range in: ", meshMap->name);
            int32_t k = offset;
            for (const Json* v = values->child; v; v = v->next) vertices[k++] = v->valueFloat * scale;
          }
          // Mesh frames are stored as finished positions, set-up vertex plus offset, also where
          // the frame lists no values. Skinned meshes keep the bare offsets, since their positions
          // come from several bones.
          if (mesh != nullptr) {
            for (int32_t k = 0; k < vertexCount; ++k) vertices[k] += mesh->vertices[k];
          }
          t->vertices.push_back(std::move(vertices));
          ReadCurve(t.get(), i, f);
        }
        Add(animation.get(), std::move(t));
      }
    }
  }

  const Json* drawOrder = Json_GetItem(root, "drawOrder");
  // Both spellings of the key are accepted; "drawOrder" wins when both are present.
  if (drawOrder == nullptr) drawOrder = Json_GetItem(root, "draworder");
  if (drawOrder != nullptr) {
    auto t = std::make_unique<Timeline>(TIMELINE_DRAW_ORDER, drawOrder->size);
    // This timeline belongs to no single slot, so target carries the slot count instead.
    t->target = slotCount;
    int32_t i = 0;
    for (const Json* f = drawOrder->child; f; f = f->next, ++i) {
      t->frames[i] = Json_GetFloat(f, "time", 0);
      const Json* const offsets = Json_GetItem(f, "offsets");
      std::vector<int32_t> order;
      // A frame without offsets stores an empty order. One with offsets stores a full order in
      // which each slot index appears once.
      if (offsets != nullptr) {
        order.assign(static_cast<size_t>(slotCount), -1);
        std::vector<int32_t> unchanged;
        int32_t next = 0;
        for (const Json* o = offsets->child; o; o = o->next) {
          const std::string name = Str(Json_GetString(o, "slot", nullptr));
          const int32_t slotIndex = SkeletonData_FindSlotIndex(data, name.c_str());
          if (slotIndex < 0) Fail("Slot not found: ", name);
          // Offsets come in slot order; one that goes back, leaves the slots or lands on a taken
          // place would leave a hole in the order.
          const int64_t to = int64_t{slotIndex} + Json_GetInt(o, "offset", 0);
          // The target place is computed in 64 bits, so a huge offset cannot wrap round into the
          // valid range. Requiring slotIndex >= next also rejects a slot listed twice.
          if (slotIndex < next || to < 0 || to >= slotCount || order[to] != -1)
            Fail("Invalid draw order offset: ", name);
          while (next < slotIndex) unchanged.push_back(next++);
          // order maps a draw place to a slot index. Slots passed over on the way here were put in
          // unchanged, in ascending order.
          order[to] = slotIndex;
          next = slotIndex + 1;
        }
        while (next < slotCount) unchanged.push_back(next++);
        // The free places are filled from the back with the slots that were not moved, which keeps
        // their relative order. With four slots and slot 0 moved by 2, order starts as -1, -1, 0,
        // -1 and unchanged as 1, 2, 3; the result is 1, 2, 0, 3.
        for (int32_t k = slotCount - 1; k >= 0; --k) {
          if (order[k] != -1) continue;
          if (unchanged.empty()) Fail("Invalid draw order offset: ", animation->name);
          order[k] = unchanged.back();
          unchanged.pop_back();
        }
      }
      t->drawOrders.push_back(std::move(order));
    }
    Add(animation.get(), std::move(t));
  }

  if (const Json* events = Json_GetItem(root, "events")) {
    auto t = std::make_unique<Timeline>(TIMELINE_EVENT, events->size);
    int32_t i = 0;
    for (const Json* f = events->child; f; f = f->next, ++i) {
      const std::string name = Str(Json_GetString(f, "name", nullptr));
      const EventData* const eventData = SkeletonData_FindEvent(data, name.c_str());
      if (eventData == nullptr) Fail("Event not found: ", name);
      auto event = std::make_unique<Event>();
      event->data = eventData;
      // Each value missing from the frame falls back to the event's definition, so a frame needs
      // to list only what differs.
      event->intValue = Json_GetInt(f, "int", eventData->intValue);
      event->floatValue = Json_GetFloat(f, "float", eventData->floatValue);
      // The default is null when the definition has no string, so a null text means that neither
      // place gave one; an empty string still counts as a string.
      const char* const text =
          Json_GetString(f, "string", eventData->hasString ? eventData->stringValue.c_str() : nullptr);
      event->hasString = text != nullptr;
      event->stringValue = Str(text);
      t->frames[i] = Json_GetFloat(f, "time", 0);
      t->events.push_back(std::move(event));
    }
    Add(animation.get(), std::move(t));
  }
  // Frame times must ascend for the halving search.
  for (const auto& t : animation->timelines) {
    for (int32_t k = 1; k < t->FrameCount(); ++k) {
      // Equal neighbouring times are allowed; only a step backwards rejects the animation. The
      // check also makes the duration right, because Add looked at each timeline's last frame
      // alone.
      if (t->Time(k) < t->Time(k - 1)) Fail("Frame times out of order in: ", animation->name);
    }
  }
  // Comes last, when the list of timelines is complete and their times are known not to go
  // backwards.
  Animation_MarkSharedTimes(animation.get());
  return animation;
}

// The results go out through pointers because the two mesh types declare these fields separately
// and share only TexturedAttachment. vertexCount is in points, not floats.
void ReadMeshCommon(TexturedAttachment* mesh, const Json* map, float scale, std::vector<int32_t>* triangles,
                    std::vector<int32_t>* edges, int32_t* hull, float* width, float* height, int32_t vertexCount,
                    const std::string& name) {
  *triangles = Ints(Required(map, "triangles", name));
  // Every index must name an existing point: a mesh of 8 floats has 4 points and accepts 0 to 3.
  for (int32_t index : *triangles) {
    if (index < 0 || index >= vertexCount) Fail("Triangle index out of range in: ", name);
  }
  // Called only when the key exists, so an attachment without a colour keeps its default of opaque
  // white.
  if (const Json* colour = Json_GetItem(map, "color")) ReadColor(colour, &mesh->r, &mesh->g, &mesh->b, &mesh->a);
  *hull = Json_GetInt(map, "hull", 0);
  if (const Json* e = Json_GetItem(map, "edges")) *edges = Ints(e);
  *width = Json_GetFloat(map, "width", 32) * scale;
  *height = Json_GetFloat(map, "height", 32) * scale;
}

// Returns null only when the loader declines without an error; the caller then leaves that
// attachment out. All other faults throw. The loader must already have copied the atlas region
// into a textured attachment, as the geometry computed here reads those fields.
std::unique_ptr<Attachment> ReadAttachment(SkeletonJson* reader, Skin* skin, const Json* map, const char* key,
                                           int32_t boneCount) {
  const float scale = reader->scale;
  // The defaults chain: the map key stands in for a missing name, and the name for a missing path.
  // An entry "head" with neither looks up the region "head"; with the name "head2" it looks up
  // "head2".
  const std::string name = Str(Json_GetString(map, "name", key));
  const std::string path = Str(Json_GetString(map, "path", name.c_str()));
  const std::string typeName = Str(Json_GetString(map, "type", "region"));
  int32_t type = -1;
  for (int32_t i = 0; i < ATTACHMENT_TYPE_COUNT; ++i) {
    if (typeName == kAttachmentTypeNames[i]) type = i;
  }
  if (type < 0) Fail("Unknown attachment type: ", typeName);
  // Cleared first so that a message left by an earlier attachment cannot turn a plain null into a
  // failure.
  reader->loader->error.clear();
  std::unique_ptr<Attachment> attachment = reader->loader->NewAttachment(skin, type, name.c_str(), path.c_str());
  if (attachment == nullptr) {
    if (!reader->loader->error.empty()) Fail("", reader->loader->error);
    return nullptr;
  }
  // The casts below rely on the loader having made the class that belongs to the requested type.
  switch (type) {
    case ATTACHMENT_REGION: {
      auto* const r = static_cast<RegionAttachment*>(attachment.get());
      r->path = path;
      r->x = Json_GetFloat(map, "x", 0) * scale;
      r->y = Json_GetFloat(map, "y", 0) * scale;
      r->scaleX = Json_GetFloat(map, "scaleX", 1);
      r->scaleY = Json_GetFloat(map, "scaleY", 1);
      r->rotation = Json_GetFloat(map, "rotation", 0);
      r->width = Json_GetFloat(map, "width", 32) * scale;
      r->height = Json_GetFloat(map, "height", 32) * scale;
      if (const Json* colour = Json_GetItem(map, "color")) ReadColor(colour, &r->r, &r->g, &r->b, &r->a);
      // Must follow the reads above, since the corners are worked out once from position, scale,
      // rotation and size. A later change to any of these needs another call.
      RegionAttachment_UpdateOffset(r);
      break;
    }
    case ATTACHMENT_BOUNDING_BOX: {
      auto* const box = static_cast<BoundingBoxAttachment*>(attachment.get());
      box->vertices = Floats(Required(map, "vertices", name), scale);
      if (box->vertices.size() % 2 != 0) Fail("Odd vertex count in: ", name);
      break;
    }
    case ATTACHMENT_MESH: {
      auto* const mesh = static_cast<MeshAttachment*>(attachment.get());
      mesh->path = path;
      mesh->vertices = Floats(Required(map, "vertices", name), scale);
      mesh->regionUVs = Floats(Required(map, "uvs", name), 1);
      // Both lists hold two floats per point, so equal lengths mean one UV pair for each vertex.
      if (mesh->vertices.size() % 2 != 0 || mesh->regionUVs.size() != mesh->vertices.size()) {
        Fail("Vertices and UVs disagree in: ", name);
      }
      // Maps UVs given within the image to UVs within the atlas page, using the region bounds that
      // the loader stored.
      MeshAttachment_UpdateUVs(mesh, mesh->regionUVs, &mesh->uvs);
      ReadMeshCommon(mesh, map, scale, &mesh->triangles, &mesh->edges, &mesh->hullLength, &mesh->width, &mesh->height,
                     static_cast<int32_t>(mesh->vertices.size() / 2), name);
      break;
    }
    case ATTACHMENT_SKINNED_MESH: {
      auto* const mesh = static_cast<SkinnedMeshAttachment*>(attachment.get());
      mesh->path = path;
      mesh->regionUVs = Floats(Required(map, "uvs", name), 1);
      // Read unscaled because the list mixes bone counts and indices with coordinates; the scale
      // is applied below to x and y alone.
      const std::vector<float> values = Floats(Required(map, "vertices", name), 1);
      int32_t vertices = 0;
      // Each vertex is a count n followed by n groups of bone, x, y and weight. At scale 0.5 the
      // values 1, 3, 10, 20, 1 add 1, 3 to bones and 5, 10, 1 to weights. The loop header counts
      // vertices, while the body moves i.
      for (size_t i = 0; i < values.size(); ++vertices) {
        const float n = values[i++];
        // The count may not exceed the whole groups left: after a count at place 0 of nine values,
        // 8 / 4 = 2 is the largest allowed. Writing the test as !(n >= 0) also refuses NaN, and it
        // must come before the cast to an integer.
        if (!(n >= 0) || n > static_cast<float>((values.size() - i) / 4)) Fail("Bone count out of range in: ", name);
        mesh->bones.push_back(static_cast<int32_t>(n));
        for (int32_t k = 0; k < static_cast<int32_t>(n); ++k, i += 4) {
          const float bone = values[i];
          // Checked as a float before the cast, again with NaN refused, so that every stored index
          // names a bone of this skeleton.
          if (!(bone >= 0) || bone >= static_cast<float>(boneCount)) Fail("Bone index out of range in: ", name);
          mesh->bones.push_back(static_cast<int32_t>(bone));
          mesh->weights.insert(mesh->weights.end(), {values[i + 1] * scale, values[i + 2] * scale, values[i + 3]});
        }
      }
      // The vertex count is known only after the walk, so the comparison with the UVs has to wait
      // until here.
      if (mesh->regionUVs.size() != static_cast<size_t>(vertices) * 2) Fail("Vertices and UVs disagree in: ", name);
      MeshAttachment_UpdateUVs(mesh, mesh->regionUVs, &mesh->uvs);
      ReadMeshCommon(mesh, map, scale, &mesh->triangles, &mesh->edges, &mesh->hullLength, &mesh->width, &mesh->height,
                     vertices, name);
      break;
    }
    default:
      break;
  }
  return attachment;
}

// Fills data as it goes and may throw with it half filled; the caller must then discard it.
void ReadData(SkeletonJson* reader, const Json* root, SkeletonData* data) {
  const float scale = reader->scale;
  if (const Json* skeleton = Json_GetItem(root, "skeleton")) {
    data->hash = Str(Json_GetString(skeleton, "hash", nullptr));
    data->version = Str(Json_GetString(skeleton, "spine", nullptr));
    data->width = Json_GetFloat(skeleton, "width", 0);
    data->height = Json_GetFloat(skeleton, "height", 0);
  }
  for (const Json* m = Json_GetItem(root, "bones") ? Json_GetItem(root, "bones")->child : nullptr; m; m = m->next) {
    auto bone = std::make_unique<BoneData>();
    if (const char* parent = Json_GetString(m, "parent", nullptr)) {
      // Only bones read so far are searched and this one is added at the end, so a parent must
      // come before its children and a bone cannot be its own parent. That keeps the parents-first
      // order of the list.
      bone->parent = SkeletonData_FindBone(data, parent);
      if (bone->parent == nullptr) Fail("Parent bone not found: ", parent);
    }
    bone->name = Str(Json_GetString(m, "name", nullptr));
    bone->length = Json_GetFloat(m, "length", 0) * scale;
    bone->x = Json_GetFloat(m, "x", 0) * scale;
    bone->y = Json_GetFloat(m, "y", 0) * scale;
    bone->rotation = Json_GetFloat(m, "rotation", 0);
    bone->scaleX = Json_GetFloat(m, "scaleX", 1);
    bone->scaleY = Json_GetFloat(m, "scaleY", 1);
    bone->inheritScale = Json_GetInt(m, "inheritScale", 1);
    bone->inheritRotation = Json_GetInt(m, "inheritRotation", 1);
    bone->flipX = Json_GetInt(m, "flipX", 0);
    bone->flipY = Json_GetInt(m, "flipY", 0);
    data->bones.push_back(std::move(bone));
  }
  for (const Json* m = Json_GetItem(root, "ik") ? Json_GetItem(root, "ik")->child : nullptr; m; m = m->next) {
    auto ik = std::make_unique<IkConstraintData>();
    ik->name = Str(Json_GetString(m, "name", nullptr));
    for (const Json* b = Json_GetItem(m, "bones") ? Json_GetItem(m, "bones")->child : nullptr; b; b = b->next) {
      // The pointers stay valid as the bone list grows, because it holds unique_ptrs and the
      // BoneData objects themselves do not move.
      BoneData* const bone = SkeletonData_FindBone(data, b->valueString.c_str());
      if (bone == nullptr) Fail("IK bone not found: ", b->valueString);
      ik->bones.push_back(bone);
    }
    const std::string target = Str(Json_GetString(m, "target", nullptr));
    ik->target = SkeletonData_FindBone(data, target.c_str());
    if (ik->target == nullptr) Fail("Target bone not found: ", target);
    ik->bendDirection = Json_GetInt(m, "bendPositive", 1) != 0 ? 1 : -1;
    ik->mix = Json_GetFloat(m, "mix", 1);
    data->ikConstraints.push_back(std::move(ik));
  }
  for (const Json* m = Json_GetItem(root, "slots") ? Json_GetItem(root, "slots")->child : nullptr; m; m = m->next) {
    auto slot = std::make_unique<SlotData>();
    const std::string bone = Str(Json_GetString(m, "bone", nullptr));
    slot->boneData = SkeletonData_FindBone(data, bone.c_str());
    if (slot->boneData == nullptr) Fail("Slot bone not found: ", bone);
    slot->name = Str(Json_GetString(m, "name", nullptr));
    if (const Json* colour = Json_GetItem(m, "color")) ReadColor(colour, &slot->r, &slot->g, &slot->b, &slot->a);
    if (const Json* attachment = Json_GetItem(m, "attachment")) {
      // A JSON null here means that the slot shows nothing in the set-up pose; hasAttachment, not
      // the name, tells the two cases apart.
      slot->hasAttachment = attachment->type == JSON_STRING;
      slot->attachmentName = attachment->valueString;
    }
    slot->additiveBlending = Json_GetInt(m, "additive", 0);
    data->slots.push_back(std::move(slot));
  }
  for (const Json* s = Json_GetItem(root, "skins") ? Json_GetItem(root, "skins")->child : nullptr; s; s = s->next) {
    auto skin = std::make_unique<Skin>();
    skin->name = s->name;
    for (const Json* slotMap = s->child; slotMap; slotMap = slotMap->next) {
      const int32_t slotIndex = SkeletonData_FindSlotIndex(data, slotMap->name.c_str());
      for (const Json* a = slotMap->child; a; a = a->next) {
        // All bones have been read by now, so their number is the final limit for the bone indices
        // of skinned meshes.
        std::unique_ptr<Attachment> attachment =
            ReadAttachment(reader, skin.get(), a, a->name.c_str(), static_cast<int32_t>(data->bones.size()));
        if (attachment == nullptr) continue;
        // Copied before the call because the order in which arguments are evaluated is not fixed,
        // and the move could empty attachment before its name was read.
        const std::string name = attachment->name;
        skin->AddAttachment(slotIndex, name, std::move(attachment));
      }
    }
    // Taken before the move below; the Skin stays at the same address when its ownership passes to
    // the list. defaultSkin stays null if no skin has this name.
    if (skin->name == "default") data->defaultSkin = skin.get();
    data->skins.push_back(std::move(skin));
  }
  for (const Json* e = Json_GetItem(root, "events") ? Json_GetItem(root, "events")->child : nullptr; e; e = e->next) {
    auto event = std::make_unique<EventData>();
    event->name = e->name;
    event->intValue = Json_GetInt(e, "int", 0);
    event->floatValue = Json_GetFloat(e, "float", 0);
    const char* const text = Json_GetString(e, "string", nullptr);
    // Keeps an event with an empty string apart from one that has none, which the animations rely
    // on for their defaults.
    event->hasString = text != nullptr;
    event->stringValue = Str(text);
    data->events.push_back(std::move(event));
  }
  for (const Json* a = Json_GetItem(root, "animations") ? Json_GetItem(root, "animations")->child : nullptr; a;
       a = a->next) {
    // Each animation has its own try, so a faulty one is left out and the next is still read. The
    // error keeps the last such message, and the skeleton is still returned.
    try {
      data->animations.push_back(ReadAnimation(reader, a, data));
    } catch (const ReadError& error) {
      reader->error = error.text.substr(0, kSkeletonErrorLength);
    }
  }
}

}  // namespace

// Finds the atlas region by path, while the attachment keeps name for look-ups in the skin. A null
// result always comes with error set, which ReadAttachment turns into a failure of the whole read.
std::unique_ptr<Attachment> AtlasAttachmentLoader::NewAttachment(Skin*, int32_t type, const char* name,
                                                                 const char* path) {
  error.clear();
  std::unique_ptr<Attachment> attachment;
  // A bounding box is never drawn, so it needs no atlas region and its path is ignored.
  if (type == ATTACHMENT_BOUNDING_BOX) {
    attachment = std::make_unique<BoundingBoxAttachment>();
  } else if (type == ATTACHMENT_REGION || type == ATTACHMENT_MESH || type == ATTACHMENT_SKINNED_MESH) {
    const AtlasRegion* const region = Atlas_FindRegion(atlas_, path);
    if (region == nullptr) {
      error = std::string("Region not found: ") + path;
      return nullptr;
    }
    std::unique_ptr<TexturedAttachment> textured;
    if (type == ATTACHMENT_REGION) {
      auto r = std::make_unique<RegionAttachment>();
      // Region UVs depend on the atlas alone and can be set here. Mesh UVs also need the values
      // from the JSON, so ReadAttachment computes them later.
      RegionAttachment_SetUVs(r.get(), region->u, region->v, region->u2, region->v2, region->rotate);
      textured = std::move(r);
    } else if (type == ATTACHMENT_MESH) {
      textured = std::make_unique<MeshAttachment>();
    } else {
      textured = std::make_unique<SkinnedMeshAttachment>();
    }
    // Done for all three textured kinds before the attachment is handed over, because the offset
    // and UV calculations start from these copies.
    textured->TakeRegion(region);
    attachment = std::move(textured);
  } else {
    error = "Unknown attachment type: " + std::to_string(type);
    return nullptr;
  }
  attachment->name = name;
  attachment->type = type;
  return attachment;
}

// The caller owns the reader and releases it with SkeletonJson_Free.
SkeletonJson* SkeletonJson_Create(const Atlas* atlas) {
  auto* const reader = new SkeletonJson;
  reader->loader = std::make_unique<AtlasAttachmentLoader>(atlas);
  return reader;
}

void SkeletonJson_Free(SkeletonJson* reader) { delete reader; }

// Returns null with error set when the text does not parse or a part outside the animations is
// faulty. A result that is not null may still come with an error, from an animation that was
// dropped. The caller owns the result and frees it with SkeletonData_Free.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* reader, const char* text) {
  reader->error.clear();
  Json* const root = Json_Parse(text);
  if (root == nullptr) {
    // The message quotes the text from the place where parsing stopped; the cut keeps a long
    // remainder out of it.
    const char* const at = Json_ErrorPosition();
    reader->error =
        (std::string("Invalid skeleton JSON: ") + (at != nullptr ? at : "")).substr(0, kSkeletonErrorLength);
    return nullptr;
  }
  auto data = std::make_unique<SkeletonData>();
  try {
    ReadData(reader, root, data.get());
  } catch (const ReadError& error) {
    reader->error = error.text.substr(0, kSkeletonErrorLength);
    // Discards the half-filled data, so release below returns null.
    data.reset();
  }
  // Reached after success and after a ReadError alike. The tree can go because the data holds its
  // own copies of the strings and numbers.
  Json_Free(root);
  return data.release();
}

// Without a host, or when the host cannot read the file, returns null with the path in error.
// Otherwise the result and the error are those of SkeletonJson_ReadSkeletonData, which sees the
// text up to its first zero byte.
SkeletonData* SkeletonJson_ReadSkeletonDataFile(SkeletonJson* reader, const char* path) {
  std::string text;
  SkeletonHost* const host = Skeleton_Host();
  if (host == nullptr || !host->ReadWholeFile(path, &text)) {
    reader->error = (std::string("Unable to read skeleton file: ") + path).substr(0, kSkeletonErrorLength);
    return nullptr;
  }
  return SkeletonJson_ReadSkeletonData(reader, text.c_str());
}
