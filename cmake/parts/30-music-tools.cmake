# The music tools: the module image library (song model, writer, ProTracker
# converter), the song compiler, the built-in song it generates and its
# golden trace, kelvo-make's module commands, the tests and the benchmark.

add_library(kelvo_modimage STATIC
  ${CMAKE_SOURCE_DIR}/tools/modimage/song.cpp
  ${CMAKE_SOURCE_DIR}/tools/modimage/module_image_writer.cpp
  ${CMAKE_SOURCE_DIR}/tools/modimage/protracker.cpp
  ${CMAKE_SOURCE_DIR}/tools/modimage/module_image_reader.cpp
  ${CMAKE_SOURCE_DIR}/tools/modimage/pcm_levels.cpp)
target_include_directories(kelvo_modimage PUBLIC ${CMAKE_SOURCE_DIR})

add_library(kelvo_songc_lib STATIC
  ${CMAKE_SOURCE_DIR}/tools/songc/song_text.cpp
  ${CMAKE_SOURCE_DIR}/tools/songc/synth.cpp)
target_link_libraries(kelvo_songc_lib PUBLIC kelvo_modimage)

add_executable(songc ${CMAKE_SOURCE_DIR}/tools/songc/main.cpp)
target_link_libraries(songc PRIVATE kelvo_songc_lib)

# The built-in song, compiled into the reader.
set(KELVO_SONG ${CMAKE_SOURCE_DIR}/magazine/music/kelvo17.song)
set(KELVO_SONG_CPP ${CMAKE_BINARY_DIR}/generated/data/module_image.cpp)
add_custom_command(
  OUTPUT ${KELVO_SONG_CPP} ${CMAKE_BINARY_DIR}/generated/data/kelvo17.kmi
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/data
  COMMAND songc ${KELVO_SONG} --cpp ${KELVO_SONG_CPP} -o ${CMAKE_BINARY_DIR}/generated/data/kelvo17.kmi
  DEPENDS songc ${KELVO_SONG}
  COMMENT "Compiling the song ${KELVO_SONG}"
  VERBATIM)
# One target makes it, so that the reader and the tests that both compile it
# never run the song compiler twice at once.
add_custom_target(kelvo_song DEPENDS ${KELVO_SONG_CPP})
target_sources(kelvo_program PRIVATE ${KELVO_SONG_CPP} ${CMAKE_SOURCE_DIR}/data/module_image.h)
add_dependencies(kelvo_program kelvo_song)

# The golden song trace: the built-in song's ticks up to its loop, compared
# with tests/golden/song.trace; kelvo-golden (50-display.cmake) rewrites it.
add_library(kelvo_golden_song STATIC ${CMAKE_SOURCE_DIR}/tests/golden/golden_song.cpp)
target_link_libraries(kelvo_golden_song PUBLIC kelvo_program)
if(KELVO_TESTS)
  kelvo_add_test(golden_song_test ${CMAKE_SOURCE_DIR}/tests/golden/golden_song_test.cpp LIBS kelvo_golden_song)
endif()

find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::LIBXMP)
  pkg_check_modules(LIBXMP REQUIRED IMPORTED_TARGET libxmp)
endif()

# kelvo-make's tools/kelvo-make/module_*.cpp join the executable through the
# glob of 20-kelvo-make.cmake; they need the module image library.
# `play` needs SDL2 for the speakers; without it, play says so and render
# still works.
if(TARGET kelvo-make)
  target_link_libraries(kelvo-make PRIVATE kelvo_modimage)
  find_package(SDL2 QUIET)
  if(TARGET SDL2::SDL2)
    target_link_libraries(kelvo-make PRIVATE SDL2::SDL2)
    target_compile_definitions(kelvo-make PRIVATE KELVO_MAKE_SDL=1)
  endif()
endif()

if(KELVO_TESTS)
  file(GLOB kelvo_music_tools_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/music_tools/*.cpp)
  set(kelvo_music_render_tests ${kelvo_music_tools_tests})
  list(FILTER kelvo_music_tools_tests EXCLUDE REGEX "_render_test\\.cpp$")
  list(FILTER kelvo_music_render_tests INCLUDE REGEX "_render_test\\.cpp$")
  # The notation, writer, converter and synthesiser need no player: the
  # built-in song's definition is compiled into them directly.
  kelvo_add_test(music_tools_tests ${kelvo_music_tools_tests} ${KELVO_SONG_CPP} LIBS kelvo_songc_lib)
  add_dependencies(music_tools_tests kelvo_song)
  # What the player makes of our modules, against libxmp.
  kelvo_add_test(music_render_tests ${kelvo_music_render_tests} LIBS kelvo_program kelvo_modimage PkgConfig::LIBXMP)
endif()

if(KELVO_BENCH)
  pkg_check_modules(LIBOPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
  kelvo_add_bench(music_bench ${CMAKE_SOURCE_DIR}/bench/music_bench.cpp)
  target_link_libraries(music_bench PRIVATE kelvo_modimage PkgConfig::LIBXMP PkgConfig::LIBOPENMPT)
endif()

# The converter and image reader under libFuzzer (clang, KELVO_FUZZ=ON):
#   build-fuzz/protracker_fuzz -max_len=70000 CORPUS
if(KELVO_FUZZ)
  kelvo_add_fuzz(protracker_fuzz ${CMAKE_SOURCE_DIR}/tests/music_tools/fuzz/protracker_fuzz.cpp LIBS kelvo_modimage)
endif()
