// The one reading order of paths, on disk ('/') and in archives ('\\').

#include <string>

#include <gtest/gtest.h>

#include "NaturalOrder.h"

namespace {

// Each table is in reading order: every pair must compare as its positions do.
void ExpectOrder(const std::vector<std::string>& sorted)
{
    std::vector<std::wstring> wide;
    for (const std::string& path : sorted) {
        std::wstring entry(path.begin(), path.end());
        for (wchar_t& c : entry)
            c = c == L'/' ? L'\\' : c;
        wide.push_back(entry);
    }
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = 0; j < sorted.size(); ++j) {
            EXPECT_EQ(NaturalLess(sorted[i].c_str(), sorted[j].c_str()), i < j) << sorted[i] << " / " << sorted[j];
            EXPECT_EQ(NaturalLess(wide[i].c_str(), wide[j].c_str()), i < j) << sorted[i] << " \\ " << sorted[j];
        }
    }
}

TEST(NaturalOrder, DigitsByValueFoldersTogetherCaseAside)
{
    const std::vector<std::vector<std::string>> tables = {
        {"a/p2.png", "a/p10.png", "a b/p1.png", "a2/x.png", "a10/x.png", "Page1.png", "page01.png", "page2.png",
         "page10.png", "page10a.png", "page10b.png"},
        // A cover named in lower case still comes before pages named in upper case.
        {"cover.jpg", "Page001.jpg", "page002.jpg", "Page010.jpg"},
        // Equal but for case or zeros: a total order all the same.
        {"P1.png", "p1.png", "p01.png", "p001.png"},
        // UTF-8 names after ASCII ones.
        {"z.png", "\xC3\xA9t\xC3\xA9.png", "\xE6\xBC\xAB\xE7\x94\xBB.png"},
    };
    for (const auto& table : tables)
        ExpectOrder(table);
}

}  // namespace
