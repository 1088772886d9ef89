# Helpers every folder's CMakeLists.txt uses.

# The .cpp files of this folder (not of its subfolders), sorted.
function(kelvo_sources out)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A GoogleTest executable registered with CTest: kelvo_add_test(name source... LIBS lib...)
function(kelvo_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # GCC 12 at -O3 reports std::vector and std::string code inlined into the
  # tests' byte-building as out of bounds or overlapping (GCC bugs 105329 and
  # 105651, false positives in libstdc++); the program's own code keeps them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overread)
  endif()
  target_compile_definitions(${name} PRIVATE KELVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             KELVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # A parameterised case is listed by the name its table gives it, without
  # the parameter's printed value (a byte dump for most case structs).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "KELVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A Google Benchmark program: kelvo_add_bench(name source... LIBS lib...)
function(kelvo_add_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE KELVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             KELVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# A libFuzzer target (clang, KELVO_FUZZ=ON): kelvo_add_fuzz(name source... LIBS lib...)
function(kelvo_add_fuzz name)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
