# The music tools: the module image library (song model, writer, ProTracker
# converter), the song compiler and the built-in song it generates,
# kelvo-make's module commands, the tests and the benchmark.

add_library(kelvo_modimage STATIC
  ${CMAKE_SOURCE_DIR}/tools/modimage/song.cpp
  ${CMAKE_SOURCE_DIR}/tools/modimage/module_image_writer.cpp
  ${CMAKE_SOURCE_DIR}/tools/modimage/protracker.cpp
  ${CMAKE_SOURCE_DIR}/tools/modimage/module_image_reader.cpp)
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
target_sources(kelvo_program PRIVATE ${KELVO_SONG_CPP} ${CMAKE_SOURCE_DIR}/data/module_image.h)

# kelvo-make's tools/kelvo-make/module_*.cpp join the executable through the
# glob of 20-kelvo-make.cmake; they need the module image library.
if(TARGET kelvo-make)
  target_link_libraries(kelvo-make PRIVATE kelvo_modimage)
endif()

if(KELVO_TESTS)
  file(GLOB kelvo_music_tools_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/music_tools/*.cpp)
  # The built-in song's definition is compiled into the tests directly, so
  # they check the song without linking the whole reader.
  kelvo_add_test(music_tools_tests ${kelvo_music_tools_tests} ${KELVO_SONG_CPP} LIBS kelvo_songc_lib)
endif()
