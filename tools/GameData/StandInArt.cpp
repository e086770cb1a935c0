// Stand-in art: solid images in a colour taken from the resource's name, transparent markers;
// packed in shelves onto pages no taller than kMaxPageHeight.
#include "tools/GameData/StandInArt.h"

#include <algorithm>

namespace GameData {
namespace {

// The engine uploads each page as one texture; 2048 is within every device's limit.
constexpr int32_t kMaxPageHeight = 2048;
constexpr int32_t kShelfWidth = 1024;  // PackPage's shelf width for images up to that wide
constexpr uint32_t kOpaque = 0xFF000000u;

// The frame is mixed in after the name, so the frames of one sprite get different hashes. Unsigned
// arithmetic makes the overflow wrap in a defined way.
uint32_t ColourOf(const std::string& name, int32_t frame) {
  uint32_t hash = 2166136261u;  // FNV-1a: stable across runs and platforms
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  hash = (hash ^ static_cast<uint32_t>(frame)) * 16777619u;
  // The last term sets one bit in each colour channel, so none falls below 0x20 and no image comes
  // out black; a channel of 0x41 becomes 0x61.
  return kOpaque | (hash & 0x00FFFFFFu) | 0x00202020u;
}

DataWriter::PageImageSource Solid(int32_t width, int32_t height, uint32_t colour) {
  return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour)};
}

// Packs images onto pages, starting a new page where the next image would pass the height.
class CPager {
 public:
  // Follows the shelf layout to decide when a page is full; the packing itself happens in Flush.
  // The result is the image's entry number across all pages: with 3 entries flushed, the second
  // image of the next batch gets 3 + 2 - 1 = 4.
  int32_t Add(DataWriter::PageImageSource image) {
    const int32_t width = std::min(image.width, kShelfWidth);
    // Done before the height test, so that the test uses the shelf the image will land on. After a
    // 600 wide image m_x is 601, and a second one would reach 1201, past 1024, so it starts a new
    // shelf.
    if (m_x > 0 && m_x + width > kShelfWidth) NewShelf();
    if (m_y + image.height > kMaxPageHeight && !m_batch.empty()) {
      Flush();
    }
    m_shelf = std::max(m_shelf, image.height);
    m_x += image.width + 1;
    m_batch.push_back(std::move(image));
    return m_firstOfBatch + static_cast<int32_t>(m_batch.size()) - 1;
  }
  // Must also run after the last Add, or the final batch never reaches a page.
  void Flush() {
    if (m_batch.empty()) return;
    DataWriter::PackedPage page = DataWriter::PackPage(m_batch, static_cast<int16_t>(m_art.pages.size()));
    m_art.pages.push_back(std::move(page.image));
    m_art.entries.insert(m_art.entries.end(), page.entries.begin(), page.entries.end());
    // Has to read the batch size before the clear below, or later entry numbers would start too
    // low.
    m_firstOfBatch += static_cast<int32_t>(m_batch.size());
    m_batch.clear();
    m_x = m_y = m_shelf = 0;
  }
  StandInArt& Art() { return m_art; }

 private:
  void NewShelf() {
    m_y += m_shelf + 1;
    m_x = m_shelf = 0;
  }
  StandInArt m_art;
  std::vector<DataWriter::PageImageSource> m_batch;
  int32_t m_firstOfBatch = 0, m_x = 0, m_y = 0, m_shelf = 0;
};

DataWriter::SpriteRecord SpriteRecordOf(const SpriteDescription& sprite, CPager& pager) {
  DataWriter::SpriteRecord record;
  record.name = sprite.name;
  record.width = sprite.width;
  record.height = sprite.height;
  record.xOrigin = sprite.xorigin;
  record.yOrigin = sprite.yorigin;
  // The box edges are inclusive: a sprite 32 wide has its right edge at 31.
  record.bboxRight = sprite.width - 1;
  record.bboxBottom = sprite.height - 1;
  record.bboxMode = sprite.fullBox ? 1 : 0;
  record.precise = false;
  for (int32_t frame = 0; frame < sprite.frames; ++frame) {
    const uint32_t colour = sprite.gridMarker ? 0u : ColourOf(sprite.name, frame);
    DataWriter::PageImageSource image = Solid(sprite.width, sprite.height, colour);
    // The mask is packed first because the next line moves the pixels away.
    record.masks.push_back(DataWriter::PackMask(image.width, image.height, image.pixels, 0));
    record.frames.push_back(pager.Add(std::move(image)));
  }
  return record;
}

}  // namespace

StandInArt MakeStandInArt(const GameDescription& game) {
  CPager pager;
  std::vector<DataWriter::SpriteRecord> sprites;
  for (const SpriteDescription& sprite : game.sprites) {
    while (static_cast<int32_t>(sprites.size()) < sprite.index) sprites.push_back({.present = false});
    // With sprites listed by rising index, the padding above puts each record at its own index:
    // indices 0 and 2 leave one absent record at 1.
    sprites.push_back(SpriteRecordOf(sprite, pager));
  }
  std::vector<DataWriter::BackgroundRecord> backgrounds;
  for (const BackgroundDescription& background : game.backgrounds) {
    DataWriter::BackgroundRecord record;
    record.name = background.name;
    record.pageEntry = pager.Add(Solid(background.width, background.height, ColourOf(background.name, 0)));
    backgrounds.push_back(std::move(record));
  }
  // The art is taken from the pager only after this, when the last page and its entries are in it.
  pager.Flush();
  StandInArt art = std::move(pager.Art());
  art.sprites = std::move(sprites);
  art.backgrounds = std::move(backgrounds);
  return art;
}

}  // namespace GameData
