# Cross-building for 64-bit Windows on Debian with g++-mingw-w64-x86-64-posix (the posix
# thread model, so std::thread and std::mutex work), for tools/windows-build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CAVEFLYER_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${CAVEFLYER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CAVEFLYER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CAVEFLYER_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${CAVEFLYER_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CAVEFLYER_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from MinGW's own tree and the prefixes given on the command
# line in CMAKE_PREFIX_PATH (the cross-built SDL2), never from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${CAVEFLYER_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe with nothing beside it: the compiler's own runtime (libgcc, libstdc++,
# winpthread) linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
