# The libraries the engine links, found once for every tree that builds it (the main tree and the
# fuzz tree): a package added here is found in both.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF 5 REQUIRED)
find_package(Freetype REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(X11 REQUIRED)
# The host band's HTTP transfers.
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# The audio device and the decoders: the host band's sound files are in the engine library, so
# every target that links it whole links these too.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(FREEALUT REQUIRED IMPORTED_TARGET freealut)
pkg_check_modules(TREMOR REQUIRED IMPORTED_TARGET vorbisidec ogg)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
# The core's white-space test reads Unicode categories.
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
# Physics rooms step through Box2D (the engine band links it).
find_package(box2d REQUIRED)
