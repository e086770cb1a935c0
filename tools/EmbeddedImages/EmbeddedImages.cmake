# The program's own embedded images (particle shapes, the debug font) and the debug font's glyph
# table, drawn by a tool of the project at build time; the same bytes on every build. Sets
# EMBEDDED_IMAGES_SOURCE, the generated source that holds them. Included by the main tree and the
# fuzz tree.
get_filename_component(EMBEDDED_IMAGES_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
add_executable(draw_embedded_images ${CMAKE_CURRENT_LIST_DIR}/DrawEmbeddedImages.cpp)
target_include_directories(draw_embedded_images PRIVATE ${EMBEDDED_IMAGES_ROOT})
target_link_libraries(draw_embedded_images PRIVATE PNG::PNG)
set(EMBEDDED_IMAGES_SOURCE ${CMAKE_BINARY_DIR}/generated/EmbeddedImageTable.cpp)
add_custom_command(OUTPUT ${EMBEDDED_IMAGES_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND draw_embedded_images --source ${EMBEDDED_IMAGES_SOURCE}
  DEPENDS draw_embedded_images
  COMMENT "Drawing the embedded images")
