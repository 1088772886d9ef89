# The VGA: the ROM font's conversion tool and generated data, the VGA tests
# and the scan-out benchmark.

add_library(kelvo_romfont_lib STATIC tools/romfont/font_text.cpp tools/romfont/psf.cpp)
target_include_directories(kelvo_romfont_lib PUBLIC ${CMAKE_SOURCE_DIR})
add_executable(kelvo-romfont tools/romfont/main.cpp)
target_link_libraries(kelvo-romfont PRIVATE kelvo_romfont_lib kelvo_toolkit)

# The ROM font lives as text art in data/rom_font/ and becomes a C++ array
# inside the platform library.
set(kelvo_rom_font_txt ${CMAKE_SOURCE_DIR}/data/rom_font/cp437-8x16.txt)
set(kelvo_rom_font_cpp ${CMAKE_BINARY_DIR}/generated/rom_font_data.cpp)
add_custom_command(
  OUTPUT ${kelvo_rom_font_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND kelvo-romfont to-cpp ${kelvo_rom_font_txt} ${kelvo_rom_font_cpp}
  DEPENDS kelvo-romfont ${kelvo_rom_font_txt}
  COMMENT "Converting the ROM font")
target_sources(kelvo_platform PRIVATE ${kelvo_rom_font_cpp})

find_package(PNG REQUIRED)

if(KELVO_TESTS)
  file(GLOB kelvo_vga_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/vga/*.cpp)
  kelvo_add_test(vga_tests ${kelvo_vga_test_sources} ${CMAKE_SOURCE_DIR}/platform/frontend/png.cpp
                 LIBS kelvo_platform kelvo_romfont_lib PNG::PNG)
endif()

if(KELVO_BENCH)
  kelvo_add_bench(vga_scanout bench/vga_scanout.cpp)
endif()
