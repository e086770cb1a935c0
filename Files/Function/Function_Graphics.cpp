// The graphics library's registrar: display and window, screen capture, draw colour, blending and
// shapes, textures, text, sprite and background drawing, the corner-id switch, tiles, surfaces,
// skeletons and the vector-sprite switches, in that fixed order. The display and window, colour,
// blending and shape, primitive, texture, surface, sprite and background drawing, text, corner-id,
// tile and vector-sprite built-ins are built; the skeleton rows answer as with no skeleton.
#include "Files/Function/Function_Registrars.h"

#include "Files/Code/FunctionPadding.h"
#include "Files/Function/Function_Graphics_Colour.h"
#include "Files/Function/Function_Graphics_Draw.h"
#include "Files/Function/Function_Graphics_Shapes.h"
#include "Files/Function/Function_Graphics_Skeleton.h"
#include "Files/Function/Function_Graphics_Surface.h"
#include "Files/Function/Function_Graphics_Text.h"
#include "Files/Function/Function_Graphics_Tile.h"
#include "Files/Function/Function_Graphics_Window.h"
#include "Files/Function/Function_Rows.h"

namespace {

// Lists the graphics built-ins as constant tables of script name, body and argument count, which
// InitGraphicFunctions at the end appends one after another. An index is a position, so the row
// order within a table and the order of the calls both matter. Bodies that take arguments go
// through Function_Padded with the count repeated in the row, and the two numbers must agree. In
// this first table several window setters share F_WindowNoEffect and four getters share
// F_WindowAnswerZero; these rows still hold their places, and each wrapper carries its own count,
// such as 3 for window_view_mouse_set.
constexpr BuiltinRow kDisplayRows[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_set_size", Function_Padded<F_DisplaySetSize, 2>, 2},
    {"display_set_colordepth", Function_Padded<F_DisplaySetColourDepth, 1>, 1},
    {"display_set_frequency", Function_Padded<F_DisplaySetFrequency, 1>, 1},
    {"display_set_all", Function_Padded<F_DisplaySetAll, 4>, 4},
    {"display_test_all", Function_Padded<F_DisplayTestAll, 4>, 4},
    {"display_reset", Function_Padded<F_DisplayReset, 2>, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", Function_Padded<F_DisplayMouseSet, 2>, 2},
    {"display_get_windows_vertex_buffer_method", F_DisplayGetVertexBufferMethod, 0},
    {"display_set_windows_vertex_buffer_method", Function_Padded<F_DisplaySetVertexBufferMethod, 1>, 1},
    {"display_get_windows_alternate_sync", F_DisplayGetAlternateSync, 0},
    {"display_set_windows_alternate_sync", Function_Padded<F_DisplaySetAlternateSync, 1>, 1},
    {"display_set_ui_visibility", Function_Padded<F_DisplaySetUiVisibility, 1>, 1},
    {"draw_enable_drawevent", Function_Padded<F_DrawEnableDrawEvent, 1>, 1},
    {"window_set_visible", Function_Padded<F_WindowNoEffect, 1>, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", Function_Padded<F_WindowSetFullscreen, 1>, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showborder", Function_Padded<F_WindowNoEffect, 1>, 1},
    {"window_set_showicons", Function_Padded<F_WindowNoEffect, 1>, 1},
    {"window_set_stayontop", Function_Padded<F_WindowNoEffect, 1>, 1},
    {"window_set_sizeable", Function_Padded<F_WindowNoEffect, 1>, 1},
    {"window_get_showborder", F_WindowAnswerZero, 0},
    {"window_get_showicons", F_WindowAnswerZero, 0},
    {"window_get_stayontop", F_WindowAnswerZero, 0},
    {"window_get_sizeable", F_WindowAnswerZero, 0},
    {"window_set_caption", Function_Padded<F_WindowSetCaption, 1>, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_min_width", Function_Padded<F_WindowSetMinWidth, 1>, 1},
    {"window_set_max_width", Function_Padded<F_WindowSetMaxWidth, 1>, 1},
    {"window_set_min_height", Function_Padded<F_WindowSetMinHeight, 1>, 1},
    {"window_set_max_height", Function_Padded<F_WindowSetMaxHeight, 1>, 1},
    {"window_set_cursor", Function_Padded<F_WindowSetCursor, 1>, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", Function_Padded<F_WindowSetColour, 1>, 1},
    {"window_set_colour", Function_Padded<F_WindowSetColour, 1>, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_set_position", Function_Padded<F_WindowSetPosition, 2>, 2},
    {"window_set_size", Function_Padded<F_WindowSetSize, 2>, 2},
    {"window_set_rectangle", Function_Padded<F_WindowSetRectangle, 4>, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_WindowNoEffect, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", Function_Padded<F_WindowGetVisibleRects, 4>, 4},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", Function_Padded<F_WindowMouseSet, 2>, 2},
    {"window_view_mouse_get_x", Function_Padded<F_WindowViewMouseGetX, 1>, 1},
    {"window_view_mouse_get_y", Function_Padded<F_WindowViewMouseGetY, 1>, 1},
    {"window_view_mouse_set", Function_Padded<F_WindowNoEffect, 3>, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", Function_Padded<F_WindowNoEffect, 2>, 2},
};

// These four rows sit between the window rows and the colour built-ins, which come from a
// registrar of their own. The whole-screen and part saves differ by four arguments, 1 against 5,
// for the region. The two pixel readers take the same two coordinates, so the argument count
// cannot reveal a swap of their bodies.
constexpr BuiltinRow kCaptureRows[] = {
    {"screen_save", Function_Padded<F_ScreenSave, 1>, 1},
    {"screen_save_part", Function_Padded<F_ScreenSavePart, 5>, 5},
    {"draw_getpixel", Function_Padded<F_DrawGetPixel, 2>, 2},
    {"draw_getpixel_ext", Function_Padded<F_DrawGetPixelExt, 2>, 2},
};

// The coloured forms add their colours to the plain form's arguments: draw_rectangle has 5 and its
// coloured form 5 + 4 = 9, draw_triangle 7 and 7 + 3 = 10, draw_line 4 and 4 + 2 = 6. Equal counts
// do not mean equal meaning: draw_roundrect_ext and draw_roundrect_color both take 7, the first
// adding two radii and the second two colours, so a mixed-up body would still match its count.
// Where a name exists in both spellings, the two rows sit side by side and name the same body.
// Rows without arguments are wrapped with 0 here, while the window table enters such bodies bare.
constexpr BuiltinRow kDrawingRows[] = {
    {"draw_set_blend_mode", Function_Padded<F_DrawSetBlendMode, 1>, 1},
    {"draw_set_blend_mode_ext", Function_Padded<F_DrawSetBlendModeExt, 2>, 2},
    {"draw_set_color_write_enable", Function_Padded<F_DrawSetColourWriteEnable, 4>, 4},
    {"draw_set_colour_write_enable", Function_Padded<F_DrawSetColourWriteEnable, 4>, 4},
    {"draw_set_alpha_test", Function_Padded<F_DrawSetAlphaTest, 1>, 1},
    {"draw_get_alpha_test", Function_Padded<F_DrawGetAlphaTest, 0>, 0},
    {"draw_set_alpha_test_ref_value", Function_Padded<F_DrawSetAlphaTestRefValue, 1>, 1},
    {"draw_get_alpha_test_ref_value", Function_Padded<F_DrawGetAlphaTestRefValue, 0>, 0},
    {"draw_clear", Function_Padded<F_DrawClear, 1>, 1},
    {"draw_clear_alpha", Function_Padded<F_DrawClearAlpha, 2>, 2},
    {"draw_point", Function_Padded<F_DrawPoint, 2>, 2},
    {"draw_point_color", Function_Padded<F_DrawPointColour, 3>, 3},
    {"draw_point_colour", Function_Padded<F_DrawPointColour, 3>, 3},
    {"draw_line", Function_Padded<F_DrawLine, 4>, 4},
    {"draw_line_width", Function_Padded<F_DrawLineWidth, 5>, 5},
    {"draw_line_color", Function_Padded<F_DrawLineColour, 6>, 6},
    {"draw_line_colour", Function_Padded<F_DrawLineColour, 6>, 6},
    {"draw_line_width_color", Function_Padded<F_DrawLineWidthColour, 7>, 7},
    {"draw_line_width_colour", Function_Padded<F_DrawLineWidthColour, 7>, 7},
    {"draw_rectangle", Function_Padded<F_DrawRectangle, 5>, 5},
    {"draw_rectangle_color", Function_Padded<F_DrawRectangleColour, 9>, 9},
    {"draw_rectangle_colour", Function_Padded<F_DrawRectangleColour, 9>, 9},
    {"draw_roundrect", Function_Padded<F_DrawRoundRect, 5>, 5},
    {"draw_roundrect_ext", Function_Padded<F_DrawRoundRectExt, 7>, 7},
    {"draw_roundrect_color", Function_Padded<F_DrawRoundRectColour, 7>, 7},
    {"draw_roundrect_colour", Function_Padded<F_DrawRoundRectColour, 7>, 7},
    {"draw_roundrect_color_ext", Function_Padded<F_DrawRoundRectColourExt, 9>, 9},
    {"draw_roundrect_colour_ext", Function_Padded<F_DrawRoundRectColourExt, 9>, 9},
    {"draw_triangle", Function_Padded<F_DrawTriangle, 7>, 7},
    {"draw_triangle_color", Function_Padded<F_DrawTriangleColour, 10>, 10},
    {"draw_triangle_colour", Function_Padded<F_DrawTriangleColour, 10>, 10},
    {"draw_circle", Function_Padded<F_DrawCircle, 4>, 4},
    {"draw_circle_color", Function_Padded<F_DrawCircleColour, 6>, 6},
    {"draw_circle_colour", Function_Padded<F_DrawCircleColour, 6>, 6},
    {"draw_ellipse", Function_Padded<F_DrawEllipse, 5>, 5},
    {"draw_ellipse_color", Function_Padded<F_DrawEllipseColour, 7>, 7},
    {"draw_ellipse_colour", Function_Padded<F_DrawEllipseColour, 7>, 7},
    {"draw_arrow", Function_Padded<F_DrawArrow, 5>, 5},
    {"draw_button", Function_Padded<F_DrawButton, 5>, 5},
    {"draw_healthbar", Function_Padded<F_DrawHealthbar, 11>, 11},
    {"draw_path", Function_Padded<F_DrawPath, 4>, 4},
    {"draw_set_circle_precision", Function_Padded<F_DrawSetCirclePrecision, 1>, 1},
    {"draw_primitive_begin", Function_Padded<F_DrawPrimitiveBegin, 1>, 1},
    {"draw_primitive_begin_texture", Function_Padded<F_DrawPrimitiveBeginTexture, 2>, 2},
    {"draw_primitive_end", Function_Padded<F_DrawPrimitiveEnd, 0>, 0},
    {"draw_vertex", Function_Padded<F_DrawVertex, 2>, 2},
    {"draw_vertex_color", Function_Padded<F_DrawVertexColour, 4>, 4},
    {"draw_vertex_colour", Function_Padded<F_DrawVertexColour, 4>, 4},
    {"draw_vertex_texture", Function_Padded<F_DrawVertexTexture, 4>, 4},
    {"draw_vertex_texture_color", Function_Padded<F_DrawVertexTextureColour, 6>, 6},
    {"draw_vertex_texture_colour", Function_Padded<F_DrawVertexTextureColour, 6>, 6},
};

// The sprite lookups take two arguments where the background and font ones take one, because a
// sprite also needs the number of its image. The two _ext setters likewise take one argument more
// than their plain forms, the sampler the setting applies to, so each pair needs two separate
// bodies. The global forms and the _ext forms are therefore not interchangeable in a row, even
// though the names differ so little.
constexpr BuiltinRow kTextureRows[] = {
    {"sprite_get_texture", Function_Padded<F_SpriteGetTexture, 2>, 2},
    {"background_get_texture", Function_Padded<F_BackgroundGetTexture, 1>, 1},
    {"font_get_texture", Function_Padded<F_FontGetTexture, 1>, 1},
    {"sprite_get_uvs", Function_Padded<F_SpriteGetUVs, 2>, 2},
    {"background_get_uvs", Function_Padded<F_BackgroundGetUVs, 1>, 1},
    {"font_get_uvs", Function_Padded<F_FontGetUVs, 1>, 1},
    {"texture_get_uvs", Function_Padded<F_TextureGetUVs, 1>, 1},
    {"texture_exists", Function_Padded<F_TextureExists, 1>, 1},
    {"texture_get_width", Function_Padded<F_TextureGetWidth, 1>, 1},
    {"texture_get_height", Function_Padded<F_TextureGetHeight, 1>, 1},
    {"texture_preload", Function_Padded<F_TexturePreload, 1>, 1},
    {"texture_set_priority", Function_Padded<F_TextureSetPriority, 2>, 2},
    {"texture_set_interpolation", Function_Padded<F_TextureSetInterpolation, 1>, 1},
    {"texture_set_interpolation_ext", Function_Padded<F_TextureSetInterpolationExt, 2>, 2},
    {"texture_set_repeat", Function_Padded<F_TextureSetRepeat, 1>, 1},
    {"texture_set_repeat_ext", Function_Padded<F_TextureSetRepeatExt, 2>, 2},
    {"texture_set_blending", Function_Padded<F_TextureSetBlending, 1>, 1},
    {"texture_global_scale", Function_Padded<F_TextureGlobalScale, 1>, 1},
};

// The counts add up from the parts of the name: draw_text has 3, ext adds 2 for line separation
// and width, transformed adds 3 for two scales and an angle, and colour adds 5 for four corner
// colours and an alpha. So draw_text_ext_transformed_colour takes 3 + 2 + 3 + 5 = 13, which is a
// quick check for a changed row. draw_text_ext_transformed and draw_text_colour both come to 8
// with different meanings. In this table the colour spelling comes before color, the reverse of
// the shape table; tidying that would exchange the indices of the two names.
constexpr BuiltinRow kTextRows[] = {
    {"draw_set_font", Function_Padded<F_DrawSetFont, 1>, 1},
    {"draw_set_halign", Function_Padded<F_DrawSetHAlign, 1>, 1},
    {"draw_set_valign", Function_Padded<F_DrawSetVAlign, 1>, 1},
    {"string_width", Function_Padded<F_StringWidth, 1>, 1},
    {"string_height", Function_Padded<F_StringHeight, 1>, 1},
    {"string_width_ext", Function_Padded<F_StringWidthExt, 3>, 3},
    {"string_height_ext", Function_Padded<F_StringHeightExt, 3>, 3},
    {"draw_text", Function_Padded<F_DrawText, 3>, 3},
    {"draw_text_ext", Function_Padded<F_DrawTextExt, 5>, 5},
    {"draw_text_transformed", Function_Padded<F_DrawTextTransformed, 6>, 6},
    {"draw_text_ext_transformed", Function_Padded<F_DrawTextExtTransformed, 8>, 8},
    {"draw_text_colour", Function_Padded<F_DrawTextColour, 8>, 8},
    {"draw_text_color", Function_Padded<F_DrawTextColour, 8>, 8},
    {"draw_text_transformed_colour", Function_Padded<F_DrawTextTransformedColour, 11>, 11},
    {"draw_text_transformed_color", Function_Padded<F_DrawTextTransformedColour, 11>, 11},
    {"draw_text_ext_colour", Function_Padded<F_DrawTextExtColour, 10>, 10},
    {"draw_text_ext_color", Function_Padded<F_DrawTextExtColour, 10>, 10},
    {"draw_text_ext_transformed_colour", Function_Padded<F_DrawTextExtTransformedColour, 13>, 13},
    {"draw_text_ext_transformed_color", Function_Padded<F_DrawTextExtTransformedColour, 13>, 13},
};

// Each background row takes one argument fewer than the sprite row of the same form, since a
// background has no image number: draw_sprite_part_ext has 12 and draw_background_part_ext 11.
// draw_sprite_pos and draw_self have no background partner. draw_sprite_ext is the one row in
// these tables with a fourth field, DrawSpriteExtReals, given beside the ordinary body. A change
// to what that built-in draws has to be considered for both entries, or the two could come to
// disagree.
constexpr BuiltinRow kSpriteRows[] = {
    {"draw_sprite", Function_Padded<F_DrawSprite, 4>, 4},
    {"draw_sprite_ext", Function_Padded<F_DrawSpriteExt, 9>, 9, DrawSpriteExtReals},
    {"draw_sprite_stretched", Function_Padded<F_DrawSpriteStretched, 6>, 6},
    {"draw_sprite_stretched_ext", Function_Padded<F_DrawSpriteStretchedExt, 8>, 8},
    {"draw_sprite_part", Function_Padded<F_DrawSpritePart, 8>, 8},
    {"draw_sprite_part_ext", Function_Padded<F_DrawSpritePartExt, 12>, 12},
    {"draw_sprite_general", Function_Padded<F_DrawSpriteGeneral, 16>, 16},
    {"draw_sprite_tiled", Function_Padded<F_DrawSpriteTiled, 4>, 4},
    {"draw_sprite_tiled_ext", Function_Padded<F_DrawSpriteTiledExt, 8>, 8},
    {"draw_sprite_pos", Function_Padded<F_DrawSpritePos, 11>, 11},
    {"draw_self", Function_Padded<F_DrawSelf, 0>, 0},
    {"draw_background", Function_Padded<F_DrawBackground, 3>, 3},
    {"draw_background_ext", Function_Padded<F_DrawBackgroundExt, 8>, 8},
    {"draw_background_stretched", Function_Padded<F_DrawBackgroundStretched, 5>, 5},
    {"draw_background_stretched_ext", Function_Padded<F_DrawBackgroundStretchedExt, 7>, 7},
    {"draw_background_part", Function_Padded<F_DrawBackgroundPart, 7>, 7},
    {"draw_background_part_ext", Function_Padded<F_DrawBackgroundPartExt, 11>, 11},
    {"draw_background_general", Function_Padded<F_DrawBackgroundGeneral, 15>, 15},
    {"draw_background_tiled", Function_Padded<F_DrawBackgroundTiled, 3>, 3},
    {"draw_background_tiled_ext", Function_Padded<F_DrawBackgroundTiledExt, 7>, 7},
};

// A table of one row, kept apart because its place is between the background drawing and the
// tiles. It could be joined to either neighbour without moving an index, provided it stayed last
// in the sprite table or first in the tile table.
constexpr BuiltinRow kShaderSwitchRows[] = {
    {"shader_enable_corner_id", Function_Padded<F_ShaderEnableCornerId, 1>, 1},
};

// The single-tile getters take just the tile, while the setters take the tile and the new values,
// so tile_set_visible has 2 and tile_set_position 3. Left, top, width and height can be read one
// by one but are set together by tile_set_region, which makes 1 + 4 = 5. tile_get_count and
// tile_get_id work as a pair for walking the tiles by number, and tile_get_ids takes no argument.
// The tile_layer rows name a depth rather than a tile as their first argument, so they act on
// whatever tiles lie at that depth.
constexpr BuiltinRow kTileRows[] = {
    {"tile_add", Function_Padded<F_TileAdd, 8>, 8},
    {"tile_delete", Function_Padded<F_TileDelete, 1>, 1},
    {"tile_exists", Function_Padded<F_TileExists, 1>, 1},
    {"tile_get_x", Function_Padded<F_TileGetX, 1>, 1},
    {"tile_get_y", Function_Padded<F_TileGetY, 1>, 1},
    {"tile_get_left", Function_Padded<F_TileGetLeft, 1>, 1},
    {"tile_get_top", Function_Padded<F_TileGetTop, 1>, 1},
    {"tile_get_width", Function_Padded<F_TileGetWidth, 1>, 1},
    {"tile_get_height", Function_Padded<F_TileGetHeight, 1>, 1},
    {"tile_get_depth", Function_Padded<F_TileGetDepth, 1>, 1},
    {"tile_get_visible", Function_Padded<F_TileGetVisible, 1>, 1},
    {"tile_get_xscale", Function_Padded<F_TileGetXScale, 1>, 1},
    {"tile_get_yscale", Function_Padded<F_TileGetYScale, 1>, 1},
    {"tile_get_blend", Function_Padded<F_TileGetBlend, 1>, 1},
    {"tile_get_alpha", Function_Padded<F_TileGetAlpha, 1>, 1},
    {"tile_get_background", Function_Padded<F_TileGetBackground, 1>, 1},
    {"tile_set_position", Function_Padded<F_TileSetPosition, 3>, 3},
    {"tile_set_visible", Function_Padded<F_TileSetVisible, 2>, 2},
    {"tile_set_background", Function_Padded<F_TileSetBackground, 2>, 2},
    {"tile_set_region", Function_Padded<F_TileSetRegion, 5>, 5},
    {"tile_set_depth", Function_Padded<F_TileSetDepth, 2>, 2},
    {"tile_set_scale", Function_Padded<F_TileSetScale, 3>, 3},
    {"tile_set_blend", Function_Padded<F_TileSetBlend, 2>, 2},
    {"tile_set_alpha", Function_Padded<F_TileSetAlpha, 2>, 2},
    {"tile_get_count", Function_Padded<F_TileGetCount, 0>, 0},
    {"tile_get_id", Function_Padded<F_TileGetId, 1>, 1},
    {"tile_get_ids", Function_Padded<F_TileGetIds, 0>, 0},
    {"tile_get_ids_at_depth", Function_Padded<F_TileGetIdsAtDepth, 1>, 1},
    {"tile_layer_hide", Function_Padded<F_TileLayerHide, 1>, 1},
    {"tile_layer_show", Function_Padded<F_TileLayerShow, 1>, 1},
    {"tile_layer_delete", Function_Padded<F_TileLayerDelete, 1>, 1},
    {"tile_layer_shift", Function_Padded<F_TileLayerShift, 3>, 3},
    {"tile_layer_delete_at", Function_Padded<F_TileLayerDeleteAt, 3>, 3},
    {"tile_layer_find", Function_Padded<F_TileLayerFind, 3>, 3},
    {"tile_layer_depth", Function_Padded<F_TileLayerDepth, 2>, 2},
};

// The nine drawing rows have the same counts as the background forms, from 3 for draw_surface to
// 15 for draw_surface_general, with a surface id in place of the background. The part forms add a
// region of four numbers to their plain form: surface_save goes from 2 to 6 and surface_copy from
// 4 to 8. surface_getpixel takes 3 against the 2 of draw_getpixel, because it must also name the
// surface. Setting a target and resetting it are separate built-ins, and the reset takes no
// argument, so a script cannot say there which target it means to leave.
constexpr BuiltinRow kSurfaceRows[] = {
    {"surface_create", Function_Padded<F_SurfaceCreate, 2>, 2},
    {"surface_create_ext", Function_Padded<F_SurfaceCreateExt, 3>, 3},
    {"surface_create_special", Function_Padded<F_SurfaceCreateSpecial, 3>, 3},
    {"surface_resize", Function_Padded<F_SurfaceResize, 3>, 3},
    {"surface_free", Function_Padded<F_SurfaceFree, 1>, 1},
    {"surface_exists", Function_Padded<F_SurfaceExists, 1>, 1},
    {"surface_get_width", Function_Padded<F_SurfaceGetWidth, 1>, 1},
    {"surface_get_height", Function_Padded<F_SurfaceGetHeight, 1>, 1},
    {"surface_get_texture", Function_Padded<F_SurfaceGetTexture, 1>, 1},
    {"surface_set_target", Function_Padded<F_SurfaceSetTarget, 1>, 1},
    {"surface_set_target_ext", Function_Padded<F_SurfaceSetTargetExt, 2>, 2},
    {"surface_reset_target", Function_Padded<F_SurfaceResetTarget, 0>, 0},
    {"draw_surface", Function_Padded<F_DrawSurface, 3>, 3},
    {"draw_surface_ext", Function_Padded<F_DrawSurfaceExt, 8>, 8},
    {"draw_surface_stretched", Function_Padded<F_DrawSurfaceStretched, 5>, 5},
    {"draw_surface_stretched_ext", Function_Padded<F_DrawSurfaceStretchedExt, 7>, 7},
    {"draw_surface_part", Function_Padded<F_DrawSurfacePart, 7>, 7},
    {"draw_surface_part_ext", Function_Padded<F_DrawSurfacePartExt, 11>, 11},
    {"draw_surface_general", Function_Padded<F_DrawSurfaceGeneral, 15>, 15},
    {"draw_surface_tiled", Function_Padded<F_DrawSurfaceTiled, 3>, 3},
    {"draw_surface_tiled_ext", Function_Padded<F_DrawSurfaceTiledExt, 7>, 7},
    {"surface_save", Function_Padded<F_SurfaceSave, 2>, 2},
    {"surface_save_part", Function_Padded<F_SurfaceSavePart, 6>, 6},
    {"surface_getpixel", Function_Padded<F_SurfaceGetPixel, 3>, 3},
    {"surface_getpixel_ext", Function_Padded<F_SurfaceGetPixelExt, 3>, 3},
    {"surface_copy", Function_Padded<F_SurfaceCopy, 4>, 4},
    {"surface_copy_part", Function_Padded<F_SurfaceCopyPart, 8>, 8},
};

// These 23 rows keep their names callable and hold their places although no skeleton stands behind
// them; taking them out would move the three vector-sprite rows down by 23.
// skeleton_animation_get_ext is entered without the wrapper even though it declares one argument,
// so its body receives the call directly and cannot count on anything the wrapper does.
// draw_skeleton and draw_skeleton_time both take 11 arguments, so their counts do not tell them
// apart.
constexpr BuiltinRow kSkeletonRows[] = {
    {"skeleton_animation_set", Function_Padded<F_SkeletonAnimationSet, 1>, 1},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGetExt, 1},
    {"skeleton_animation_get_duration", Function_Padded<F_SkeletonAnimationGetDuration, 1>, 1},
    {"skeleton_animation_clear", Function_Padded<F_SkeletonAnimationClear, 1>, 1},
    {"skeleton_animation_mix", Function_Padded<F_SkeletonAnimationMix, 3>, 3},
    {"skeleton_animation_set_ext", Function_Padded<F_SkeletonAnimationSetExt, 2>, 2},
    {"skeleton_attachment_set", Function_Padded<F_SkeletonAttachmentSet, 2>, 2},
    {"skeleton_attachment_get", Function_Padded<F_SkeletonAttachmentGet, 1>, 1},
    {"skeleton_attachment_create", Function_Padded<F_SkeletonAttachmentCreate, 8>, 8},
    {"skeleton_collision_draw_set", Function_Padded<F_SkeletonCollisionDrawSet, 1>, 1},
    {"skeleton_bone_data_get", Function_Padded<F_SkeletonBoneDataGet, 2>, 2},
    {"skeleton_bone_data_set", Function_Padded<F_SkeletonBoneDataSet, 2>, 2},
    {"skeleton_bone_state_get", Function_Padded<F_SkeletonBoneStateGet, 2>, 2},
    {"skeleton_bone_state_set", Function_Padded<F_SkeletonBoneStateSet, 2>, 2},
    {"skeleton_skin_set", Function_Padded<F_SkeletonSkinSet, 1>, 1},
    {"skeleton_skin_get", F_SkeletonSkinGet, 0},
    {"draw_skeleton", Function_Padded<F_DrawSkeleton, 11>, 11},
    {"draw_skeleton_time", Function_Padded<F_DrawSkeletonTime, 11>, 11},
    {"draw_skeleton_collision", Function_Padded<F_DrawSkeletonCollision, 9>, 9},
    {"skeleton_animation_list", Function_Padded<F_SkeletonAnimationList, 2>, 2},
    {"skeleton_skin_list", Function_Padded<F_SkeletonSkinList, 2>, 2},
    {"skeleton_slot_data", Function_Padded<F_SkeletonSlotData, 2>, 2},
};

// The last rows of the graphics area. A built-in appended here leaves the indices of the other
// graphics rows alone, but still shifts those of any area registered afterwards.
constexpr BuiltinRow kVectorSpriteRows[] = {
    {"draw_enable_swf_aa", Function_Padded<F_DrawEnableSwfAa, 1>, 1},
    {"draw_set_swf_aa_level", Function_Padded<F_DrawSetSwfAaLevel, 1>, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAaLevel, 0},
};

}  // namespace

// Appends the tables in index order. The position of a built-in follows from these calls and not
// from where its table is declared above, so exchanging two lines renumbers the rows of both
// tables and of anything between them. For example, moving the 4 capture rows ahead of the display
// rows would raise each display index by 4. The tables are constants with static storage, so their
// names and body pointers stay valid after this returns.
void InitGraphicFunctions() {
  Function_AddRows(kDisplayRows);
  Function_AddRows(kCaptureRows);
  // The draw-colour built-ins are added by their own registrar, not from a table here. The call
  // has to stay between the capture and shape rows, and a change in the number of rows it adds
  // shifts the tables that follow.
  Function_Graphics_Colour_Register();
  Function_AddRows(kDrawingRows);
  Function_AddRows(kTextureRows);
  Function_AddRows(kTextRows);
  Function_AddRows(kSpriteRows);
  Function_AddRows(kShaderSwitchRows);
  Function_AddRows(kTileRows);
  Function_AddRows(kSurfaceRows);
  // Registered like the working areas, so scripts that name a skeleton built-in still find it.
  Function_AddRows(kSkeletonRows);
  Function_AddRows(kVectorSpriteRows);
}
