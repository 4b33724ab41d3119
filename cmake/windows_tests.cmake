# The test suite of the Windows build: GoogleTest compiled from Debian's source of it
# (/usr/src/googletest) with the same cross compiler, and every suite that is not Linux-only, in
# one corvell_tests.exe that scripts/test-windows.sh runs once under Wine.
set(CORVELL_GOOGLETEST_SOURCE "/usr/src/googletest/googletest" CACHE PATH "GoogleTest's source")
if(NOT EXISTS "${CORVELL_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(STATUS "GoogleTest source not found in ${CORVELL_GOOGLETEST_SOURCE} (Debian package "
                 "googletest): the Windows test suite is not built")
  return()
endif()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${CORVELL_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

# Suites of what only Linux has; files named *_linux_test.cpp are Linux-only too.
set(CORVELL_LINUX_ONLY_TESTS
  # The Linux platform layer (errno texts, XDG fallbacks, links made by the test); the Windows
  # layer has its own suites in tests/windows.
  platform/environment_test.cpp
  platform/file_system_test.cpp
)
file(GLOB_RECURSE CORVELL_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS
     tests/*_test.cpp tests/support/*.cpp)
list(FILTER CORVELL_WINDOWS_TEST_SOURCES EXCLUDE REGEX "(/tests/support/linux/|_linux_test\\.cpp$)")
foreach(linux_only IN LISTS CORVELL_LINUX_ONLY_TESTS)
  list(FILTER CORVELL_WINDOWS_TEST_SOURCES EXCLUDE REGEX "/tests/${linux_only}$")
endforeach()
add_executable(corvell_tests ${CORVELL_WINDOWS_TEST_SOURCES})
target_include_directories(corvell_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(corvell_tests PRIVATE corvell_host corvell_warnings gtest gtest_main
                                            ws2_32)
# The runner by its name: the tests start the one beside corvell_tests.exe (the build folder's
# path is the build machine's, which the Windows program cannot use as it stands).
target_compile_definitions(corvell_tests PRIVATE
  CORVELL_HEADLESS_PATH="$<TARGET_FILE_NAME:corvell-headless>")
add_dependencies(corvell_tests corvell-headless corvell-test-sleeper)
# A program that only waits, started by the tests under the name of a program in use; built
# beside corvell_tests.exe.
add_executable(corvell-test-sleeper tests/helpers/sleeper_main.cpp)
target_link_libraries(corvell-test-sleeper PRIVATE corvell_warnings)
target_compile_definitions(corvell_tests PRIVATE
  CORVELL_TEST_SLEEPER_NAME="$<TARGET_FILE_NAME:corvell-test-sleeper>")
