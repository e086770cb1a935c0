# The fuzz targets and the writers of their first inputs, for the fuzz tree
# (tests/fuzz/CMakeLists.txt), which defines fuzz_target(NAME SOURCES...) and sets
#   FUZZ_SOURCE_DIR  this folder
#   FUZZ_ENGINE      the link item of the whole engine
#   FUZZ_DATAWRITER  the data writer's library
set(support ${FUZZ_SOURCE_DIR}/../Support)

fuzz_target(load_game_fuzz ${FUZZ_SOURCE_DIR}/LoadGameFuzz.cpp ${support}/LoadGameRun.cpp)
fuzz_target(image_fuzz ${FUZZ_SOURCE_DIR}/ImageFuzz.cpp ${support}/ImageDecodeRun.cpp)
fuzz_target(save_stream_fuzz ${FUZZ_SOURCE_DIR}/SaveStreamFuzz.cpp ${support}/SaveStreamRun.cpp
  ${support}/RoomRequest.cpp)
target_link_libraries(save_stream_fuzz PRIVATE ${FUZZ_DATAWRITER})
fuzz_target(unzip_fuzz ${FUZZ_SOURCE_DIR}/UnzipFuzz.cpp ${support}/UnzipRun.cpp)
fuzz_target(sound_fuzz ${FUZZ_SOURCE_DIR}/SoundFuzz.cpp ${support}/SoundDecodeRun.cpp)
fuzz_target(font_fuzz ${FUZZ_SOURCE_DIR}/FontFuzz.cpp ${support}/FontLoadRun.cpp)
fuzz_target(ini_fuzz ${FUZZ_SOURCE_DIR}/IniFuzz.cpp ${support}/IniParseRun.cpp)
fuzz_target(vector_fuzz ${FUZZ_SOURCE_DIR}/VectorFuzz.cpp ${support}/VectorLoadRun.cpp)
fuzz_target(network_fuzz ${FUZZ_SOURCE_DIR}/NetworkFuzz.cpp ${support}/NetworkAssemblyRun.cpp)
fuzz_target(rely_fuzz ${FUZZ_SOURCE_DIR}/RelyFuzz.cpp ${support}/NetworkAssemblyRun.cpp)
fuzz_target(skeleton_fuzz ${FUZZ_SOURCE_DIR}/SkeletonFuzz.cpp ${support}/SkeletonLoadRun.cpp)
fuzz_target(debugger_fuzz ${FUZZ_SOURCE_DIR}/DebuggerFuzz.cpp)
target_link_libraries(debugger_fuzz PRIVATE ${FUZZ_DATAWRITER})
fuzz_target(bytecode_fuzz ${FUZZ_SOURCE_DIR}/BytecodeFuzz.cpp)

# The writers of first inputs.
add_executable(make_image_seeds ${FUZZ_SOURCE_DIR}/MakeImageSeeds.cpp ${support}/ImageFiles.cpp)
target_include_directories(make_image_seeds PRIVATE ${support}/..)
target_link_libraries(make_image_seeds PRIVATE PNG::PNG JPEG::JPEG GIF::GIF)
add_executable(make_load_game_seeds ${FUZZ_SOURCE_DIR}/MakeSeeds.cpp)
target_link_libraries(make_load_game_seeds PRIVATE ${FUZZ_DATAWRITER})
add_executable(make_bytecode_seeds ${FUZZ_SOURCE_DIR}/MakeBytecodeSeeds.cpp)
target_link_libraries(make_bytecode_seeds PRIVATE ${FUZZ_DATAWRITER})
add_executable(make_vector_seeds ${FUZZ_SOURCE_DIR}/MakeVectorSeeds.cpp)
target_link_libraries(make_vector_seeds PRIVATE ${FUZZ_DATAWRITER})
add_executable(make_skeleton_seeds ${FUZZ_SOURCE_DIR}/MakeSkeletonSeeds.cpp)
target_include_directories(make_skeleton_seeds PRIVATE ${support}/..)
target_link_libraries(make_skeleton_seeds PRIVATE ${FUZZ_DATAWRITER})
add_executable(make_save_stream_seeds ${FUZZ_SOURCE_DIR}/MakeSaveStreamSeeds.cpp ${support}/SaveStreamRun.cpp
  ${support}/RoomRequest.cpp)
target_include_directories(make_save_stream_seeds PRIVATE ${support}/..)
target_link_libraries(make_save_stream_seeds PRIVATE ${FUZZ_ENGINE} ${FUZZ_DATAWRITER})
