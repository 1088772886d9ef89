if(KELVO_TESTS)
  add_test(NAME host_headers_stay_in_platform COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-host-headers)
  add_test(NAME tests_have_readable_names
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-test-names ${CMAKE_BINARY_DIR} ${CMAKE_CTEST_COMMAND})
endif()
