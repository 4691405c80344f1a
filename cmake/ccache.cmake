# Every compile goes through ccache. Paths under the source folder are hashed relative to it and the working
# folder is left out of the hash, so a fresh clone in another folder reuses what an earlier clone compiled.
find_program(CCACHE_PROGRAM ccache REQUIRED)
set(velarin_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=true
                     "${CCACHE_PROGRAM}")
set(CMAKE_C_COMPILER_LAUNCHER ${velarin_launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${velarin_launcher})
