# The fuzz targets, built beside the tests in the sanitizer build (the asan preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer). Every object is instrumented for libFuzzer, so the targets explore the layers they
# link; only the targets link libFuzzer itself. A target is an executable fuzz_<what> in <build>/fuzz/, its seed
# corpus in <component>/fuzz/corpus/<what>/; the target fuzz_targets builds them all.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VELARIN_SANITIZERS)
  message(FATAL_ERROR "VELARIN_FUZZ needs clang and VELARIN_SANITIZERS: use the asan preset")
endif()

add_compile_options(-fsanitize=fuzzer-no-link)

add_custom_target(fuzz_targets)
function(velarin_fuzz_target what)
  add_executable(fuzz_${what} EXCLUDE_FROM_ALL ${ARGN})
  target_link_options(fuzz_${what} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${what} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  add_dependencies(fuzz_targets fuzz_${what})
endfunction()
