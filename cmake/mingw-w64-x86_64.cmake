# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the "posix"
# thread model, which std::thread and std::mutex need):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# zlib comes from libz-mingw-w64-dev; header-only libraries of the build
# machine (xxhash, CLI11) are taken one header folder at a time, never the
# whole of /usr/include.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STOVRANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STOVRANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STOVRANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${STOVRANE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${STOVRANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not offer the build machine's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${STOVRANE_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The programs carry their C and C++ run-time libraries, so that they run
# under Wine or on Windows without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
