# The Windows app corvell.exe (WebView2 shell) and its per-user installer, cross-built with
# mingw-w64. scripts/build-windows.sh supplies what comes from outside the mingw toolchain:
#   CORVELL_HOST_TOOLS   folder with corvell-embed-assets and corvell-render-icon built for the
#                        build machine (they run during the build)
#   CORVELL_WEBVIEW2_SDK the WebView2 SDK's build/native folder (scripts/fetch-windows-deps.sh)
#   CORVELL_BROTLI_SOURCE Brotli's source folder, for its decoder (same script)
# Without them only the back end and the headless runner are built.

set(CORVELL_HOST_TOOLS "" CACHE PATH "Build-machine tools corvell-embed-assets and corvell-render-icon")
set(CORVELL_WEBVIEW2_SDK "" CACHE PATH "The WebView2 SDK's build/native folder")
set(CORVELL_BROTLI_SOURCE "" CACHE PATH "Brotli's source folder (its decoder is built from it)")
foreach(input IN ITEMS CORVELL_HOST_TOOLS CORVELL_WEBVIEW2_SDK CORVELL_BROTLI_SOURCE)
  if(NOT ${input})
    message(STATUS "corvell.exe is not built: ${input} is not set (scripts/build-windows.sh sets it)")
    return()
  endif()
endforeach()
find_program(CORVELL_ICOTOOL icotool REQUIRED)
find_program(CORVELL_MAKENSIS makensis REQUIRED)
enable_language(C)
enable_language(RC)

# Brotli's decoder, from its own source (Debian has no mingw build of it).
file(GLOB CORVELL_BROTLI_DECODER_SOURCES ${CORVELL_BROTLI_SOURCE}/c/common/*.c
     ${CORVELL_BROTLI_SOURCE}/c/dec/*.c)
if(NOT CORVELL_BROTLI_DECODER_SOURCES)
  message(FATAL_ERROR "no Brotli decoder source in ${CORVELL_BROTLI_SOURCE}")
endif()
add_library(corvell_brotlidec STATIC ${CORVELL_BROTLI_DECODER_SOURCES})
target_include_directories(corvell_brotlidec SYSTEM PUBLIC ${CORVELL_BROTLI_SOURCE}/c/include)
target_compile_options(corvell_brotlidec PRIVATE -w)

# The SDK's header for GCC: a shim for its "EventToken.h" (mingw-w64 ships eventtoken.h) and the
# interface ids GCC cannot take from __declspec(uuid).
set(CORVELL_WEBVIEW2_GENERATED "${CMAKE_CURRENT_BINARY_DIR}/webview2")
file(MAKE_DIRECTORY "${CORVELL_WEBVIEW2_GENERATED}")
file(WRITE "${CORVELL_WEBVIEW2_GENERATED}/EventToken.h" "#include <eventtoken.h>\n")
add_custom_command(
  OUTPUT "${CORVELL_WEBVIEW2_GENERATED}/webview2_uuids.h"
  COMMAND ${CMAKE_COMMAND} -DHEADER=${CORVELL_WEBVIEW2_SDK}/include/WebView2.h
          -DOUTPUT=${CORVELL_WEBVIEW2_GENERATED}/webview2_uuids.h
          -P ${PROJECT_SOURCE_DIR}/cmake/webview2_uuids.cmake
  DEPENDS "${CORVELL_WEBVIEW2_SDK}/include/WebView2.h" ${PROJECT_SOURCE_DIR}/cmake/webview2_uuids.cmake
  COMMENT "Declaring the WebView2 interface ids"
  VERBATIM)
add_custom_target(corvell-webview2-header DEPENDS "${CORVELL_WEBVIEW2_GENERATED}/webview2_uuids.h")
# The SDK's interfaces for whatever implements or uses them (the app; the tests' stand-in loader).
add_library(corvell_webview2_sdk INTERFACE)
target_include_directories(corvell_webview2_sdk SYSTEM INTERFACE "${CORVELL_WEBVIEW2_GENERATED}"
                                                                 "${CORVELL_WEBVIEW2_SDK}/include")
add_dependencies(corvell_webview2_sdk corvell-webview2-header)

# The embedded page, as on Linux.
file(GLOB_RECURSE CORVELL_UI_FILES CONFIGURE_DEPENDS "${CORVELL_UI_DIST}/*")
set(CORVELL_EMBEDDED_CPP "${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp")
add_custom_command(
  OUTPUT "${CORVELL_EMBEDDED_CPP}"
  COMMAND ${CORVELL_HOST_TOOLS}/corvell-embed-assets "${CORVELL_UI_DIST}" "${CORVELL_EMBEDDED_CPP}"
  DEPENDS ${CORVELL_HOST_TOOLS}/corvell-embed-assets ${CORVELL_UI_FILES}
  COMMENT "Embedding the page from ${CORVELL_UI_DIST}"
  VERBATIM)

# The icon: six 32-bit PNG images drawn from the SVG, stored as PNG in one .ico in this order.
set(CORVELL_SVG_ICON "${PROJECT_SOURCE_DIR}/packaging/linux/com.corvell.desktop.svg")
set(CORVELL_WINDOWS_ICON_SIZES 32 16 24 48 64 256)
set(CORVELL_WINDOWS_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/icon")
set(CORVELL_ICO "${CMAKE_CURRENT_BINARY_DIR}/corvell.ico")
set(CORVELL_ICOTOOL_IMAGES)
foreach(size IN LISTS CORVELL_WINDOWS_ICON_SIZES)
  list(APPEND CORVELL_ICOTOOL_IMAGES
       "--raw=${CORVELL_WINDOWS_ICON_DIR}/${size}x${size}/apps/com.corvell.desktop.png")
endforeach()
add_custom_command(
  OUTPUT "${CORVELL_ICO}"
  COMMAND ${CORVELL_HOST_TOOLS}/corvell-render-icon "${CORVELL_SVG_ICON}" "${CORVELL_WINDOWS_ICON_DIR}"
          ${CORVELL_WINDOWS_ICON_SIZES}
  COMMAND ${CORVELL_ICOTOOL} --create --output=${CORVELL_ICO} ${CORVELL_ICOTOOL_IMAGES}
  DEPENDS ${CORVELL_HOST_TOOLS}/corvell-render-icon "${CORVELL_SVG_ICON}"
  COMMENT "Drawing the Windows icon"
  VERBATIM)

# Resources: icon, version block, manifest.
set(CORVELL_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/corvell.exe.manifest")
set(CORVELL_RC "${CMAKE_CURRENT_BINARY_DIR}/corvell.rc")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/corvell.rc.in" "${CORVELL_RC}" @ONLY)
set_source_files_properties("${CORVELL_RC}" PROPERTIES OBJECT_DEPENDS
                            "${CORVELL_ICO};${CORVELL_MANIFEST}")

file(GLOB CORVELL_DESKTOP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/webview2_*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/win32_*.cpp)
add_executable(corvell WIN32 ${CORVELL_DESKTOP_COMMON_SOURCES} ${CORVELL_DESKTOP_SOURCES}
                             "${CORVELL_EMBEDDED_CPP}" "${CORVELL_RC}"
                             "${CORVELL_WEBVIEW2_GENERATED}/webview2_uuids.h")
target_link_libraries(corvell PRIVATE corvell_host corvell_warnings corvell_webview2_sdk
                                      corvell_brotlidec ole32
                                      shell32 shlwapi user32 dwmapi advapi32 uuid)
set_target_properties(corvell PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
# WebView2Loader.dll ships beside corvell.exe, which loads it from there only.
set(CORVELL_WEBVIEW2_LOADER "${CORVELL_WEBVIEW2_SDK}/x64/WebView2Loader.dll")
add_custom_command(
  TARGET corvell POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CORVELL_WEBVIEW2_LOADER}" "${CMAKE_BINARY_DIR}"
  VERBATIM)

# The installed copy is stripped; its symbols stay beside the build (corvell.exe.debug, linked
# from the stripped copy by name for a debugger).
set(CORVELL_STRIPPED_EXE "${CMAKE_BINARY_DIR}/stripped/corvell.exe")
set(CORVELL_EXE_SYMBOLS "${CMAKE_BINARY_DIR}/corvell.exe.debug")
add_custom_command(
  OUTPUT "${CORVELL_STRIPPED_EXE}" "${CORVELL_EXE_SYMBOLS}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/stripped"
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug "$<TARGET_FILE:corvell>" "${CORVELL_EXE_SYMBOLS}"
  COMMAND ${CMAKE_STRIP} --strip-all -o "${CORVELL_STRIPPED_EXE}" "$<TARGET_FILE:corvell>"
  COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=corvell.exe.debug "${CORVELL_STRIPPED_EXE}"
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  DEPENDS corvell
  COMMENT "Stripping corvell.exe for the installer"
  VERBATIM)

# The command line, stripped the same way.
set(CORVELL_STRIPPED_CLI "${CMAKE_BINARY_DIR}/stripped/corvell-cli.exe")
add_custom_command(
  OUTPUT "${CORVELL_STRIPPED_CLI}" "${CMAKE_BINARY_DIR}/corvell-cli.exe.debug"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/stripped"
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug "$<TARGET_FILE:corvell-cli>"
          "${CMAKE_BINARY_DIR}/corvell-cli.exe.debug"
  COMMAND ${CMAKE_STRIP} --strip-all -o "${CORVELL_STRIPPED_CLI}" "$<TARGET_FILE:corvell-cli>"
  COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=corvell-cli.exe.debug "${CORVELL_STRIPPED_CLI}"
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  DEPENDS corvell-cli
  COMMENT "Stripping corvell-cli.exe for the installer"
  VERBATIM)

# Test programs of the installer's tests (tests/windows_app). A stand-in for a running
# corvell.exe: it holds the program's mutex and shows a window of its class, without needing the
# WebView2 runtime.
add_executable(corvell-running-stand-in "${PROJECT_SOURCE_DIR}/tests/windows_app/running_stand_in.cpp"
                                        "${CMAKE_CURRENT_SOURCE_DIR}/win32_running_marker.cpp")
target_include_directories(corvell-running-stand-in PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(corvell-running-stand-in PRIVATE corvell_warnings user32)
set_target_properties(corvell-running-stand-in PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
# Reads and presses the installer's pages and message boxes in the same tests.
add_executable(corvell-window-probe "${PROJECT_SOURCE_DIR}/tests/windows_app/window_probe.cpp")
target_link_libraries(corvell-window-probe PRIVATE corvell_warnings user32 shell32)
set_target_properties(corvell-window-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# The per-user installer.
set(CORVELL_INSTALLER "${CMAKE_BINARY_DIR}/Corvell-${PROJECT_VERSION}-setup.exe")
add_custom_command(
  OUTPUT "${CORVELL_INSTALLER}"
  COMMAND ${CORVELL_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION}
          "-DAPP_EXE=${CORVELL_STRIPPED_EXE}" "-DCLI_EXE=${CORVELL_STRIPPED_CLI}"
          "-DLOADER_DLL=${CORVELL_WEBVIEW2_LOADER}"
          "-DICON=${CORVELL_ICO}" "-DOUTFILE=${CORVELL_INSTALLER}"
          "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi"
  DEPENDS "${CORVELL_STRIPPED_EXE}" "${CORVELL_STRIPPED_CLI}"
          "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi"
          "${CORVELL_ICO}"
  COMMENT "Building the installer"
  VERBATIM)
add_custom_target(corvell-installer ALL DEPENDS "${CORVELL_INSTALLER}")
