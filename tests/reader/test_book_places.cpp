// Books of a folder read as a series, and the places (book and page) the
// recent books and the bookmarks name: real files in a temporary folder.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BookFolder.h"
#include "BookPlaces.h"
#include "TestFiles.h"

namespace {

// vol1, vol2 and vol10 of mixed types, in natural order, with files that are
// no books and a folder named like one between them.
TEST(BookFolder, NeighboursFollowNaturalOrderOfBooksOnly)
{
    CTempDir dir;
    for (const char* name : {"vol1.cbz", "Vol2.ZTK", "vol10.zip", "notes.txt", "vol3.png", "vol1.cbz.part"})
        ASSERT_TRUE(WriteFile(dir.File(name), "x"));
    ASSERT_EQ(std::system(("mkdir '" + dir.File("vol5.cbz") + "'").c_str()), 0);
    const struct
    {
        const char* from;
        int direction;
        const char* expected;  // empty: none
    } cases[] = {
        {"vol1.cbz", 1, "Vol2.ZTK"}, {"Vol2.ZTK", 1, "vol10.zip"}, {"vol10.zip", 1, ""},
        {"vol10.zip", -1, "Vol2.ZTK"}, {"Vol2.ZTK", -1, "vol1.cbz"}, {"vol1.cbz", -1, ""},
        // A file of another type, opened anyway, still finds its place.
        {"vol3.png", 1, "vol10.zip"}, {"vol3.png", -1, "Vol2.ZTK"},
        {"gone.cbz", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.direction);
        const wxString expected = *c.expected ? wxString(dir.File(c.expected)) : wxString();
        EXPECT_EQ(NeighbourBook(dir.File(c.from), c.direction), expected);
    }
}

TEST(BookPlaces, MissingBooksAreDroppedAndTheListTrimmed)
{
    CTempDir dir;
    for (const char* name : {"a.cbz", "b.cbz", "c.cbz"})
        ASSERT_TRUE(WriteFile(dir.File(name), "x"));
    const std::vector<SBookPlace> places = {{dir.File("a.cbz"), 4}, {dir.File("gone.cbz"), 0},
                                            {dir.File("b.cbz"), 0}, {dir.File("c.cbz"), 9}};
    const struct
    {
        size_t limit;
        std::vector<wxString> names;
    } cases[] = {
        {10, {"a.cbz, page 5", "b.cbz, page 1", "c.cbz, page 10"}},
        {2, {"a.cbz, page 5", "b.cbz, page 1"}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        std::vector<wxString> names;
        for (const SBookPlace& place : ExistingPlaces(places, c.limit))
            names.push_back(PlaceName(place));
        EXPECT_EQ(names, c.names);
    }
    EXPECT_EQ(BookDisplayName("C:\\books\\a.zip"), "a.zip");
    EXPECT_EQ(BookDisplayName("/home/u/a\\b.zip"), "a\\b.zip");
}

}  // namespace
