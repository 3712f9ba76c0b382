# The Windows build's own part (included by CMakeLists.txt when building for Windows):
# the program's resources, the archive for players, and the tests run under Wine.

# One console-less program for a double-click; the frontend attaches to the console of a
# terminal it is started from (see src/platform/console.h).
set_target_properties(caveflyer PROPERTIES WIN32_EXECUTABLE ON)

# --- Tests, run by ctest under the emulator (Wine) --------------------------------------
enable_testing()
# No Windows build of GoogleTest in Debian: built here from its sources (package googletest).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
file(GLOB_RECURSE TEST_SOURCES CONFIGURE_DEPENDS tests/*.cpp)
caveflyer_this_systems_sides(TEST_SOURCES)
add_executable(caveflyer_tests ${TEST_SOURCES})
target_link_libraries(caveflyer_tests PRIVATE caveflyer_host GTest::gtest GTest::gtest_main)
target_compile_definitions(caveflyer_tests PRIVATE
  CAVEFLYER_BINARY="$<TARGET_FILE:caveflyer>"
  CAVEFLYER_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(caveflyer_tests caveflyer)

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
