// The page preparation on its own, without a window: pages asked for while
// the book is opened, turned, jumped in, resized and closed, and the preparer
// destroyed with both workers busy. Built under AddressSanitizer with the
// other tests, and under ThreadSanitizer by scripts/test.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageLayout.h"
#include "PagePreparer.h"
#include "TestPictures.h"

namespace {

constexpr int kPages = 8;

// The colour of page i, red, green and blue.
std::vector<unsigned char> Colour(int i)
{
    return {static_cast<unsigned char>(40 + i * 53 % 180), static_cast<unsigned char>(40 + i * 97 % 180),
            static_cast<unsigned char>(40 + i * 151 % 180)};
}

// The real size of page i: JPEG pages (even) are larger than JPEG XR ones.
wxSize FullSize(int i)
{
    return i % 2 ? wxSize(480, 720) : wxSize(1200, 1800);
}

// A ZIP book of kPages solid pages made by zip, their entries in page order:
// JPEG pages written by ImageMagick, JPEG XR pages by JxrEncApp.
std::string MixedBook(const CTempDir& dir)
{
    std::string names;
    for (int i = 0; i < kPages; ++i) {
        const std::vector<unsigned char> colour = Colour(i);
        char name[32];
        std::snprintf(name, sizeof name, "p%04d.%s", i, i % 2 ? "jxr" : "jpg");
        if (i % 2) {
            const SPicture picture = SolidPicture(FullSize(i).x, FullSize(i).y, colour[0], colour[1], colour[2]);
            const std::string encoded = EncodeJxr(dir, "page" + std::to_string(i), picture);
            EXPECT_EQ(std::rename(encoded.c_str(), dir.File(name).c_str()), 0);
        } else {
            char command[256];
            std::snprintf(command, sizeof command, "convert -size %dx%d 'xc:rgb(%d,%d,%d)' '%s'", FullSize(i).x,
                          FullSize(i).y, colour[0], colour[1], colour[2], dir.File(name).c_str());
            EXPECT_EQ(std::system(command), 0) << command;
        }
        names += std::string(" ") + name;
    }
    const std::string command = "cd '" + dir.Path() + "' && zip -q -0 book.zip" + names;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir.File("book.zip");
}

// The prepared page is page, made for view: the size the view draws it at,
// turned, in its colour.
void ExpectPage(const SPreparedPage& prepared, int page, const SPageView& view)
{
    ASSERT_TRUE(prepared.ok) << prepared.reason;
    EXPECT_EQ(prepared.page, page);
    EXPECT_TRUE(prepared.view == view);
    EXPECT_EQ(prepared.picture.fullSize, FullSize(page));
    const wxSize drawn = DrawnSize(view, FullSize(page));
    EXPECT_EQ(prepared.picture.size, view.rotation % 2 ? wxSize(drawn.y, drawn.x) : drawn);
    const wxSize size = prepared.picture.size;
    const unsigned char* centre = prepared.picture.pixels.get() + (size_t(size.y / 2) * size.x + size.x / 2) * 3;
    const std::vector<unsigned char> colour = Colour(page);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], colour[c], 10) << "channel " << c;
}

TEST(PreparerStress, OpenTurnJumpResizeAndCloseWhileBothWorkersRun)
{
    const CTempDir dir;
    const std::string book = MixedBook(dir);
    std::atomic<int> readySignals{0};
    std::mt19937 random(23);
    const wxSize areas[] = {{300, 200}, {700, 500}, {120, 90}};
    int taken = 0;
    for (int round = 0; round < 12; ++round) {
        CPagePreparer preparer([&readySignals] { ++readySignals; });
        preparer.Open(book);
        int page = 0;
        for (int step = 0; step < 24; ++step) {
            SPageView view;
            view.mode = random() % 4 ? EViewMode::Fit : EViewMode::RealSize;
            if (view.mode == EViewMode::Fit)
                view.area = areas[random() % 3];  // resized
            view.rotation = static_cast<int>(random() % 4);
            page = random() % 3 ? (page + 1) % kPages : static_cast<int>(random() % kPages);  // turn or jump
            const int next = (page + 1) % kPages;
            preparer.Want({{page, page}, {next, next}}, view);
            SPreparedPage prepared;
            // Some pages are waited for, most are taken only when ready.
            if (preparer.Take({page, page}, view, &prepared, step % 3 == 0 ? 60000 : 0)) {
                ExpectPage(prepared, page, view);
                ++taken;
                preparer.Keep(std::move(prepared));
            }
            if (step % 8 == 7) {
                preparer.Close();
                preparer.Open(book);
            }
        }
    }  // each preparer destroyed with work in flight
    EXPECT_GE(taken, 12 * 8);
    EXPECT_GT(readySignals.load(), 0);
    // Workers let go with their work end on their own.
    EXPECT_TRUE(CPagePreparer::WaitForRunningWorkers(60000));
}

}  // namespace
