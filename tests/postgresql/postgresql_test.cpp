// The PostgreSQL provider against a real server.
#include <gtest/gtest.h>

namespace dactyra::test {
namespace {}  // namespace
}  // namespace dactyra::test
