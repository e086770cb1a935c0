// The game's art: the descriptions checked against the art's manifest, the cut frames read and
// packed onto pages with two pixels of repeated edge (texture filtering is on), at most 2048 a side.
#include "tools/GameData/GameArt.h"

#include <algorithm>
#include <map>

#include "tools/ArtBuild/ArtManifest.h"
#include "tools/ArtBuild/Image.h"

namespace GameData {
namespace {

constexpr int32_t kGridSide = 16;
constexpr int32_t kGridOrigin = 8;

using Manifest = std::map<std::string, ArtBuild::ArtEntry>;

Manifest ReadArtManifest(const std::filesystem::path& path) {
  std::vector<ArtBuild::ArtEntry> entries;
  std::string error;
  if (!ArtBuild::ReadManifest(path.string(), entries, error)) throw DescriptionError(error);
  Manifest manifest;
  // The key is copied from the entry before the entry is moved, as a pair builds its first member
  // first. When a name is listed twice, emplace keeps the first entry.
  for (ArtBuild::ArtEntry& entry : entries) manifest.emplace(entry.name, std::move(entry));
  return manifest;
}

// Serves both as the value compared and as the text of the error. For 32, 48, 16, 24, 1 it gives
// "32 x 48 at (16, 24), 1 frame".
std::string Shape(int32_t width, int32_t height, int32_t xorigin, int32_t yorigin, int32_t frames) {
  return std::to_string(width) + " x " + std::to_string(height) + " at (" + std::to_string(xorigin) + ", " +
         std::to_string(yorigin) + "), " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

// The manifest's entry for a picture the descriptions name, which must be of the given kind and shape.
void CheckAgainstArt(const Manifest& manifest, const std::filesystem::path& artManifest, const std::string& where,
                     const std::string& name, ArtBuild::ArtKind kind, const std::string& shape) {
  const auto found = manifest.find(name);
  if (found == manifest.end())
    throw DescriptionError(where + name + ": " + artManifest.string() + " has no such picture");
  const ArtBuild::ArtEntry& art = found->second;
  const std::string artShape = Shape(art.width, art.height, art.xOrigin, art.yOrigin, art.frames);
  // Equal texts mean that all five numbers are equal, since the words between them keep them
  // apart. The kind is not part of the text and is compared separately.
  if (art.kind != kind || artShape != shape) {
    throw DescriptionError(where + name + ": " + shape + " here, but " + artManifest.string() + " has " +
                           (art.kind == ArtBuild::ArtKind::Sprite ? "a sprite of " : "a background of ") + artShape);
  }
}

// A cut frame as pixels 0xAARRGGBB; it must be width x height.
DataWriter::PageImageSource ReadFrame(const std::filesystem::path& artFolder, const std::string& name, int32_t frame,
                                      int32_t width, int32_t height) {
  const std::filesystem::path file = artFolder / name / (std::to_string(frame) + ".png");
  ArtBuild::Image image;
  std::string error;
  if (!ArtBuild::ReadPng(file.string(), image, error)) throw DescriptionError(file.string() + ": " + error);
  // Must come before the copy below, which walks the pixels by the described size: another width
  // would shear the rows, and a smaller image would be read past its end.
  if (image.width != width || image.height != height) {
    throw DescriptionError(file.string() + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                           ", not the described " + std::to_string(width) + " x " + std::to_string(height));
  }
  DataWriter::PageImageSource source{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (size_t i = 0; i < source.pixels.size(); ++i) {
    const uint8_t* rgba = &image.pixels[i * 4];
    // Reorders the bytes from R, G, B, A to one number with alpha on top: 10 20 30 FF (hex)
    // becomes 0xFF102030.
    source.pixels[i] = static_cast<uint32_t>(rgba[3]) << 24 | static_cast<uint32_t>(rgba[0]) << 16 |
                       static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
  }
  return source;
}

// The box of the opaque pixels of every frame (the whole image when none is opaque).
void FitBox(DataWriter::SpriteRecord& record, const std::vector<DataWriter::PageImageSource>& frames) {
  // The box starts inside out, so the first pixel found sets all four sides, and a right side
  // still at -1 means that none was found.
  int32_t left = record.width, top = record.height, right = -1, bottom = -1;
  for (const DataWriter::PageImageSource& frame : frames) {
    for (int32_t y = 0; y < frame.height; ++y) {
      for (int32_t x = 0; x < frame.width; ++x) {
        // The top byte is alpha, and any value above zero counts, so faint edge pixels widen the
        // box as well.
        if (!(frame.pixels[static_cast<size_t>(y) * frame.width + x] >> 24)) continue;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  // Leaves the whole-image box that RecordOf set.
  if (right < 0) return;
  record.bboxLeft = left;
  record.bboxTop = top;
  record.bboxRight = right;
  record.bboxBottom = bottom;
}

// The record of a sprite before its frames: size, origin, the whole image as its box.
DataWriter::SpriteRecord RecordOf(const SpriteDescription& sprite) {
  DataWriter::SpriteRecord record;
  record.name = sprite.name;
  record.width = sprite.width;
  record.height = sprite.height;
  record.xOrigin = sprite.xorigin;
  record.yOrigin = sprite.yorigin;
  // The box sides are inclusive: a sprite 32 wide has its right side at 31. Left and top are not
  // set here.
  record.bboxRight = sprite.width - 1;
  record.bboxBottom = sprite.height - 1;
  record.bboxMode = sprite.fullBox ? 1 : 0;
  record.precise = false;
  return record;
}

// Gathers images while sprites and backgrounds are read, then packs them together. The numbers
// stored in the records are places in m_images, and they become page entry numbers in Pack, so
// Pack comes last. The assets are held by reference and must outlive the reader.
class CArtReader {
 public:
  explicit CArtReader(const AssetSources& assets) : m_assets(assets), m_manifest(ReadArtManifest(assets.artManifest)) {}

  DataWriter::SpriteRecord Sprite(const SpriteDescription& sprite) {
    const std::string where = "sprites.txt:" + std::to_string(sprite.sourceLine) + ": ";
    const std::string shape = Shape(sprite.width, sprite.height, sprite.xorigin, sprite.yorigin, sprite.frames);
    // A marker is drawn transparent whatever the art holds; where the art has it, the shapes agree.
    if (!sprite.gridMarker || m_manifest.contains(sprite.name)) {
      CheckAgainstArt(m_manifest, m_assets.artManifest, where, sprite.name, ArtBuild::ArtKind::Sprite, shape);
    }
    DataWriter::SpriteRecord record = RecordOf(sprite);
    std::vector<DataWriter::PageImageSource> frames;
    for (int32_t frame = 0; frame < sprite.frames; ++frame) {
      frames.push_back(sprite.gridMarker
                           ? Transparent()
                           : ReadFrame(m_assets.artFolder, sprite.name, frame, sprite.width, sprite.height));
    }
    // Needs the pixels of all frames at once, so it runs before the loop below moves them away. A
    // sprite with fullBox keeps the whole image.
    if (!sprite.fullBox) FitBox(record, frames);
    for (DataWriter::PageImageSource& frame : frames) {
      // The mask has to be made before Add, which takes the frame's pixels.
      record.masks.push_back(DataWriter::PackMask(frame.width, frame.height, frame.pixels, 0));
      record.frames.push_back(Add(std::move(frame)));
    }
    return record;
  }

  DataWriter::BackgroundRecord Background(const BackgroundDescription& background) {
    const std::string where = "backgrounds.txt:" + std::to_string(background.sourceLine) + ": ";
    // A background has no origin or frame count of its own, so the manifest must give it origin
    // (0, 0) and one frame.
    CheckAgainstArt(m_manifest, m_assets.artManifest, where, background.name, ArtBuild::ArtKind::Background,
                    Shape(background.width, background.height, 0, 0, 1));
    DataWriter::BackgroundRecord record;
    record.name = background.name;
    record.pageEntry = Add(ReadFrame(m_assets.artFolder, background.name, 0, background.width, background.height));
    return record;
  }

  // The images in the order added, on as many pages as they need.
  GameArt Pack() {
    GameArt art;
    for (DataWriter::PackedPage& page : DataWriter::PackPages(m_images, 0, DataWriter::PagePacking{})) {
      art.pages.push_back(std::move(page.image));
      // Joining the pages' entries in page order gives one numbering across pages: if the first
      // page holds 40 entries, the second page's first is number 40. This has to match the numbers
      // Add gave out.
      art.entries.insert(art.entries.end(), page.entries.begin(), page.entries.end());
    }
    return art;
  }

 private:
  static DataWriter::PageImageSource Transparent() {
    return {kGridSide, kGridSide, std::vector<uint32_t>(static_cast<size_t>(kGridSide) * kGridSide, 0)};
  }
  // Returns the image's number, counted from 0 over sprites and backgrounds alike.
  int32_t Add(DataWriter::PageImageSource image) {
    m_images.push_back(std::move(image));
    return static_cast<int32_t>(m_images.size()) - 1;
  }

  const AssetSources& m_assets;
  const Manifest m_manifest;
  std::vector<DataWriter::PageImageSource> m_images;
};

}  // namespace

GameArt BuildGameArt(const GameDescription& game, const AssetSources& assets) {
  CArtReader reader(assets);
  std::vector<DataWriter::SpriteRecord> sprites;
  // Keeps each sprite at the position of its index by filling gaps with absent records: indices 0,
  // 1 and 4 put absent ones at 2 and 3. This relies on the sprites being listed by ascending
  // index.
  for (const SpriteDescription& sprite : game.sprites) {
    while (static_cast<int32_t>(sprites.size()) < sprite.index) sprites.push_back({.present = false});
    sprites.push_back(reader.Sprite(sprite));
  }
  std::vector<DataWriter::BackgroundRecord> backgrounds;
  for (const BackgroundDescription& background : game.backgrounds) backgrounds.push_back(reader.Background(background));
  // Packing waits until both lists have been read, as it covers just the images added so far. It
  // fills only pages and entries, so the records are moved in afterwards.
  GameArt art = reader.Pack();
  art.sprites = std::move(sprites);
  art.backgrounds = std::move(backgrounds);
  return art;
}

}  // namespace GameData
