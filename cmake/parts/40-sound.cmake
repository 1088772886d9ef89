# The sound runtime's tests: the emulated cards, the kit (mixer, player,
# drivers, detection) and the program's music subsystem.
if(KELVO_TESTS)
  file(GLOB kelvo_sound_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/sound/*.cpp ${CMAKE_SOURCE_DIR}/tests/kit/*.cpp)
  kelvo_add_test(sound_tests ${kelvo_sound_test_sources} LIBS kelvo_program)
  file(GLOB kelvo_music_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/music/*.cpp)
  if(kelvo_music_test_sources)
    kelvo_add_test(music_tests ${kelvo_music_test_sources} LIBS kelvo_program)
  endif()
endif()
if(KELVO_BENCH)
  kelvo_add_bench(sound_bench ${CMAKE_SOURCE_DIR}/bench/sound_bench.cpp)
endif()
