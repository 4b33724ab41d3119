# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (GCC, posix thread model).
# Every executable links libstdc++, libgcc and winpthread statically, so it runs on its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVELL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVELL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVELL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVELL_MINGW_TRIPLE}-windres)

# Look for libraries and headers only in the mingw sysroot (and in folders the build names),
# never in the host's /usr/include or /usr/lib; build tools still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${CORVELL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows 10 and later: the wide, long-path-aware API set.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
