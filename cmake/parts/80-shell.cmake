if(KELVO_TESTS)
  kelvo_glob(shell_test_sources tests/shell)
  kelvo_add_test(shell_tests ${shell_test_sources} LIBS kelvo_program)
endif()
