// Checks that a call raises the program's exception with one exact message text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/exception.h"

namespace dactyra {

inline void ExpectError(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected \"" << message << "\"";
  } catch (const CException& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

}  // namespace dactyra
