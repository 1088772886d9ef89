if(KELVO_TESTS)
  add_test(NAME host_headers_stay_in_platform COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-host-headers)
endif()
