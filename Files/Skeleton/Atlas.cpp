/*
 * Turns atlas text into a list of pages and a list of regions, and finds and frees them. Reader
 * hands out trimmed lines; Atlas_ReadFromText takes the first line of a block as a page name, then
 * that page's settings, then its regions, until a blank line ends the block. Pixel places become
 * fractions of the page size. Textures and file contents come from the installed host, so it has
 * to be set before an atlas is read.
 */
#include "Files/Skeleton/Atlas.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Files/Skeleton/SkeletonModuleState.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Line reader over the text; lines are recognised by their order, not their keys.
struct Reader {
  // The next unread character; it moves forward and stops at end. Lines handed out are views into
  // this text, not copies.
  const char* at;
  const char* end;

  bool Line(std::string_view* line) {
    if (at >= end) return false;
    const char* const start = at;
    while (at < end && *at != '\n') ++at;
    *line = Trim(std::string_view(start, static_cast<size_t>(at - start)));
    if (at < end) ++at;
    return true;
  }
  // "key: value"; false without a ':' (or at the end).
  bool Value(std::string_view* value) {
    std::string_view line;
    if (!Line(&line)) return false;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    *value = Trim(line.substr(colon + 1));
    return true;
  }
  // "key: a, b, c, d"; the number of values (0 without a ':').
  int Tuple(std::string_view values[4]) {
    std::string_view line;
    if (!Line(&line)) return 0;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return 0;
    std::string_view rest = line.substr(colon + 1);
    int count = 0;
    while (count < 4) {
      const size_t comma = rest.find(',');
      // The fourth value takes the rest of the line, commas included, so the count stays within
      // the array. A line with nothing after the colon counts as one empty value.
      if (comma == std::string_view::npos || count == 3) {
        values[count++] = Trim(rest);
        break;
      }
      values[count++] = Trim(rest.substr(0, comma));
      rest = rest.substr(comma + 1);
    }
    return count;
  }
};

int32_t ToInt(std::string_view s) {
  // strtoll needs a terminated string, which a view into the text is not. Text without leading
  // digits gives 0, and 3000000000 is held at INT32_MAX.
  const std::string text(s);
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// A value selects the last entry it is a prefix of.
template <size_t N>
int32_t IndexOf(std::string_view value, const char* const (&names)[N]) {
  // Searched from the end, so "RGBA" gives 6 (RGBA8888) rather than 4 (RGBA4444). A value that
  // fits no name gives -1.
  for (int32_t i = static_cast<int32_t>(N) - 1; i >= 0; --i) {
    if (std::string_view(names[i]).substr(0, value.size()) == value && value.size() <= std::strlen(names[i])) return i;
  }
  return -1;
}

bool IsPrefixOf(std::string_view value, std::string_view word) {
  return value.size() <= word.size() && word.substr(0, value.size()) == value;
}

// A coordinate over a page size; a page of no size gives 0, not an infinity.
// Wide: a region's far edge (its place plus its size) may lie beyond the int range.
float Over(int64_t a, int32_t size) { return size != 0 ? static_cast<float>(a) / static_cast<float>(size) : 0.0f; }

}  // namespace

// Keeps the pointer without owning it, so the host must outlive its use here.
void Skeleton_SetHost(SkeletonHost* host) { g_skeletonModule.host = host; }
SkeletonHost* Skeleton_Host() { return g_skeletonModule.host; }

Atlas* Atlas_ReadFromText(const char* text, int64_t length, const char* folder, void* rendererObject) {
  Atlas* const atlas = new Atlas;
  atlas->rendererObject = rendererObject;
  Reader reader{text, text + (length > 0 ? length : 0)};
  // Points at the link to fill next, so pages are appended in text order and the first needs no
  // special case.
  AtlasPage** lastPage = &atlas->pages;
  AtlasRegion** lastRegion = &atlas->regions;
  AtlasPage* page = nullptr;
  const std::string_view dir = folder != nullptr ? folder : "";
  std::string_view line;
  std::string_view t[4];
  auto fail = [&] {
    // Pages and regions are linked in before their details are read, so this frees the half-read
    // one too. The host may thus be asked to dispose a page whose rendererObject is still -1.
    Atlas_Free(atlas);
    return nullptr;
  };
  while (reader.Line(&line)) {
    if (line.empty()) {
      page = nullptr;
      continue;
    }
    if (page == nullptr) {
      page = new AtlasPage;
      page->atlas = atlas;
      page->name = std::string(line);
      *lastPage = page;
      lastPage = &page->next;
      std::string path(dir);
      if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') path += '/';
      path += page->name;
      // The size line is optional and told by its two values: after "64,32" the format is on the
      // next line, while a single value is the format itself.
      int count = reader.Tuple(t);
      if (count == 0) return fail();
      if (count == 2) {
        page->width = ToInt(t[0]);
        page->height = ToInt(t[1]);
        if (reader.Tuple(t) == 0) return fail();
      }
      page->format = IndexOf(t[0], kAtlasFormatNames);
      count = reader.Tuple(t);
      if (count == 0) return fail();
      page->minFilter = IndexOf(t[0], kAtlasFilterNames);
      page->magFilter = count >= 2 ? IndexOf(t[1], kAtlasFilterNames) : -1;
      std::string_view repeat;
      if (!reader.Value(&repeat)) return fail();
      if (!IsPrefixOf(repeat, "none")) {
        // "x" repeats across only, "y" down only, anything else ("xy") both ways.
        page->uWrap = repeat == "y" ? 1 : 2;
        page->vWrap = repeat == "x" ? 1 : 2;
      }
      // Called once filters and wraps are known, for the host to use, and before any region is
      // read, because the host may set the page size that the regions are divided by.
      if (g_skeletonModule.host != nullptr) g_skeletonModule.host->CreatePageTexture(page, path.c_str());
      continue;
    }
    AtlasRegion* const region = new AtlasRegion;
    region->name = std::string(line);
    region->page = page;
    *lastRegion = region;
    lastRegion = &region->next;
    std::string_view rotate;
    if (!reader.Value(&rotate)) return fail();
    region->rotate = IsPrefixOf(rotate, "true");
    if (reader.Tuple(t) != 2) return fail();
    region->x = ToInt(t[0]);
    region->y = ToInt(t[1]);
    if (reader.Tuple(t) != 2) return fail();
    region->width = ToInt(t[0]);
    region->height = ToInt(t[1]);
    region->u = Over(region->x, page->width);
    region->v = Over(region->y, page->height);
    // A rotated region lies on its side in the page. One of width 30 and height 10 covers 10
    // across and 30 down; at x 20 on a page 100 wide, u is 0.2 and u2 is 0.3.
    const int32_t across = region->rotate ? region->height : region->width;
    const int32_t down = region->rotate ? region->width : region->height;
    region->u2 = Over(int64_t{region->x} + across, page->width);
    region->v2 = Over(int64_t{region->y} + down, page->height);
    int count = reader.Tuple(t);
    if (count == 0) return fail();
    // Splits and pads are optional and recognised by having four values. Pads are looked for only
    // after splits, and t then moves on to the line with the original size.
    if (count == 4) {
      region->hasSplits = true;
      for (int i = 0; i < 4; ++i) region->splits[i] = ToInt(t[i]);
      count = reader.Tuple(t);
      if (count == 0) return fail();
      if (count == 4) {
        region->hasPads = true;
        for (int i = 0; i < 4; ++i) region->pads[i] = ToInt(t[i]);
        count = reader.Tuple(t);
        if (count == 0) return fail();
      }
    }
    region->originalWidth = ToInt(t[0]);
    region->originalHeight = count >= 2 ? ToInt(t[1]) : 0;
    // Unlike the lines before it, an offset line without a colon is accepted and gives 0, 0.
    count = reader.Tuple(t);
    region->offsetX = count >= 1 ? ToInt(t[0]) : 0;
    region->offsetY = count >= 2 ? ToInt(t[1]) : 0;
    std::string_view index;
    if (!reader.Value(&index)) return fail();
    region->index = ToInt(index);
  }
  return atlas;
}

Atlas* Atlas_ReadFromFile(const char* path, void* rendererObject) {
  std::string contents;
  if (g_skeletonModule.host == nullptr || !g_skeletonModule.host->ReadWholeFile(path, &contents)) return nullptr;
  const std::string_view p(path);
  const size_t slash = p.find_last_of("/\\");
  // The folder is what precedes the last slash of either kind: "a/b.atlas" gives "a", and a bare
  // file name gives none.
  const std::string folder(slash == std::string_view::npos ? std::string_view() : p.substr(0, slash));
  return Atlas_ReadFromText(contents.data(), static_cast<int64_t>(contents.size()), folder.c_str(), rendererObject);
}

AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name) {
  for (AtlasRegion* r = atlas != nullptr ? atlas->regions : nullptr; r != nullptr; r = r->next) {
    if (r->name == name) return r;
  }
  return nullptr;
}

void Atlas_Free(Atlas* atlas) {
  if (atlas == nullptr) return;
  for (AtlasPage* page = atlas->pages; page != nullptr;) {
    AtlasPage* const next = page->next;
    // The host gets the page while it still exists. With no host installed, the texture is not
    // disposed.
    if (g_skeletonModule.host != nullptr) g_skeletonModule.host->DisposePageTexture(page);
    delete page;
    page = next;
  }
  for (AtlasRegion* region = atlas->regions; region != nullptr;) {
    AtlasRegion* const next = region->next;
    // Pointers obtained from Atlas_FindRegion end here, so their holders must let go of them
    // before the atlas is freed.
    delete region;
    region = next;
  }
  delete atlas;
}
