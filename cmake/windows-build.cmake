# The Windows build, cross-compiled with mingw-w64 (the win preset, with cmake/toolchain-mingw64.cmake):
# velarin.exe with its DLLs and licences in build-win/, and the tests that run under Wine. The portable layers are the same folders as on Linux.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
enable_language(RC)
find_package(Threads REQUIRED)
find_program(BROTLI_PROGRAM brotli REQUIRED)
include(cmake/windows-packages.cmake)

set(VELARIN_INSTALLER "${CMAKE_BINARY_DIR}/velarin-setup-${PROJECT_VERSION}.exe")

add_subdirectory(shell/core)
add_subdirectory(shell/overlay)
add_subdirectory(shell/updates)
add_subdirectory(shell/supervisor)
add_subdirectory(shell/app)
add_subdirectory(shell/platform/win32)
# The tracking service beside velarin.exe, in desktop-service/.
add_subdirectory(service)
if(VELARIN_TESTS)
  enable_testing()
  include(GoogleTest)
  add_subdirectory(shell/tests/fakes)
  add_subdirectory(tests/wine)
endif()
