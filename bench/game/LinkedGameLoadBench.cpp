// Loading the linked game on the null device as a restart does: the copy of the linked bytes
// (RunnerLoadGame), the header pre-pass, and the full walk of every chunk with the binding of the
// compiled game's references and the page images decoded and made into textures. The floor is
// libpng alone decoding the same pages (the images of the linked data's "TXTR" chunk) into fresh
// pixel blocks, in the same iteration. Counters: "ratio" the load over the floor, "copy_share"
// the copy's part of the load.
//
// The load runs in a child process forked from the running game: the child frees the game's
// data and loads it again as often as asked, so the parent's game is left as it was.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Console.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "bench/game/GameBench.h"

namespace {

using namespace gamebench;

uint32_t Word(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

// The page images of the container's "TXTR" chunk, each as its bytes up to the next image (or
// the chunk's end); the decoder stops at the image's end.
struct PageImage {
  const uint8_t* bytes;
  size_t size;
};
std::vector<PageImage> PageImages(const uint8_t* data, uint32_t size) {
  std::vector<PageImage> pages;
  for (uint32_t at = 8; size - at >= 8;) {
    const uint32_t length = Word(data + at + 4);
    if (!std::memcmp(data + at, "TXTR", 4)) {
      const uint8_t* const payload = data + at + 8;
      const uint32_t count = Word(payload);
      const uint32_t end = at + 8 + length;
      std::vector<uint32_t> starts;
      for (uint32_t i = 0; i < count; ++i) starts.push_back(Word(data + Word(payload + 4 + 4 * i) + 4));
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t next = i + 1 < count ? starts[i + 1] : end;
        pages.push_back({data + starts[i], next - starts[i]});
      }
    }
    at += 8 + length;
  }
  return pages;
}

// libpng alone: every page into a block of 32-bit pixels of its own; like the textures of a
// load, all pages stay decoded until the last one is. False when a page is not a PNG.
bool DecodePages(const std::vector<PageImage>& pages) {
  std::vector<std::unique_ptr<uint32_t[]>> decoded;
  for (const PageImage& page : pages) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, page.bytes, page.size)) return false;
    image.format = PNG_FORMAT_BGRA;
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[static_cast<size_t>(image.width) * image.height]);
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) return false;
    benchmark::DoNotOptimize(pixels.get());
    decoded.push_back(std::move(pixels));
  }
  return true;
}

struct SilentConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// Frees what a load made: the page textures and the game's tables, as the shutdown does.
void FreeLoad() {
  for (int32_t page = 0; page < TexturePage_PageCount(); ++page) GR_Texture_Free(TexturePage_PageTexture(page));
  FreeGameData();
  Script_DeleteTable();
  GameHeader_Reset();
}

// One load: the copy, the pre-pass, the walk; their CPU nanoseconds in times[0..2]. False (with
// the loader's error) when a step fails.
bool LoadOnce(double times[3]) {
  bool ok = true;
  times[0] = CpuNs([&] { ok = RunnerLoadGame(); });
  if (!ok) return false;
  times[1] = CpuNs([&] { ok = GetHeaderInformation(LoadGame_Data(), LoadGame_DataSize()); });
  if (!ok) return false;
  times[2] = CpuNs([&] { ok = LoadGameChunks(LoadGame_Data(), LoadGame_DataSize()); });
  return ok;
}

// The child's work: `iterations` loads and floors; writes one line per iteration
// "copy prepass walk floor" (ns) to fd, or "error <text>".
void LoadInChild(int iterations, int fd) {
  static SilentConsole s_silent;
  g_RunnerLog = &s_silent;
  CompiledGameLink link{};
  CompiledGame_FillLink(&link);
  const std::vector<PageImage> pages = PageImages(link.gameData, static_cast<uint32_t>(link.gameDataSize));
  LoadGameRunOptions options;
  options.headless = true;
  options.fillLink = CompiledGame_FillLink;  // the built-ins are registered already
  LoadGame_SetRunOptions(options);
  FreeLoad();
  std::string out;
  for (int i = 0; i <= iterations; ++i) {  // the first round warms up and is not reported
    double times[3] = {0, 0, 0};
    if (!LoadOnce(times)) {
      out = std::string("error ") + LoadGame_LastError() + "\n";
      break;
    }
    const double floor = CpuNs([&] { DecodePages(pages); });
    if (pages.empty() || !DecodePages(pages)) {
      out = "error the linked data has no PNG pages\n";
      break;
    }
    FreeLoad();
    char line[160];
    std::snprintf(line, sizeof line, "%.0f %.0f %.0f %.0f %zu\n", times[0], times[1], times[2], floor, pages.size());
    if (i > 0) out += line;
  }
  for (size_t at = 0; at < out.size();) {
    const ssize_t n = write(fd, out.data() + at, out.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

void BM_LoadLinkedGameAgainstPngDecode(benchmark::State& state) {
  constexpr int kLoads = 10;
  // A GL context does not carry over into a forked child.
  const char* const gpu = std::getenv("QUORVEL_GPU");
  if (gpu && !std::strcmp(gpu, "gl")) {
    state.SkipWithError("the load is measured on the null device (run without --gl)");
    for (auto _ : state) {
    }
    return;
  }
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    gamebench::Fail(state, "no pipe");
    return;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    LoadInChild(kLoads, pipeEnds[1]);
    std::_Exit(0);
  }
  close(pipeEnds[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (text.rfind("error ", 0) == 0 || text.empty()) {
    const std::string why = text.empty() ? "the loading child ended without a report" : text.substr(6);
    gamebench::Fail(state, why);
    for (auto _ : state) {
    }
    return;
  }
  std::vector<double> copy, prepass, walk, floor, load, ratio, copyShare;
  size_t pageCount = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    double c = 0, p = 0, w = 0, f = 0;
    if (std::sscanf(text.c_str() + at, "%lf %lf %lf %lf %zu", &c, &p, &w, &f, &pageCount) == 5) {
      copy.push_back(c);
      prepass.push_back(p);
      walk.push_back(w);
      floor.push_back(f);
      load.push_back(c + p + w);
      ratio.push_back((c + p + w) / f);
      copyShare.push_back(c / (c + p + w));
    }
    at = end == std::string::npos ? text.size() : end + 1;
  }
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(load[i++ % load.size()] * 1e-9);
  CompiledGameLink link{};
  CompiledGame_FillLink(&link);
  state.counters["data_MiB"] = link.gameDataSize / double(1 << 20);
  state.counters["pages"] = static_cast<double>(pageCount);
  ReportSpread(state, "load_ms", load, 1e-6);
  ReportSpread(state, "copy_ms", copy, 1e-6);
  ReportSpread(state, "prepass_ms", prepass, 1e-6);
  ReportSpread(state, "walk_ms", walk, 1e-6);
  ReportSpread(state, "libpng_ms", floor, 1e-6);
  ReportSpread(state, "ratio", ratio, 1.0);
  ReportSpread(state, "copy_share", copyShare, 1.0);
}
BENCHMARK(BM_LoadLinkedGameAgainstPngDecode)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
