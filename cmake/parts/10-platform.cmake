# The emulated PC's devices: tests.
if(KELVO_TESTS)
  file(GLOB platform_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform/*.cpp)
  if(platform_test_sources)
    kelvo_add_test(platform_tests ${platform_test_sources} LIBS kelvo_platform)
  endif()
endif()

if(KELVO_BENCH)
  kelvo_add_bench(machine_bench ${CMAKE_SOURCE_DIR}/bench/machine_bench.cpp)
endif()
