// A name for the current test's fixture directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kelvo::fixture {

inline std::string test_tag() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "_" + info->name();
}

}  // namespace kelvo::fixture
