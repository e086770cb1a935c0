// Draws the shapes scene (a clear, a filled rectangle, a rectangle outline and a filled circle)
// through the engine in a real window, shows it, checks every pixel against what the shapes must
// light, and saves the picture as a PNG, enlarged 8 times so a person can see each pixel:
//
//   xvfb-run -s "-screen 0 640x480x24" build/release/shapes_screenshot shapes.png
//
// Exit status 0 when the pixels match, 1 when they do not, 2 when no window or device could be
// made or the file could not be written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/PngFile.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"
#include "host/window/Window.h"
#include "tools/RunSupport/ShapesScene.h"

namespace {

constexpr int kEnlarge = 8;

// Writes 0xAARRGGBB pixels as an 8-bit RGBA PNG, each pixel a kEnlarge x kEnlarge block; the
// file appears only when complete.
bool WritePng(const char* path, const std::vector<uint32_t>& pixels, int width, int height) {
  const int wide = width * kEnlarge;
  const int high = height * kEnlarge;
  std::vector<uint8_t> rgba(static_cast<size_t>(wide) * high * 4);
  for (int y = 0; y < high; ++y) {
    for (int x = 0; x < wide; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y / kEnlarge) * width + x / kEnlarge];
      uint8_t* const out = &rgba[(static_cast<size_t>(y) * wide + x) * 4];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
      out[3] = static_cast<uint8_t>(p >> 24);
    }
  }
  return PngFile_Write(path, rgba.data(), wide, high);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "shapes.png";
  MainWindowSettings settings;
  settings.caption = "Shapes";
  MainWindow_Create(kShapesSceneWidth, kShapesSceneHeight, settings);
  if (!MainWindow_Exists()) {
    std::fprintf(stderr, "SHAPES: no window could be made (is an X server running?)\n");
    return 2;
  }
  if (!GR_D3D_Init(nullptr, kShapesSceneWidth, kShapesSceneHeight, 0) || !GR_D3D_Device()) {
    std::fprintf(stderr, "SHAPES: no graphics device could be made\n");
    return 2;
  }
  IDevice* device = GR_D3D_Device();
  std::printf("SHAPES: drawing on the [%s] device\n", device->BackendName());

  Start_Frame();
  ShapesScene_Draw();
  GraphicsFlush();
  std::vector<uint32_t> pixels(static_cast<size_t>(kShapesSceneWidth) * kShapesSceneHeight, 0);
  const DeviceResult read = device->ReadPixels(device->GetBackBuffer(),
                                               DeviceRect{0, 0, kShapesSceneWidth, kShapesSceneHeight}, pixels.data());
  End_Frame(true);  // shows the window with the frame

  int ambiguous = 0;
  const std::vector<uint32_t> expected = ShapesScene_Expected(&ambiguous);
  int wrong = 0;
  for (size_t i = 0; i < pixels.size(); ++i) wrong += pixels[i] != expected[i];
  for (int y = 0; y < kShapesSceneHeight; ++y) {
    for (int x = 0; x < kShapesSceneWidth; ++x)
      std::putchar(ShapesScene_PixelLetter(pixels[y * kShapesSceneWidth + x]));
    std::putchar('\n');
  }
  const bool written = DeviceSucceeded(read) && WritePng(path, pixels, kShapesSceneWidth, kShapesSceneHeight);
  std::printf("SHAPES: [%s] %s; %d of %d pixels differ from the expected picture\n", path,
              written ? "written" : "NOT written", wrong, static_cast<int>(pixels.size()));
  GR_D3D_Shutdown();
  MainWindow_Destroy();
  HostWindow_Stop();
  if (!written) return 2;
  return wrong == 0 && ambiguous == 0 ? 0 : 1;
}
