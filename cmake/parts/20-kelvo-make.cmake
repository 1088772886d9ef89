# The tools' toolkit and kelvo-make, the magazine maker's tool: its library
# (the issue side: build, list, unpack), the executable (the music commands'
# module_*.cpp join it here and from cmake/parts/30-*.cmake), the picture
# generator, the sample issue built into ${CMAKE_BINARY_DIR}/kelvo17.exe,
# tests and benchmark.
find_package(tomlplusplus QUIET)
if(NOT TARGET tomlplusplus::tomlplusplus)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)
  add_library(tomlplusplus::tomlplusplus ALIAS PkgConfig::TOMLPLUSPLUS)
endif()

# The tools' shared toolkit: whole files, atomic writes, errors with file,
# line and column, the option parser. It depends on nothing of the reader;
# the tools of the other parts link it by name.
file(GLOB kelvo_toolkit_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/toolkit/*.cpp)
add_library(kelvo_toolkit STATIC ${kelvo_toolkit_sources})
target_include_directories(kelvo_toolkit PUBLIC ${CMAKE_SOURCE_DIR})
file(GLOB kelvo_toolkit_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/toolkit/*.cpp)
if(KELVO_TESTS AND kelvo_toolkit_test_sources)
  kelvo_add_test(toolkit_tests ${kelvo_toolkit_test_sources} LIBS kelvo_toolkit)
endif()

file(GLOB kelvo_make_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/kelvo-make/*.cpp)
list(FILTER kelvo_make_sources EXCLUDE REGEX "/(main|module_[^/]*)\\.cpp$")
add_library(kelvo_make_lib STATIC ${kelvo_make_sources})
target_link_libraries(kelvo_make_lib PUBLIC kelvo_toolkit tomlplusplus::tomlplusplus)
target_compile_definitions(kelvo_make_lib PUBLIC KELVO_VERSION="${PROJECT_VERSION}")

file(GLOB kelvo_make_module_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/kelvo-make/module_*.cpp)
add_executable(kelvo-make ${CMAKE_SOURCE_DIR}/tools/kelvo-make/main.cpp ${kelvo_make_module_sources})
target_link_libraries(kelvo-make PRIVATE kelvo_make_lib kelvo_program)
target_compile_definitions(kelvo-make PRIVATE KELVO_VERSION="${PROJECT_VERSION}")
set_target_properties(kelvo-make PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Our own pictures for the sample issue, drawn at build time.
add_executable(kelvo-picgen ${CMAKE_SOURCE_DIR}/tools/picgen/picgen.cpp)
target_link_libraries(kelvo-picgen PRIVATE kelvo_make_lib)
set(kelvo_pictures_dir ${CMAKE_BINARY_DIR}/generated/pictures)
set(kelvo_pictures ${kelvo_pictures_dir}/fractal.pcx ${kelvo_pictures_dir}/harbour.pcx
                   ${kelvo_pictures_dir}/plasma.pcx)
add_custom_command(
  OUTPUT ${kelvo_pictures}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kelvo_pictures_dir}
  COMMAND kelvo-picgen ${kelvo_pictures_dir}
  DEPENDS kelvo-picgen
  COMMENT "Drawing the sample issue's pictures")

# The sample issue, beside the reader, as part of ALL.
file(GLOB_RECURSE kelvo_magazine_sources CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/magazine/*.toml ${CMAKE_SOURCE_DIR}/magazine/*.txt
     ${CMAKE_SOURCE_DIR}/magazine/*.ans ${CMAKE_SOURCE_DIR}/magazine/*.bin)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/kelvo17.exe
  COMMAND kelvo-make build ${CMAKE_SOURCE_DIR}/magazine/issue.toml
          -o ${CMAKE_BINARY_DIR}/kelvo17.exe --search ${kelvo_pictures_dir}
  DEPENDS kelvo-make ${kelvo_magazine_sources} ${kelvo_pictures}
  COMMENT "Building the sample issue kelvo17.exe")
add_custom_target(sample_issue ALL DEPENDS ${CMAKE_BINARY_DIR}/kelvo17.exe)

file(GLOB kelvo_make_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/make/*.cpp)
if(KELVO_TESTS AND kelvo_make_test_sources)
  # kelvo_program only for the check that the default key is the reader's.
  kelvo_add_test(make_tests ${kelvo_make_test_sources} LIBS kelvo_make_lib kelvo_program)
  add_dependencies(make_tests sample_issue)
endif()
if(KELVO_BENCH AND EXISTS ${CMAKE_SOURCE_DIR}/bench/make_bench.cpp)
  kelvo_add_bench(make_bench ${CMAKE_SOURCE_DIR}/bench/make_bench.cpp)
  target_link_libraries(make_bench PRIVATE kelvo_make_lib)
  target_compile_definitions(make_bench PRIVATE KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                KELVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
endif()

# libFuzzer over kelvo-make's issue reader; build as the content part's note
# says (clang, KELVO_FUZZ=ON), then: build-fuzz/make_fuzz -max_len=40000 CORPUS
if(KELVO_FUZZ)
  kelvo_add_fuzz(make_fuzz ${CMAKE_SOURCE_DIR}/tests/make/fuzz/issue_fuzz.cpp LIBS kelvo_make_lib)
endif()
