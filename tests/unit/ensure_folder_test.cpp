/*
 * Compares the ordered folder paths that EnsureFolderRequests derives from one path, in which
 * forward slashes have become backslashes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/ensure_folder.h"

namespace {

using Requests = std::vector<std::u16string>;

TEST(EnsureFolderTest, RequestsEveryLevelAfterTheDriveAndTheWholePathAgain) {
  // The first separator yields no request, so a\b gives one path. Length counts in UTF-16 units:
  // 中文 has two, below three, and gives nothing.
  const struct {
    const char* path;
    Requests expected;
  } cases[] = {
      {"D:\\host\\插件数据\\Tovrel\\",
       {u"D:\\host", u"D:\\host\\插件数据", u"D:\\host\\插件数据\\Tovrel", u"D:\\host\\插件数据\\Tovrel\\"}},
      {"D:/host/a/", {u"D:\\host", u"D:\\host\\a", u"D:\\host\\a\\"}},
      {"D:\\host", {u"D:\\host"}},
      {"abc", {u"abc"}},
      {"a\\b", {u"a\\b"}},
      {"\\\\srv\\share", {u"\\", u"\\\\srv", u"\\\\srv\\share"}},
      {"", {}},
      {"ab", {}},
      {"中文", {}},
      {"中文夹", {u"中文夹"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tovrel::EnsureFolderRequests(c.path), c.expected) << c.path;
}

}  // namespace
