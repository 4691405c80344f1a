# The fuzz build (cmake -S . -B build-fuzz -DVELARIN_FUZZ=ON with clang; scripts/fuzz.sh does it): the portable
# layers and the fuzz targets only, every object instrumented for libFuzzer and built with AddressSanitizer and
# UndefinedBehaviorSanitizer. A target is an executable fuzz_<what> in build-fuzz/fuzz/, its seed corpus in
# <component>/fuzz/corpus/<what>/; the target fuzz_targets builds them all.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELARIN_FUZZ needs clang: -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
find_program(BROTLI_PROGRAM brotli REQUIRED)

add_custom_target(fuzz_targets)
function(velarin_fuzz_target what)
  add_executable(fuzz_${what} ${ARGN})
  target_link_options(fuzz_${what} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${what} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  add_dependencies(fuzz_targets fuzz_${what})
endfunction()

add_subdirectory(shell/core)
add_subdirectory(shell/overlay)
add_subdirectory(shell/updates)
add_subdirectory(shell/supervisor)
add_subdirectory(shell/app)
add_subdirectory(shell/tests/fakes)
add_subdirectory(shell/fuzz)
# The service adds its own targets when it has some (its CMakeLists sees VELARIN_FUZZ).
if(EXISTS "${CMAKE_SOURCE_DIR}/service/fuzz")
  add_subdirectory(service)
endif()
