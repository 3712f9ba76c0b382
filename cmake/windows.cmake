# The Windows build's own part (included by CMakeLists.txt when building for Windows):
# the program's resources, the archive for players, and the tests run under Wine.

# Two programs from the same code: caveflyer.exe, a window program that opens with no
# console behind it on a double-click, and caveflyer.com, a console program for
# terminals, which wait for it and see what it prints and its exit status. A terminal
# that is given `caveflyer` runs the .com, since Windows tries .com before .exe.
get_target_property(program_sources caveflyer SOURCES)
get_target_property(program_libraries caveflyer LINK_LIBRARIES)
get_target_property(program_definitions caveflyer COMPILE_DEFINITIONS)
add_executable(caveflyer_console ${program_sources})
target_link_libraries(caveflyer_console PRIVATE ${program_libraries})
target_compile_definitions(caveflyer_console PRIVATE ${program_definitions})
set_target_properties(caveflyer PROPERTIES WIN32_EXECUTABLE ON)
# Players get the programs without their symbol tables.
target_link_options(caveflyer PRIVATE $<$<CONFIG:Release>:-s>)
target_link_options(caveflyer_console PRIVATE $<$<CONFIG:Release>:-s>)
set_target_properties(caveflyer_console PROPERTIES OUTPUT_NAME caveflyer SUFFIX .com
                                                   RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The icon, drawn by the window's own icon code into a .ico by a program built for and
# run on the build machine, and the manifest, both compiled in as resources.
enable_language(RC)
find_program(CAVEFLYER_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CAVEFLYER_ICO ${CMAKE_BINARY_DIR}/caveflyer.ico)
add_custom_command(OUTPUT ${CAVEFLYER_ICO}
  COMMAND ${CAVEFLYER_HOST_CXX} -std=c++20 -O1 -I${CMAKE_SOURCE_DIR}/src
          ${CMAKE_SOURCE_DIR}/data/windows/make_ico.cpp ${CMAKE_SOURCE_DIR}/src/frontend/live/icon.cpp
          -o ${CMAKE_BINARY_DIR}/make_ico
  COMMAND ${CMAKE_BINARY_DIR}/make_ico ${CAVEFLYER_ICO}
  DEPENDS data/windows/make_ico.cpp src/frontend/live/icon.cpp src/frontend/live/icon.h
  COMMENT "Drawing the program's icon")
# One target draws it before either program is built: two programs each drawing it in a
# parallel build would run the drawing program while the other is still writing it.
add_custom_target(caveflyer_icon DEPENDS ${CAVEFLYER_ICO})
add_dependencies(caveflyer caveflyer_icon)
add_dependencies(caveflyer_console caveflyer_icon)
set(CAVEFLYER_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
configure_file(data/windows/caveflyer.rc.in ${CMAKE_BINARY_DIR}/caveflyer.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/caveflyer.rc PROPERTIES
  OBJECT_DEPENDS "${CAVEFLYER_ICO};${CMAKE_SOURCE_DIR}/data/windows/caveflyer.manifest")
target_sources(caveflyer PRIVATE ${CMAKE_BINARY_DIR}/caveflyer.rc)
target_sources(caveflyer_console PRIVATE ${CMAKE_BINARY_DIR}/caveflyer.rc)

# The archive for players: both programs, a read-me in Windows' line endings and the
# licence, in a folder of the archive's own name.
set(archive_name caveflyer-${PROJECT_VERSION}-windows-x64)
set(archive_dir ${CMAKE_BINARY_DIR}/archive/${archive_name})
configure_file(data/windows/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
# The notices of the libraries linked into the programs, from the sources built: SDL2's
# and zlib's Debian source packages (tools/windows-build leaves their licence and copyright
# files in their installs) and the cross compiler's own runtime packages.
get_filename_component(sdl_licences "${SDL2_DIR}/../../../share/licenses/SDL2" ABSOLUTE)
if(NOT EXISTS "${sdl_licences}/copyright" OR NOT EXISTS "${sdl_licences}/source")
  message(FATAL_ERROR "${sdl_licences} lacks SDL2's copyright or source file: build with tools/windows-build")
endif()
file(READ "${sdl_licences}/source" sdl_source)
string(STRIP "${sdl_source}" sdl_source)
# zlib likewise, beside its headers.
get_filename_component(zlib_licences "${ZLIB_INCLUDE_DIR}/../share/licenses/zlib" ABSOLUTE)
if(NOT EXISTS "${zlib_licences}/copyright" OR NOT EXISTS "${zlib_licences}/source")
  message(FATAL_ERROR "${zlib_licences} lacks zlib's copyright or source file: build with tools/windows-build")
endif()
file(READ "${zlib_licences}/source" zlib_source)
string(STRIP "${zlib_source}" zlib_source)
package_version(mingw-w64-x86-64-dev mingw_version)
package_version(gcc-mingw-w64-x86-64-posix-runtime gcc_version)
package_version(libfmt-dev fmt_version)
package_version(libfast-float-dev fast_float_version)
set(notice_entries
  "SDL2 (${sdl_source}), linked statically|${sdl_licences}/LICENSE.txt|${sdl_licences}/copyright"
  "zlib (${zlib_source}), linked statically|${zlib_licences}/copyright"
  "The MinGW-w64 runtime and winpthreads (Debian's mingw-w64-x86-64-dev ${mingw_version}), linked statically|/usr/share/doc/mingw-w64-x86-64-dev/copyright"
  "The GCC runtime: libstdc++ and libgcc (Debian's gcc-mingw-w64-x86-64-posix-runtime ${gcc_version}), linked statically|/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright"
  "fmt (Debian's libfmt-dev ${fmt_version}), compiled in from its headers|/usr/share/doc/libfmt-dev/copyright"
  "fast_float (Debian's libfast-float-dev ${fast_float_version}), compiled in from its headers|/usr/share/doc/libfast-float-dev/copyright")
string(JOIN "^^" notice_arg ${notice_entries})
set(notices ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
add_custom_command(OUTPUT ${notices}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${notices} -DSTYLE=text "-DENTRIES=${notice_arg}"
          -P ${CMAKE_SOURCE_DIR}/cmake/third_party_notices.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/third_party_notices.cmake ${sdl_licences}/LICENSE.txt ${sdl_licences}/copyright
          ${zlib_licences}/copyright
          /usr/share/doc/mingw-w64-x86-64-dev/copyright /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
          /usr/share/doc/libfmt-dev/copyright /usr/share/doc/libfast-float-dev/copyright
  COMMENT "Composing the third-party notices" VERBATIM)
set(archive ${CMAKE_BINARY_DIR}/${archive_name}.zip)
add_custom_command(OUTPUT ${archive}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/archive ${archive}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${archive_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:caveflyer> $<TARGET_FILE:caveflyer_console>
          ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt ${notices} ${archive_dir}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/archive zip -q -X -r ${archive} ${archive_name}
  DEPENDS caveflyer caveflyer_console ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt ${notices}
  COMMENT "Packing ${archive_name}.zip")
add_custom_target(windows_archive ALL DEPENDS ${archive})

# --- Tests, run by ctest under the emulator (Wine) --------------------------------------
if(CAVEFLYER_TESTS)
enable_testing()
# No Windows build of GoogleTest in Debian: built here from its sources (package googletest).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
file(GLOB_RECURSE TEST_SOURCES CONFIGURE_DEPENDS tests/*.cpp)
caveflyer_this_systems_tests(TEST_SOURCES)
# Tests built on POSIX processes, signals, file modes or an X server alone; each is named,
# with the reason, by a skipped case in tests/windows/left_out_windows.cpp.
list(FILTER TEST_SOURCES EXCLUDE REGEX
     "/tests/(frontend/bare_x_fullscreen|frontend/display_loss|frontend/session_endings|system/file_safety|system/stop_signal)_test\\.cpp$")
caveflyer_test_program(${TEST_SOURCES})

# Wine makes its prefix on first use, which parallel tests must not race to do.
add_test(NAME windows.wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
# A Wine process takes a while to start: the cases run in a few shards, a process each,
# rather than a process a case.
set(CAVEFLYER_WINDOWS_SHARDS 6)
math(EXPR last "${CAVEFLYER_WINDOWS_SHARDS} - 1")
foreach(shard RANGE ${last})
  add_test(NAME windows.tests.${shard} COMMAND caveflyer_tests --gtest_brief=1)
  set_tests_properties(windows.tests.${shard} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900
    ENVIRONMENT "GTEST_TOTAL_SHARDS=${CAVEFLYER_WINDOWS_SHARDS};GTEST_SHARD_INDEX=${shard}")
endforeach()
# The programs and the archive as a player gets them.
add_test(NAME windows.programs COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/program_files.sh
                                       ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
# Both programs from a terminal: usage, a bad option's message and the statuses, as on Linux.
add_test(NAME windows.console COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/console_program.sh ${CMAKE_BINARY_DIR})
set_tests_properties(windows.console PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine")
# Names refused under Wine: the install's programs as outputs, and devices' names.
add_test(NAME windows.refused_names COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/refused_names.sh ${CMAKE_BINARY_DIR})
set_tests_properties(windows.refused_names PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine")
# The replay corpus, played by the .exe under Wine to the hashes the Linux build made.
add_test(NAME Replays.Corpus COMMAND ${CMAKE_SOURCE_DIR}/tools/check-replays
                                     ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:caveflyer>)
set_tests_properties(Replays.Corpus PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)
# The window under Wine on a private Xvfb, playing the corpus back; in a Wine prefix of
# its own, whose desktop has the test's display (77: Xvfb or xwininfo missing).
add_test(NAME windows.window COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/window_under_wine.sh $<TARGET_FILE:caveflyer>)
set_tests_properties(windows.window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-window")

# The window program started as from the desktop, with no standard error: a failure
# shows a message box (77: Xvfb, xwininfo or xdotool missing).
add_test(NAME windows.fatal_message COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/fatal_message.sh $<TARGET_FILE:caveflyer>)
set_tests_properties(windows.fatal_message PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-desktop")

# The renderer the window takes without a GPU (77: no Xvfb).
add_test(NAME windows.renderer_pick COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/renderer_pick.sh $<TARGET_FILE:caveflyer>)
set_tests_properties(windows.renderer_pick PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-renderer")

# Console events need a console: under Wine a terminal gives the run one (script(1)
# runs it on a pseudo-terminal), where the shards above have none and skip the case.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " wine_command)
add_test(NAME windows.console_stop
         COMMAND script -qec "${wine_command} $<TARGET_FILE:caveflyer_tests> --gtest_filter=StopRequest.*" /dev/null)
set_tests_properties(windows.console_stop PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()
