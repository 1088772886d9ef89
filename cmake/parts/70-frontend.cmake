# The host front ends and the `kelvo` executable.
#
# kelvo_frontend: options, key scripts, the headless runner, PNG and text
# dumps; no SDL, so tests and tools link it freely. `kelvo` adds main.cpp and,
# with KELVO_WINDOW, the SDL window (and host audio) from frontend/sdl_*.cpp.

file(GLOB kelvo_frontend_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/*.cpp)
list(FILTER kelvo_frontend_sources EXCLUDE REGEX "/(sdl_[^/]*|main)\\.cpp$")
find_package(PNG REQUIRED)
add_library(kelvo_frontend STATIC ${kelvo_frontend_sources})
target_link_libraries(kelvo_frontend PUBLIC kelvo_program PNG::PNG)
target_compile_definitions(kelvo_frontend PRIVATE KELVO_VERSION="${PROJECT_VERSION}")

file(GLOB kelvo_sdl_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/sdl_*.cpp)
if(KELVO_WINDOW)
  find_package(SDL2 REQUIRED)
  add_executable(kelvo ${CMAKE_SOURCE_DIR}/frontend/main.cpp ${kelvo_sdl_sources})
  target_link_libraries(kelvo PRIVATE kelvo_frontend SDL2::SDL2)
  target_compile_definitions(kelvo PRIVATE KELVO_WINDOW=1)
else()
  add_executable(kelvo ${CMAKE_SOURCE_DIR}/frontend/main.cpp)
  target_link_libraries(kelvo PRIVATE kelvo_frontend)
endif()
set_target_properties(kelvo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(KELVO_TESTS)
  file(GLOB kelvo_frontend_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/frontend/*.cpp)
  kelvo_add_test(frontend_tests ${kelvo_frontend_tests} LIBS kelvo_frontend)
endif()
