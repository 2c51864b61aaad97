/*
 * Checks the path helpers: trailing-slash stripping that keeps a lone root, TidyPath trimming, and
 * splitting a path into folder, name and extension.
 */
#include "base/Paths.h"

#include <gtest/gtest.h>

using namespace ovalis;

namespace {

TEST(Paths, StripTidyAndParts)
{
    EXPECT_EQ("/", StripTrailingBackslash("/"));
    EXPECT_EQ("/data/skulls", StripTrailingBackslash("/data/skulls/"));
    EXPECT_EQ("/data", StripTrailingBackslash("/data"));
    EXPECT_EQ("/a/b/c", TidyPath("  /a//b/c\t"));
    EXPECT_EQ("/a//b", TidyPath("/a///b"));
    EXPECT_EQ("/data/", ExtractFilePath("/data/wings.lmk"));
    EXPECT_EQ("wings.lmk", ExtractFileName("/data/wings.lmk"));
    EXPECT_EQ(".lmk", ExtractFileExt("/data/wings.lmk"));
    // A dot in a folder name gives no extension.
    EXPECT_EQ("", ExtractFileExt("/data.d/wings"));
}

} // namespace
