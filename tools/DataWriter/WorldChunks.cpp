// Writers of the object, room, path, timeline and extension chunks.
#include "tools/DataWriter/WorldChunks.h"

namespace DataWriter {

namespace {

// Writes the world and extension chunks through a CDataWriter, from plain records. Every offset
// follows one pattern: a slot is reserved where the layout wants it, and PatchHere points it at
// the current position just before its data is written. The chunk writers do this for their
// top-level records and skip absent ones, while List does it for nested lists in which each
// element is written. Reserving fixes the order of the offsets and patching fixes the place of the
// data, so moving either call changes the format.
constexpr int kEventTypes = 12;
constexpr int kActionWords = 16;
constexpr int kActionCodeWord = 8;

uint32_t Bool(bool b) { return b ? 1u : 0u; }

// {u32 count, count offsets}, each record written by write(i) where its slot points.
template <typename F>
void List(CDataWriter& w, size_t count, F&& write) {
  // The whole table is reserved before the first record, which keeps the offsets contiguous. write
  // may call List again, since each call holds its own slots. With a count of 0 no record is
  // written.
  const std::vector<Slot> slots = w.OffsetList(count);
  for (size_t i = 0; i < count; ++i) {
    w.PatchHere(slots[i]);
    write(i);
  }
}

// An action list: {u32 count, offsets} followed by the actions.
void WriteActions(CDataWriter& w, const std::vector<int32_t>& codeIndices) {
  List(w, codeIndices.size(), [&](size_t i) {
    // Words count from 0: code index 5 gives eight zeros, the 5, then seven zeros.
    for (int word = 0; word < kActionWords; ++word) w.I32(word == kActionCodeWord ? codeIndices[i] : 0);
  });
}

void WriteObject(CDataWriter& w, const ObjectRecord& o, uint8_t version) {
  w.String(o.name);
  w.I32(o.sprite);
  w.U32(Bool(o.visible));
  w.U32(Bool(o.solid));
  w.I32(o.depth);
  w.U32(Bool(o.persistent));
  w.I32(o.parent);
  w.I32(o.mask);
  if (version >= 6) {
    w.U32(Bool(o.usesPhysics));
    w.U32(Bool(o.sensor));
    w.I32(o.shapeKind);
    w.F32(o.density);
    w.F32(o.restitution);
    w.I32(o.collisionGroup);
    w.F32(o.linearDamping);
    w.F32(o.angularDamping);
    // The point count is separated from its points from version 9 on, when three more words come
    // between them. In versions 6 to 8 the points follow at once.
    w.I32(static_cast<int32_t>(o.points.size()));
    if (version >= 9) {
      w.F32(o.friction);
      w.U32(Bool(o.awake));
      w.U32(Bool(o.kinematic));
    }
    for (const auto& [x, y] : o.points) {
      w.F32(x);
      w.F32(y);
    }
  }
  // Any negative override selects 12. The value sets both the count word and the number of rows
  // written, so the two agree.
  const uint32_t typeCount =
      o.eventTypeCountOverride >= 0 ? static_cast<uint32_t>(o.eventTypeCountOverride) : kEventTypes;
  w.U32(typeCount);
  std::vector<Slot> rows;
  // All row offsets must be reserved before any row is written, or row data would land between
  // them.
  for (uint32_t t = 0; t < typeCount; ++t) rows.push_back(w.Reserve());
  for (uint32_t t = 0; t < typeCount; ++t) {
    w.PatchHere(rows[t]);
    const std::vector<ObjectEventRecord> none;
    // Types past the end of o.events get an empty list: an override of 14 writes rows 12 and 13
    // with count 0, while an override of 3 leaves out rows 3 to 11. The named empty vector lets
    // both branches bind by reference without copying a row.
    const std::vector<ObjectEventRecord>& row = t < o.events.size() ? o.events[t] : none;
    List(w, row.size(), [&](size_t e) {
      w.I32(row[e].subtype);
      WriteActions(w, row[e].actionCodeIndices);
    });
  }
}

// Twelve words per tile. This serves asset layers; WriteRoom writes the same sequence itself for
// the room's own tiles, so a layout change has to be made in both places.
void WriteTile(CDataWriter& w, const RoomTileRecord& t) {
  for (int32_t f : {t.x, t.y, t.background, t.sourceLeft, t.sourceTop, t.width, t.height, t.depth, t.id}) w.I32(f);
  w.F32(t.xscale);
  w.F32(t.yscale);
  w.U32(t.colour);
}

// Keeps "no text" apart from an empty text: an empty string that is present still goes through
// String.
void OptionalString(CDataWriter& w, const std::optional<std::string>& text) {
  if (text)
    w.String(*text);
  else
    w.NoString();
}

// A common header, then a body chosen by kind with no length stored. An unlisted kind ends after
// the header.
void WriteRoomLayer(CDataWriter& w, const RoomLayerRecord& l) {
  OptionalString(w, l.name);
  w.I32(l.id);
  w.I32(l.kind);
  w.I32(l.depth);
  for (float v : {l.x, l.y, l.hspeed, l.vspeed}) w.F32(v);
  w.U32(Bool(l.visible));
  switch (l.kind) {
    case 1:
      w.U32(Bool(l.backgroundVisible));
      w.U32(Bool(l.foreground));
      w.I32(l.sprite);
      w.U32(Bool(l.htiled));
      w.U32(Bool(l.vtiled));
      w.U32(Bool(l.stretch));
      w.U32(l.colour);
      w.F32(l.imageIndex);
      w.F32(l.imageSpeed);
      break;
    case 2:
      w.U32(static_cast<uint32_t>(l.instanceIds.size()));
      for (int32_t id : l.instanceIds) w.I32(id);
      break;
    case 3: {
      // Both slots are reserved before either list, so the two offsets stand side by side at the
      // start of the body.
      const Slot tiles = w.Reserve();
      const Slot sprites = w.Reserve();
      w.PatchHere(tiles);
      List(w, l.tiles.size(), [&](size_t i) { WriteTile(w, l.tiles[i]); });
      w.PatchHere(sprites);
      List(w, l.sprites.size(), [&](size_t i) {
        const RoomLayerSpriteRecord& s = l.sprites[i];
        OptionalString(w, s.name);
        for (int32_t v : {s.sprite, s.x, s.y}) w.I32(v);
        w.F32(s.xscale);
        w.F32(s.yscale);
        w.U32(s.colour);
        for (float v : {s.imageSpeed, s.imageIndex, s.angle}) w.F32(v);
      });
      break;
    }
    case 4:
      w.I32(l.tileSet);
      w.I32(l.tilemapWidth);
      w.I32(l.tilemapHeight);
      // The cells have no count of their own; their number is implied by the two sizes above. A 4
      // x 3 tilemap needs exactly 12 cells.
      for (uint32_t cell : l.cells) w.U32(cell);
      break;
    default:
      break;
  }
}

void WriteRoom(CDataWriter& w, const RoomRecord& r, uint8_t version) {
  w.String(r.name);
  if (r.caption)
    w.String(*r.caption);
  else
    w.NoString();
  w.I32(r.width);
  w.I32(r.height);
  w.I32(r.speed);
  w.U32(Bool(r.persistent));
  w.I32(r.colour);
  w.U32(Bool(r.showColour));
  w.I32(r.creationCode);
  // Two 16-bit values share one 32-bit word, so the fields after them keep their four-byte steps.
  w.U16(r.flags);
  w.U16(static_cast<uint16_t>(r.roomFormatVersion));
  const Slot backgrounds = w.Reserve();
  const Slot views = w.Reserve();
  const Slot instances = w.Reserve();
  const Slot tiles = w.Reserve();
  // Declared out here because the slot is reserved after the physics block but patched at the very
  // end. It stays unused for room format versions below 2.
  Slot layers{};
  // Two separate versions shape the header: the chunk's decides on the physics block, the room's
  // own on the layer offset. A room may have either one without the other.
  if (version >= 6) {
    w.U32(Bool(r.physicsWorld));
    // Constants: RoomRecord has no fields for these four words, and r.width and r.height do not
    // affect them.
    for (int32_t v : {0, 0, 640, 480}) w.I32(v);
    w.F32(r.gravityX);
    w.F32(r.gravityY);
    w.F32(r.pixelsToMetres);
  }
  if (r.roomFormatVersion >= 2) layers = w.Reserve();

  w.PatchHere(backgrounds);
  List(w, r.backgrounds.size(), [&](size_t i) {
    const RoomBackgroundRecord& b = r.backgrounds[i];
    // Flags and signed numbers are brought to one type so that a single loop can write them. The
    // cast keeps the bits, so an index of -1 goes out as 0xFFFFFFFF.
    for (uint32_t v : {Bool(b.visible), Bool(b.foreground), static_cast<uint32_t>(b.index), static_cast<uint32_t>(b.x),
                       static_cast<uint32_t>(b.y), Bool(b.htiled), Bool(b.vtiled), static_cast<uint32_t>(b.hspeed),
                       static_cast<uint32_t>(b.vspeed), Bool(b.stretch)}) {
      w.U32(v);
    }
  });
  w.PatchHere(views);
  List(w, r.views.size(), [&](size_t i) {
    const RoomViewRecord& v = r.views[i];
    w.U32(Bool(v.visible));
    for (int32_t f : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder, v.vborder,
                      v.hspeed, v.vspeed, v.objectFollowed}) {
      w.I32(f);
    }
  });
  w.PatchHere(instances);
  List(w, r.instances.size(), [&](size_t i) {
    const RoomInstanceRecord& d = r.instances[i];
    for (int32_t f : {d.x, d.y, d.objectIndex, d.id, d.creationCode}) w.I32(f);
    w.F32(d.xscale);
    w.F32(d.yscale);
    w.U32(d.colour);
    w.F32(d.rotation);
  });
  w.PatchHere(tiles);
  List(w, r.tiles.size(), [&](size_t i) {
    const RoomTileRecord& t = r.tiles[i];
    for (int32_t f : {t.x, t.y, t.background, t.sourceLeft, t.sourceTop, t.width, t.height, t.depth, t.id}) w.I32(f);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.U32(t.colour);
  });
  // Must be the same test as the one that reserved the slot; otherwise a default Slot would be
  // patched, or a reserved one left unfilled.
  if (r.roomFormatVersion >= 2) {
    w.PatchHere(layers);
    List(w, r.layers.size(), [&](size_t i) { WriteRoomLayer(w, r.layers[i]); });
  }
}

}  // namespace

void WriteOBJT(CDataWriter& w, const std::vector<ObjectRecord>& objects, uint8_t formatVersion) {
  // List is not used here because it patches every slot. An absent object still takes its place in
  // the table, so with the second of three absent, the third keeps index 2.
  const std::vector<Slot> slots = w.OffsetList(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i].present) continue;
    w.PatchHere(slots[i]);
    WriteObject(w, objects[i], formatVersion);
  }
}

void WriteROOM(CDataWriter& w, const std::vector<RoomRecord>& rooms, uint8_t formatVersion) {
  const std::vector<Slot> slots = w.OffsetList(rooms.size());
  for (size_t i = 0; i < rooms.size(); ++i) {
    if (!rooms[i].present) continue;
    w.PatchHere(slots[i]);
    WriteRoom(w, rooms[i], formatVersion);
  }
}

void WritePATH(CDataWriter& w, const std::vector<PathRecord>& paths) {
  const std::vector<Slot> slots = w.OffsetList(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const PathRecord& p = paths[i];
    if (!p.present) continue;
    w.PatchHere(slots[i]);
    w.String(p.name);
    w.I32(p.kind);
    w.U32(Bool(p.closed));
    w.I32(p.precision);
    // The override replaces the count word alone. Two points with an override of 100 are written
    // as count 100 followed by just those two points.
    w.I32(p.pointCountOverride >= 0 ? p.pointCountOverride : static_cast<int32_t>(p.points.size()));
    for (const PathPointRecord& point : p.points) {
      w.F32(point.x);
      w.F32(point.y);
      w.F32(point.speed);
    }
  }
}

void WriteTMLN(CDataWriter& w, const std::vector<TimelineRecord>& timelines) {
  const std::vector<Slot> slots = w.OffsetList(timelines.size());
  for (size_t i = 0; i < timelines.size(); ++i) {
    const TimelineRecord& t = timelines[i];
    if (!t.present) continue;
    w.PatchHere(slots[i]);
    w.String(t.name);
    w.I32(static_cast<int32_t>(t.moments.size()));
    // Steps and offsets alternate in one table, which List cannot produce. The first pass writes
    // the whole table and keeps its slots; the second writes the action lists in the same order,
    // so events[m] belongs to moment m.
    std::vector<Slot> events;
    for (const TimelineMomentRecord& moment : t.moments) {
      w.I32(moment.step);
      events.push_back(w.Reserve());
    }
    for (size_t m = 0; m < t.moments.size(); ++m) {
      w.PatchHere(events[m]);
      WriteActions(w, t.moments[m].actionCodeIndices);
    }
  }
}

void WriteEXTN(CDataWriter& w, const std::vector<ExtensionPackageRecord>& packages) {
  const std::vector<Slot> slots = w.OffsetList(packages.size());
  for (size_t i = 0; i < packages.size(); ++i) {
    const ExtensionPackageRecord& p = packages[i];
    if (!p.present) continue;
    w.PatchHere(slots[i]);
    w.String(p.name);
    w.String(p.secondText);
    w.String(p.thirdText);
    // Files and functions are offset lists nested by lambdas. Each function's data is finished
    // before the next one's slot is patched.
    List(w, p.files.size(), [&](size_t j) {
      const ExtensionFileRecord& f = p.files[j];
      w.String(f.fileName);
      w.String(f.finalName);
      w.String(f.initName);
      w.I32(f.kind);
      List(w, f.functions.size(), [&](size_t k) {
        const ExtensionFunctionRecord& fn = f.functions[k];
        w.String(fn.name);
        w.I32(fn.id);
        w.I32(fn.convention);
        w.I32(fn.returnType);
        w.String(fn.externalName);
        // Argument types are a plain counted array in place, without offsets; a function with no
        // arguments ends at the zero count.
        w.I32(static_cast<int32_t>(fn.argTypes.size()));
        for (int32_t type : fn.argTypes) w.I32(type);
      });
    });
  }
}

}  // namespace DataWriter
