# The recording reader and replay (bench/replay.cpp) as the library bench_replay, shared
# by the programs in bench/ and the tests in tests/bench (which are configured first and
# are built without bench/ too, e.g. in the sanitizer build).
find_package(ZLIB REQUIRED)
if(TARGET bench_replay)
  return()
endif()
add_library(bench_replay STATIC ${CMAKE_CURRENT_LIST_DIR}/replay.cpp)
target_include_directories(bench_replay PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bench_replay PUBLIC asteroids_core asteroids_sim_core ZLIB::ZLIB)
target_compile_definitions(bench_replay PUBLIC ASTRO_RECORDINGS_DIR="${PROJECT_SOURCE_DIR}/data/recordings")
