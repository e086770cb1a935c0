/*
 * Packs, splits, mixes and converts colours between the script layout (red in the low byte) and
 * the vertex layout (blue in the low byte), and keeps the current draw colour and alpha. The
 * conversions are stateless; the RGB and HSV ones work in floats 0..1 and return to bytes through
 * one rounding helper. The draw state holds its alpha twice, as a byte of its own and as the top
 * byte of the vertex colour, so a setter that changes the alpha has to update both.
 */
#include "Files/Graphics/Colour.h"

#include <cmath>

#include "Files/Code/ScriptValue.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueAlphaByte = 255;

uint32_t g_drawColour = kOpaqueBlack;  // vertex colour with the draw alpha on top
uint32_t g_drawAlphaByte = kOpaqueAlphaByte;

uint32_t Red(uint32_t scriptColour) { return scriptColour & 0xFF; }
uint32_t Green(uint32_t scriptColour) { return (scriptColour >> 8) & 0xFF; }
uint32_t Blue(uint32_t scriptColour) { return (scriptColour >> 16) & 0xFF; }

// A byte of a float channel 0..1: trunc(channel * 255 + 0.5) limited to 0..255.
uint8_t ChannelByte(float channel) {
  const float scaled = channel * 255.0f + 0.5f;
  // Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
  if (!(scaled > 0.0f)) return 0;
  // Has to come before the cast, because converting a float beyond the range of uint8_t is
  // undefined.
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

// Round to nearest (ties to even, the processor's default) and keep the low 8 bits; a value out
// of the 32-bit range converts to the integer-indefinite value, whose low byte is 0.
uint32_t MixChannel(uint32_t c1, uint32_t c2, float amount) {
  const double a = amount;
  const double mixed = static_cast<double>(c1) * (1.0 - a) + static_cast<double>(c2) * a;
  // Halves go to the even neighbour: 0 and 5 mixed by 0.5 give 2.5, so 2. The mask wraps instead
  // of clamping: 0 and 200 with amount 2 give 400, kept as 144. It also stops a channel from
  // spilling into its neighbours when Colour_Merge shifts it.
  return static_cast<uint32_t>(Real_TruncateToInt32(std::nearbyint(mixed))) & 0xFF;
}

}  // namespace

uint32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue) {
  // Components wrap and are not clamped: 256 becomes 0 and -1 becomes 255.
  return (static_cast<uint32_t>(blue) & 0xFF) << 16 | (static_cast<uint32_t>(green) & 0xFF) << 8 |
         (static_cast<uint32_t>(red) & 0xFF);
}

int32_t Colour_AlphaToByte(float alpha) {
  if (alpha > 1.0f) return 255;
  if (!(alpha >= 0.0f)) return 0;
  // Truncation makes 0.5 (127.5) into 127, so GR_Draw_GetAlpha then returns about 0.498, not 0.5.
  return static_cast<int32_t>(alpha * 255.0f);
}

uint32_t Colour_ToVertex(uint32_t scriptColour, uint32_t alphaByte) {
  // Swaps red and blue: 0x0000FF with alpha byte 255 becomes 0xFFFF0000.
  return Red(scriptColour) << 16 | Green(scriptColour) << 8 | Blue(scriptColour) | (alphaByte << 24);
}

uint32_t Colour_WithAlpha(uint32_t vertexColour, uint32_t alphaByte) {
  return (vertexColour & 0xFFFFFF) | (alphaByte << 24);
}

uint32_t GR_ColourToARGB(uint32_t scriptColour, float alpha) {
  const float scaled = alpha * 255.0f;
  uint32_t alphaByte = 0;
  // NaN and negative values fail both tests and keep the alpha byte at 0.
  if (scaled >= 256.0f)
    alphaByte = 255;
  else if (scaled >= 0.0f)
    alphaByte = static_cast<uint32_t>(scaled) & 0xFF;  // 255.x truncates to 255
  return Colour_ToVertex(scriptColour, alphaByte);
}

uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount) {
  return MixChannel(Red(colour1), Red(colour2), amount) | MixChannel(Green(colour1), Green(colour2), amount) << 8 |
         MixChannel(Blue(colour1), Blue(colour2), amount) << 16;
}

uint32_t Colour_Lerp(uint32_t colour1, uint32_t colour2, float t) { return Colour_Merge(colour1, colour2, t); }

void RGBTriple_Set(RGBTriple& triple, int32_t red, int32_t green, int32_t blue) {
  triple.blue = static_cast<uint8_t>(blue);
  triple.green = static_cast<uint8_t>(green);
  triple.red = static_cast<uint8_t>(red);
}

void HSVTriple_Set(HSVTriple& triple, int32_t hue, int32_t saturation, int32_t value) {
  triple.hue = static_cast<uint8_t>(hue);
  triple.saturation = static_cast<uint8_t>(saturation);
  triple.value = static_cast<uint8_t>(value);
}

uint32_t RGBTriple_ToColour(const RGBTriple& triple) {
  return static_cast<uint32_t>(triple.blue) << 16 | static_cast<uint32_t>(triple.green) << 8 | triple.red;
}

HSVTriple Colour_RGBToHSV(const RGBTriple& rgb) {
  const float r = rgb.red / 255.0f;
  const float g = rgb.green / 255.0f;
  const float b = rgb.blue / 255.0f;
  const float v = std::fmax(r, std::fmax(g, b));
  const float m = std::fmin(r, std::fmin(g, b));
  float s = 0.0f;
  float h = 0.0f;
  // Black skips this, which avoids dividing by a zero v and leaves hue and saturation at 0. Greys
  // have d = 0, so s is 0 and the divisions by d below are skipped too.
  if (v != 0.0f) {
    const float d = v - m;
    s = d / v;
    if (s != 0.0f) {
      // Exact comparison works because v is a copy of one of the three channels.
      if (r == v)
        h = (g - b) * 60.0f / d;
      else if (g == v)
        h = (b - r) * 60.0f / d + 120.0f;
      else
        h = (r - g) * 60.0f / d + 240.0f;
      // Magenta (1, 0, 1) gives -60 in the red case and becomes 300, which is stored as 213.
      if (h < 0.0f) h += 360.0f;
    }
  }
  HSVTriple hsv;
  hsv.value = ChannelByte(v);
  hsv.saturation = ChannelByte(s);
  const float hueScaled = h * 255.0f / 360.0f + 0.5f;
  hsv.hue = hueScaled >= 255.0f ? 255 : static_cast<uint8_t>(hueScaled);
  return hsv;
}

RGBTriple Colour_HSVToRGB(const HSVTriple& hsv) {
  const float s = hsv.saturation / 255.0f;
  const float v = hsv.value / 255.0f;
  float r = v, g = v, b = v;
  if (s != 0.0f) {
    float h = hsv.hue * 360.0f / 255.0f;
    // Hue 255 is exactly 360 degrees. Without the wrap i would be 6 and the default case would
    // turn full red into magenta.
    if (h == 360.0f) h = 0.0f;
    h /= 60.0f;
    // i is the 60-degree sector and f the position inside it; p is the lowest channel, q falls and
    // t rises across the sector. Hue 85 is 120 degrees, so i = 2, f = 0 and full saturation gives
    // pure green.
    const int i = static_cast<int>(h);
    const float f = h - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    switch (i) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 1:
        r = q, g = v, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      case 4:
        r = t, g = p, b = v;
        break;
      default:
        r = v, g = p, b = q;
        break;
    }
  }
  RGBTriple rgb;
  rgb.red = ChannelByte(r);
  rgb.green = ChannelByte(g);
  rgb.blue = ChannelByte(b);
  return rgb;
}

HSVTriple Colour_ToHSV(uint32_t scriptColour) {
  RGBTriple rgb;
  RGBTriple_Set(rgb, static_cast<int32_t>(Red(scriptColour)), static_cast<int32_t>(Green(scriptColour)),
                static_cast<int32_t>(Blue(scriptColour)));
  return Colour_RGBToHSV(rgb);
}

uint32_t Colour_FromHSV(const HSVTriple& hsv) { return RGBTriple_ToColour(Colour_HSVToRGB(hsv)); }

void GR_Draw_SetColour(uint32_t scriptColour) { g_drawColour = Colour_ToVertex(scriptColour, g_drawAlphaByte); }

void GR_Draw_SetAlpha(float alpha) {
  // The byte is stored first because later GR_Draw_SetColour calls take their alpha from it.
  g_drawAlphaByte = static_cast<uint32_t>(Colour_AlphaToByte(alpha));
  g_drawColour = Colour_WithAlpha(g_drawColour, g_drawAlphaByte);
}

uint32_t GR_Draw_GetColour() {
  const uint32_t c = g_drawColour;
  // Alpha and green stay in place while red and blue trade bytes: 0x80FF0000 returns 0x800000FF.
  // Passing the result to GR_Draw_SetColour restores the colour but not the alpha, since the top
  // byte is ignored there.
  return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF);
}

float GR_Draw_GetAlpha() { return static_cast<float>(g_drawAlphaByte) / 255.0f; }

uint32_t GR_Draw_DeviceColour() { return g_drawColour; }
uint32_t GR_Draw_AlphaByte() { return g_drawAlphaByte; }

void GR_Draw_ResetColour() {
  g_drawColour = kOpaqueBlack;
  g_drawAlphaByte = kOpaqueAlphaByte;
}
