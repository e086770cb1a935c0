#pragma once
// The engine's two colour encodings, the current draw colour and alpha that immediate drawing
// takes its colour from, and the conversions between them (packing, alpha merging, mixing, RGB
// to HSV and back). Pure computation: nothing here touches the device. Main thread only (the
// draw state is a module global).
//
// Script colour: 0x00BBGGRR (red in the low byte), held by scripts in a real; only its low 24
// bits count unless said otherwise. Vertex colour: 0xAARRGGBB, the device's format, carried by
// every vertex of the batch.
#include <cstdint>

// Three bytes in memory order blue, green, red.
struct RGBTriple {
  uint8_t blue, green, red;
};
// Three bytes hue, saturation, value, each 0..255; hue 255 stands for 360 degrees.
struct HSVTriple {
  uint8_t hue, saturation, value;
};

// (blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF).
uint32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue);
// Alpha 0..1 to a byte: above 1 gives 255, below 0 gives 0, else trunc(alpha * 255). NaN gives 0.
int32_t Colour_AlphaToByte(float alpha);
// Script colour (low 24 bits) and alpha byte to a vertex colour.
uint32_t Colour_ToVertex(uint32_t scriptColour, uint32_t alphaByte);
// The vertex colour with its alpha byte replaced.
uint32_t Colour_WithAlpha(uint32_t vertexColour, uint32_t alphaByte);
// Script colour and alpha 0..1 to a vertex colour; the alpha byte trunc(alpha * 255) is limited
// to 0..255.
uint32_t GR_ColourToARGB(uint32_t scriptColour, float alpha);
// Per channel round-to-nearest-even of c1 * (1 - amount) + c2 * amount in double precision, low
// 8 bits kept; an amount outside 0..1 is used as given. The top byte of the result is 0.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount);
// The same mix (the health bar's colour ramp).
uint32_t Colour_Lerp(uint32_t colour1, uint32_t colour2, float t);

void RGBTriple_Set(RGBTriple& triple, int32_t red, int32_t green, int32_t blue);
void HSVTriple_Set(HSVTriple& triple, int32_t hue, int32_t saturation, int32_t value);
uint32_t RGBTriple_ToColour(const RGBTriple& triple);
HSVTriple Colour_RGBToHSV(const RGBTriple& rgb);
RGBTriple Colour_HSVToRGB(const HSVTriple& hsv);
HSVTriple Colour_ToHSV(uint32_t scriptColour);
uint32_t Colour_FromHSV(const HSVTriple& hsv);

// The draw state. Starts as opaque black (vertex colour 0xFF000000, alpha byte 255); it lives
// for the whole run and only GR_Draw_ResetColour puts it back.
// Keeps the alpha: draw colour := colour's RGB as a vertex colour with the draw alpha byte.
void GR_Draw_SetColour(uint32_t scriptColour);
// Keeps the colour: alpha clamped to 0..1, byte := trunc(alpha * 255).
void GR_Draw_SetAlpha(float alpha);
// 0xAABBGGRR: the draw colour with red and blue swapped back, alpha byte on top.
uint32_t GR_Draw_GetColour();
// Alpha byte / 255.
float GR_Draw_GetAlpha();
// The draw colour as a vertex colour (what the shapes put into their vertices).
uint32_t GR_Draw_DeviceColour();
uint32_t GR_Draw_AlphaByte();
// Back to opaque black (the text state's reset at game end and shutdown).
void GR_Draw_ResetColour();
