# The display: the converter of the built-in font and frame (kelvo-data), the
# generated data it makes for the program, the display tests, the golden
# frame and the benchmark.

add_library(kelvo_data_text STATIC
  ${CMAKE_SOURCE_DIR}/tools/kelvo-data/text_lines.cpp
  ${CMAKE_SOURCE_DIR}/tools/kelvo-data/font_text.cpp
  ${CMAKE_SOURCE_DIR}/tools/kelvo-data/frame_text.cpp)
target_include_directories(kelvo_data_text PUBLIC ${CMAKE_SOURCE_DIR})

add_executable(kelvo-data ${CMAKE_SOURCE_DIR}/tools/kelvo-data/main.cpp)
target_link_libraries(kelvo-data PRIVATE kelvo_data_text)

set(kelvo_generated_data ${CMAKE_BINARY_DIR}/generated/data)
add_custom_command(
  OUTPUT ${kelvo_generated_data}/custom_font.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kelvo_generated_data}
  COMMAND kelvo-data font ${CMAKE_SOURCE_DIR}/data/font/custom_font.txt ${kelvo_generated_data}/custom_font.cpp
  DEPENDS kelvo-data ${CMAKE_SOURCE_DIR}/data/font/custom_font.txt
  COMMENT "Converting the custom font")
add_custom_command(
  OUTPUT ${kelvo_generated_data}/frame_screen.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kelvo_generated_data}
  COMMAND kelvo-data frame ${CMAKE_SOURCE_DIR}/data/frame/frame_screen.txt ${kelvo_generated_data}/frame_screen.cpp
  DEPENDS kelvo-data ${CMAKE_SOURCE_DIR}/data/frame/frame_screen.txt
  COMMENT "Converting the frame screen")
target_sources(kelvo_program PRIVATE
  ${kelvo_generated_data}/custom_font.cpp
  ${kelvo_generated_data}/frame_screen.cpp)

if(KELVO_TESTS)
  kelvo_add_test(display_data_test ${CMAKE_SOURCE_DIR}/tests/display/data_text_test.cpp
    LIBS kelvo_data_text kelvo_program)
  kelvo_add_test(display_test
    ${CMAKE_SOURCE_DIR}/tests/display/attributes_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/display/text_mode_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/display/fades_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/display/clock_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/display/picture_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/display/font_art_test.cpp
    LIBS kelvo_program)
endif()

if(KELVO_BENCH)
  kelvo_add_bench(display_bench ${CMAKE_SOURCE_DIR}/bench/display_bench.cpp)
endif()

# The golden frame: a headless run's screen after the fade-in, compared with
# tests/golden/frame.png; kelvo-golden --regenerate rewrites that picture
# (and the song trace of 30-music-tools.cmake).
# It needs the front end, whose part comes later: deferred to the end.
function(kelvo_display_golden_frame)
  if(NOT TARGET kelvo_frontend)
    return()
  endif()
  add_library(kelvo_golden_frame STATIC ${CMAKE_SOURCE_DIR}/tests/golden/golden_frame.cpp)
  target_link_libraries(kelvo_golden_frame PUBLIC kelvo_frontend)
  add_executable(kelvo-golden ${CMAKE_SOURCE_DIR}/tools/kelvo-golden/main.cpp)
  target_link_libraries(kelvo-golden PRIVATE kelvo_golden_frame kelvo_golden_song)
  target_compile_definitions(kelvo-golden PRIVATE KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(KELVO_TESTS)
    kelvo_add_test(golden_frame_test ${CMAKE_SOURCE_DIR}/tests/golden/golden_frame_test.cpp LIBS kelvo_golden_frame)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kelvo_display_golden_frame)
