/*
 * Holds two texts that belong together: the region and mesh attachments of the document all
 * resolve to the atlas's single region "r", by their own name or by their path. Renaming the
 * region in one text means renaming it in the other.
 */
#pragma once
// A skeleton document and atlas that reach most of the skeletal runtime's readers: every bone,
// slot, attachment and timeline kind, IK, events, two skins and two animations. The malformed-
// input sweep cuts and changes them; the skeleton fuzzer's first inputs start from them.

namespace skeleton_samples {

// The region is 10 by 20, trimmed from an original of 12 by 22 with an offset of 1 on each axis,
// so one pixel was cut from each side. Its size before trimming is the one the document gives
// attachment "r".
inline constexpr const char* kRichAtlas =
    "p.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: xy\n"
    "r\n  rotate: true\n  xy: 2, 2\n  size: 10, 20\n  split: 1, 1, 1, 1\n  pad: 0, 0, 0, 0\n  orig: 12, 22\n"
    "  offset: 1, 1\n  index: 0\n";

// Many numbers depend on each other. Bones count from 0 in list order. Each vertex of "w" is a
// bone count, then bone, x, y and weight per bone: one, two and one make four weights, hence eight
// values in its "ffd" key. The key of "m" fills four of eight values from offset 2. In
// "drawOrder", "s1" moves from 1 to 2 and "s3" from 3 to 0, which gives s3, s0, s1, s2; the key
// without offsets returns to the setup order.
inline constexpr const char* kRichDocument = R"({
 "skeleton": {"hash": "x", "spine": "2.1", "width": 5, "height": 5},
 "bones": [{"name": "a"}, {"name": "b", "parent": "a", "length": 10, "x": 3},
           {"name": "c", "parent": "b", "length": 8, "x": 10}, {"name": "t", "x": 15, "y": 5}],
 "ik": [{"name": "k", "bones": ["b", "c"], "target": "t", "bendPositive": false, "mix": 0.5}],
 "slots": [{"name": "s0", "bone": "a", "attachment": "r", "color": "ff8040c0"},
           {"name": "s1", "bone": "b", "attachment": "m"}, {"name": "s2", "bone": "c", "attachment": "w"},
           {"name": "s3", "bone": "a", "attachment": "box"}],
 "skins": {"default": {
   "s0": {"r": {"x": 1, "rotation": 30, "width": 12, "height": 22}},
   "s1": {"m": {"type": "mesh", "path": "r", "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                "triangles": [0, 1, 2, 2, 3, 0], "hull": 4, "edges": [0, 2]}},
   "s2": {"w": {"type": "skinnedmesh", "path": "r", "uvs": [0, 0, 1, 0, 1, 1],
                "vertices": [1, 1, 0, 0, 1, 2, 1, 5, 0, 0.5, 2, 1, 1, 0.5, 1, 2, 5, 5, 1], "triangles": [0, 1, 2]}},
   "s3": {"box": {"type": "boundingbox", "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}}},
  "alt": {"s0": {"r": {}}}},
 "events": {"e": {"int": 1, "float": 2, "string": "s"}},
 "animations": {
  "all": {
   "bones": {"a": {"rotate": [{"time": 0, "angle": 10, "curve": [0.1, 0.2, 0.3, 0.4]}, {"time": 1, "angle": 350}],
                   "translate": [{"time": 0, "x": 1, "curve": "stepped"}, {"time": 0.5, "y": 2}],
                   "scale": [{"time": 0.2, "x": 2, "y": 0.5}], "flipX": [{"time": 0.3, "x": 1}]},
             "c": {"flipY": [{"time": 0.1, "y": true}]}},
   "slots": {"s0": {"color": [{"time": 0, "color": "ffffff00"}, {"time": 1, "color": "00000000"}],
                    "attachment": [{"time": 0.5, "name": null}, {"time": 0.7, "name": "r"}]}},
   "ik": {"k": [{"time": 0, "mix": 1}, {"time": 0.5, "mix": 0, "bendPositive": 0}]},
   "ffd": {"default": {"s1": {"m": [{"time": 0}, {"time": 0.5, "offset": 2, "vertices": [1, 1, 2, 2]}]},
                       "s2": {"w": [{"time": 0.2, "vertices": [1, 1, 1, 1, 1, 1, 1, 1]}]}}},
   "drawOrder": [{"time": 0.1, "offsets": [{"slot": "s1", "offset": 1}, {"slot": "s3", "offset": -3}]},
                 {"time": 0.9}],
   "events": [{"time": 0, "name": "e"}, {"time": 0.5, "name": "e", "string": "t"}, {"time": 1, "name": "e"}]},
  "other": {"bones": {"b": {"rotate": [{"time": 0, "angle": 90}, {"time": 2, "angle": -90}]}}}}
})";

}  // namespace skeleton_samples
