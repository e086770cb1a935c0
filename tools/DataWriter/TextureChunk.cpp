// Writers of the texture-page entries ("TPAG") and page images ("TXTR"), PNG encoding and "RAW "
// blocks.
#include <png.h>

#include <cstring>

#include "tools/DataWriter/GraphicsChunks.h"

namespace DataWriter {

// Writes texture-page entries and page images, and resolves references to entries whose offsets
// may not be known yet. Ref writes the offset of an entry already placed, or reserves a slot that
// Place fills later, so both orders work as long as the same links object and output are used. A
// negative entry is written as 0. The PNG and raw block functions stand apart and only turn pixels
// into bytes for a page's data.
void CPageEntryLinks::Ref(CDataWriter& w, int32_t entry) {
  if (entry < 0) {
    w.U32(0);
    return;
  }
  const auto placed = m_placed.find(entry);
  if (placed != m_placed.end()) {
    w.U32(placed->second);
    return;
  }
  // One entry may be referenced many times before it is placed, so its slots are gathered in a
  // list.
  m_pending[entry].push_back(w.Reserve());
}

void CPageEntryLinks::Place(CDataWriter& w, int32_t entry, uint32_t offset) {
  // The offset is recorded even when nothing waits for it, so that later Ref calls can write it
  // directly.
  m_placed[entry] = offset;
  const auto pending = m_pending.find(entry);
  if (pending == m_pending.end()) return;
  for (const Slot slot : pending->second) w.Patch(slot, offset);
  m_pending.erase(pending);
}

// Gives 0 for an entry that has not been placed, so the answer depends on when it is called.
uint32_t CPageEntryLinks::OffsetOf(int32_t entry) const {
  const auto placed = m_placed.find(entry);
  return placed != m_placed.end() ? placed->second : 0;
}

void WriteTPAG(CDataWriter& w, const std::vector<TexturePageEntry>& entries, CPageEntryLinks* links) {
  const std::vector<Slot> slots = w.OffsetList(entries.size());
  // Aligned once for the whole run: an entry is 11 fields of 2 bytes, so entries follow at 22-byte
  // steps without padding.
  w.Align(4);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TexturePageEntry& e = entries[i];
    w.PatchHere(slots[i]);
    if (links) links->Place(w, static_cast<int32_t>(i), w.Position());
    for (const int16_t field : {e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY,
                                e.targetWidth, e.targetHeight, e.boundingWidth, e.boundingHeight, e.page}) {
      w.U16(static_cast<uint16_t>(field));
    }
  }
}

void WriteTXTR(CDataWriter& w, const std::vector<TexturePageImage>& pages) {
  const std::vector<Slot> slots = w.OffsetList(pages.size());
  std::vector<Slot> images;
  for (size_t i = 0; i < pages.size(); ++i) {
    w.PatchHere(slots[i]);
    w.U32(pages[i].flags);
    images.push_back(w.Reserve());
  }
  // A second pass keeps all page records together ahead of the image data; images[i] is the slot
  // reserved for page i above.
  for (size_t i = 0; i < pages.size(); ++i) {
    w.Align(4);
    w.PatchHere(images[i]);
    w.Bytes(pages[i].data.data(), pages[i].data.size());
  }
}

std::vector<uint8_t> EncodePng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) {
    throw WriterError("EncodePng: the pixels do not match the size");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: the 0xAARRGGBB words in memory
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports the size needed; the second call writes the data. A row
  // stride of 0 means tightly packed rows, which the size check above guarantees.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
    throw WriterError(std::string("EncodePng: ") + image.message);
  }
  std::vector<uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) {
    throw WriterError(std::string("EncodePng: ") + image.message);
  }
  png.resize(size);
  return png;
}

std::vector<uint8_t> MakeRawBlock(int32_t width, int32_t height, uint32_t kind, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
  auto word = [&block](uint32_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  word(static_cast<uint32_t>(width));
  word(static_cast<uint32_t>(height));
  word(kind);
  for (const uint32_t p : pixels) {
    if (kind == 0) {
      // Kind 0 stores R, G, B, A: 0x11223344 becomes 22 33 44 11.
      block.insert(block.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                                 static_cast<uint8_t>(p >> 24)});
    } else {
      // Any other kind keeps only the low 16 bits, low byte first: 0x11223344 becomes 44 33.
      block.insert(block.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8)});
    }
  }
  return block;
}

}  // namespace DataWriter
