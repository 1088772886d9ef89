# The magazine content: its tests (with their own archive writer), the
# benchmark, and the libFuzzer target over an arbitrary "kelvo17.exe".

set(kelvo_content_fixture_sources
    ${CMAKE_SOURCE_DIR}/tests/content/archive_writer.cpp
    ${CMAKE_SOURCE_DIR}/tests/content/reader_fixture.cpp)

if(KELVO_TESTS)
  file(GLOB kelvo_content_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/content/*_test.cpp)
  kelvo_add_test(content_tests ${kelvo_content_test_sources} ${kelvo_content_fixture_sources} LIBS kelvo_program)
  # One test reads the sample issue that kelvo-make builds beside the reader.
  if(TARGET sample_issue)
    add_dependencies(content_tests sample_issue)
  endif()
endif()

if(KELVO_BENCH)
  kelvo_add_bench(content_bench ${CMAKE_SOURCE_DIR}/bench/content_bench.cpp ${kelvo_content_fixture_sources})
endif()

# Build with clang and the sanitizers on everything, in a build directory of
# its own, e.g.
#   cmake -S . -B build-fuzz -DKELVO_FUZZ=ON -DKELVO_TESTS=OFF -DKELVO_BENCH=OFF \
#     -DKELVO_WINDOW=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
#     -DKELVO_WERROR=OFF \
#     -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
#   cmake --build build-fuzz --target content_fuzz content_load_fuzz content_fuzz_seeds
#   build-fuzz/content_fuzz_seeds seeds && build-fuzz/content_fuzz -max_len=20000 corpus seeds
if(KELVO_FUZZ)
  # Coverage guidance from the reader's code only: instrumenting the emulated
  # PC too would cost most of the run in its per-byte check points.
  # Edge coverage only: comparison tracing in the page loops would cost more
  # than it finds in a format with no magic numbers.
  target_compile_options(kelvo_program PRIVATE -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp)
  kelvo_add_fuzz(content_fuzz ${CMAKE_SOURCE_DIR}/fuzz/content_fuzz.cpp
                 ${CMAKE_SOURCE_DIR}/tests/content/reader_fixture.cpp LIBS kelvo_program)
  # The same without the slides: every entry loaded and drawn, far faster.
  kelvo_add_fuzz(content_load_fuzz ${CMAKE_SOURCE_DIR}/fuzz/content_fuzz.cpp
                 ${CMAKE_SOURCE_DIR}/tests/content/reader_fixture.cpp LIBS kelvo_program)
  target_compile_definitions(content_load_fuzz PRIVATE KELVO_FUZZ_NO_SLIDES)
  add_executable(content_fuzz_seeds ${CMAKE_SOURCE_DIR}/fuzz/make_seeds.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/content/archive_writer.cpp)
  target_include_directories(content_fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR})
endif()
