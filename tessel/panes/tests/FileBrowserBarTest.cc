#include <gtest/gtest.h>
namespace {
TEST(FileBrowserBarTest, Placeholder) {}
}
