#pragma once

#include <string>

#include <gtest/gtest.h>

namespace talvo::test {

// Names each case of a table after its `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

}  // namespace talvo::test
