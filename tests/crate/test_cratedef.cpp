// Entry records, the entry list, and the layer's text, time and path routines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "CrateDef.h"
#include "CrateTarget.h"
#include "TestText.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::string Diag(int line)
{
    return ::Diag("crate/CrateDef", line);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(FileItem, NarrowNameUsesBackslashesAndLosesTrailingReturns)
{
    SCrateFileItem item;
    ASSERT_EQ(item.SetName("a/b/c.jpg\r\r", 0), 1);
    EXPECT_STREQ(item.fileName, "a\\b\\c.jpg");
    EXPECT_STREQ(item.fileNameW, L"a\\b\\c.jpg");
}

TEST(FileItem, EmptyNamesAreRefused)
{
    SCrateFileItem item;
    CaptureStderr();
    EXPECT_EQ(item.SetName("", 0), 0);
    EXPECT_EQ(item.SetName(L"", 0), 0);
    EXPECT_EQ(GetCapturedStderr(), Diag(121) + Diag(138));
}

TEST(FileItem, UnicodeNamesRoundTripThroughBothForms)
{
    const struct
    {
        const char* utf8;
        const wchar_t* wide;
    } cases[] = {
        {"\xEB\xA7\x8C\xED\x99\x94/\xEC\xB1\x85.jpg", L"\uB9CC\uD654\\\uCC45.jpg"},  // Korean
        {"\xE6\xBC\xAB\xE7\x94\xBB/\xE6\x9C\xAC.png", L"\u6F2B\u753B\\\u672C.png"},  // Japanese
    };
    for (const auto& c : cases) {
        SCrateFileItem fromNarrow;
        ASSERT_EQ(fromNarrow.SetName(c.utf8, 0), 1);
        EXPECT_STREQ(fromNarrow.fileNameW, c.wide);
        SCrateFileItem fromWide;
        ASSERT_EQ(fromWide.SetName(c.wide, 0), 1);
        EXPECT_STREQ(fromWide.fileName, fromNarrow.fileName);
    }
}

TEST(FileList, GrowsPastItsFirstBlockInOrder)
{
    CCrateFileList list;
    for (int i = 0; i < 1025; ++i) {
        SCrateFileItem* item = new SCrateFileItem;
        item->crc = i;
        list.Add(item);
    }
    ASSERT_EQ(list.GetCount(), 1025);
    for (int i = 0; i < 1025; ++i)
        ASSERT_EQ(list.GetItem(i)->crc, static_cast<uint32_t>(i));
    CaptureStderr();
    EXPECT_EQ(list.GetItem(1025), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);
    list.Add(nullptr);
    EXPECT_EQ(GetCapturedStderr(), Diag(491) + Diag(491) + Diag(399));
}

TEST(FileList, FindByNameFoldsOnlyAsciiInTheNarrowForm)
{
    CCrateFileList list;
    for (const char* name : {"dir/x.png", "pic.jpg", "\xC3\xA9t\xC3\xA9.jpg"}) {
        SCrateFileItem* item = new SCrateFileItem;
        item->SetName(name, 0);
        list.Add(item);
    }
    EXPECT_EQ(list.FindByName("PIC.JPG"), 1);
    EXPECT_EQ(list.FindByName("DIR\\X.PNG"), 0);
    EXPECT_EQ(list.FindByName("\xC3\x89t\xC3\x89.jpg"), -1);  // upper-case E acute differs in a high byte
    EXPECT_EQ(list.FindByName(L"PIC.JPG"), 1);
    EXPECT_EQ(list.FindByName(L"none.jpg"), -1);
}

TEST(Text, WideToNarrowCountsTheTerminator)
{
    char out[32];
    EXPECT_EQ(WideToNarrow(0, 0, L"abc", -1, out, sizeof out, nullptr, nullptr), 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(WideToNarrow(0, 0, L"", -1, out, sizeof out, nullptr, nullptr), 1);
    EXPECT_EQ(WideToNarrow(0, 0, L"abcdef", 3, out, sizeof out, nullptr, nullptr), 3);
    EXPECT_STREQ(out, "abc");
}

TEST(Text, WideToNarrowWritesUtf8AndJoinsSurrogatePairs)
{
    char out[32];
    WideToNarrow(0, 0, L"\uCC45", -1, out, sizeof out, nullptr, nullptr);
    EXPECT_STREQ(out, "\xEC\xB1\x85");
    const wchar_t pair[] = {0xD83D, 0xDCD6, 0};  // U+1F4D6 as UTF-16 units
    WideToNarrow(0, 0, pair, -1, out, sizeof out, nullptr, nullptr);
    EXPECT_STREQ(out, "\xF0\x9F\x93\x96");
}

// Bytes that are not UTF-8 map to U+100000 + byte and back, in the layer's
// conversions and in the names of files on disk alike.
TEST(Text, NarrowToWideKeepsBytesThatAreNotUtf8)
{
    const wchar_t raw = kRawByteBase;
    const struct
    {
        const char* narrow;
        std::wstring wide;
    } cases[] = {
        {"plain.jpg", L"plain.jpg"},
        {"\xEC\xB1\x85", L"\uCC45"},
        {"\x81\x40.jpg", std::wstring{raw + 0x81, 0x40} + L".jpg"},  // a Shift-JIS byte pair
        {"\xC3", std::wstring{raw + 0xC3}},                           // a sequence cut short
        {"\xE0\x80\xAF", std::wstring{raw + 0xE0, raw + 0x80, raw + 0xAF}},  // an overlong slash
        {"caf\xE9.zip", L"caf" + std::wstring{raw + 0xE9} + L".zip"},  // Latin-1
        {"\xB1\xE8.zip", std::wstring{raw + 0xB1, raw + 0xE8} + L".zip"},  // CP949
    };
    for (const auto& c : cases) {
        wchar_t out[32];
        EXPECT_EQ(NarrowToWide(0, 0, c.narrow, -1, out, 32), static_cast<int>(c.wide.size()) + 1);
        EXPECT_EQ(std::wstring(out), c.wide) << c.narrow;
        char back[64];
        WideToNarrow(0, 0, out, -1, back, sizeof back, nullptr, nullptr);
        EXPECT_STREQ(back, c.narrow);
        EXPECT_EQ(NarrowName(out), c.narrow);
    }
}

// The rule is one-to-one: only bytes that are not UTF-8 map into the raw
// range, and only the characters they become map back to bytes. Any other
// character of that range is an ordinary character, written as its UTF-8, so
// it can never become a '/', '.', NUL or control byte; a valid sequence that
// spells one reads back as the bytes it is.
TEST(Text, RawByteRuleIsOneToOne)
{
    const wchar_t raw = kRawByteBase;
    const struct
    {
        std::wstring wide;
        std::string narrow;
    } toNarrow[] = {
        {{raw + 0x2E, raw + 0x2E, raw + 0x2F, L'x'}, "\xF4\x80\x80\xAE\xF4\x80\x80\xAE\xF4\x80\x80\xAFx"},
        {{raw + 0x2F, L'e'}, "\xF4\x80\x80\xAF" "e"},
        {{raw, L'z'}, "\xF4\x80\x80\x80z"},          // no NUL
        {{raw + 0x0A}, "\xF4\x80\x80\x8A"},           // no line feed
        {{raw + 0x7F}, "\xF4\x80\x81\xBF"},
        {{raw + 0x80, raw + 0xFF}, "\x80\xFF"},        // bytes that were not UTF-8
        {{raw + 0x100}, "\xF4\x80\x84\x80"},
        {{0xDBC0, 0xDC2E}, "\xF4\x80\x80\xAE"},       // U+10002E as a UTF-16 pair
    };
    for (const auto& c : toNarrow) {
        char out[64];
        WideToNarrow(0, 0, c.wide.c_str(), -1, out, sizeof out, nullptr, nullptr);
        EXPECT_EQ(std::string(out), c.narrow);
        EXPECT_EQ(NarrowName(c.wide.c_str()), c.narrow);
    }
    // Every narrow text reads back as the same bytes, also one spelling a
    // character of the raw range in UTF-8, which reads as its four bytes.
    const struct
    {
        std::string narrow;
        std::wstring wide;
    } toWide[] = {
        {"\xF4\x80\x80\xAE", {raw + 0xF4, raw + 0x80, raw + 0x80, raw + 0xAE}},
        {"\xF4\x80\x82\x80", {raw + 0xF4, raw + 0x80, raw + 0x82, raw + 0x80}},
        {"a\xE9/\xC3\xA9\xF4\x8F\xBF\xBF", {L'a', raw + 0xE9, L'/', 0xE9, 0x10FFFF}},
    };
    for (const auto& c : toWide) {
        EXPECT_EQ(NarrowToWideString(c.narrow), c.wide) << c.narrow;
        char back[64];
        WideToNarrow(0, 0, c.wide.c_str(), -1, back, sizeof back, nullptr, nullptr);
        EXPECT_EQ(std::string(back), c.narrow);
        EXPECT_EQ(NarrowName(c.wide.c_str()), c.narrow);
    }
}

TEST(Text, SmallRoutines)
{
    EXPECT_EQ(LastChar(L""), 0);
    EXPECT_EQ(LastChar(""), 0);
    EXPECT_EQ(LastChar("ab\xFF"), 0xFF);
    EXPECT_EQ(CompareNoCase("ABC", "abc"), 0);
    EXPECT_LT(CompareNoCase("abc", "abd"), 0);
    char lower[] = "AbC\xC3\x89";
    EXPECT_STREQ(MakeLower(lower), "abc\xC3\x89");
    const uint16_t units[] = {'X', 'Y', 0, 'Z'};
    wchar_t* wide = Utf16ToWide(units);
    EXPECT_STREQ(wide, L"XY");
    std::free(wide);
    CaptureStderr();
    TrimTrailingCR(static_cast<char*>(nullptr));
    TrimTrailingCR(static_cast<wchar_t*>(nullptr));
    EXPECT_EQ(GetCapturedStderr(), Diag(298) + Diag(313));
}

TEST(Paths, IsSafePathRefusesParentSteps)
{
    const struct
    {
        const wchar_t* path;
        int safe;
    } cases[] = {
        {L"out/../x", 0}, {L"out\\..\\x", 0}, {L"../x", 0}, {L"out/..x", 1}, {L"out/x..", 1}, {L"out", 1},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        EXPECT_EQ(IsSafePath(c.path), c.safe);
        EXPECT_EQ(GetCapturedStderr(), c.safe ? "" : Diag(234));
    }
}

// Entry names become the steps below a target folder: never absolute, never
// climbing, control characters replaced, raw bytes given back as they were.
TEST(Paths, SplitEntryNameGivesTheStepsBelowTheFolder)
{
    const std::wstring raw{L'c', L'a', L'f', kRawByteBase + 0xE9};
    const struct
    {
        std::wstring name;
        std::vector<std::string> steps;  // empty: refused
    } cases[] = {
        {L"a\\b.jpg", {"a", "b.jpg"}},
        {L"a//./b/", {"a", "b"}},
        {L"..x/y..", {"..x", "y.."}},
        {L"ctl\nname\x1b", {"ctl_name_"}},
        {raw, {"caf\xE9"}},
        {L"../x", {}},
        {L"a/../b", {}},
        {L"a\\..", {}},
        {L"/abs", {}},
        {L"\\abs", {}},
        // Characters of the raw range are no separators nor dots on disk.
        {{kRawByteBase + 0x2E, kRawByteBase + 0x2E, kRawByteBase + 0x2F, L'x'},
         {"\xF4\x80\x80\xAE\xF4\x80\x80\xAE\xF4\x80\x80\xAFx"}},
        {{kRawByteBase + 0x2F, L'e'}, {"\xF4\x80\x80\xAF" "e"}},
        {{L'a', kRawByteBase + 0x5C, L'b'}, {"a\xF4\x80\x81\x9C" "b"}},
        {L"./.", {}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> steps;
        EXPECT_EQ(SplitEntryName(c.name.c_str(), steps), c.steps.empty() ? 0 : 1);
        if (!c.steps.empty()) {
            EXPECT_EQ(steps, c.steps);
        }
    }
}

TEST(Paths, MakeFoldersCreatesTheChainOfAFilePath)
{
    const std::string base = testing::TempDir() + "razu_folders_" + std::to_string(getpid());
    CaptureStderr();
    EXPECT_EQ(MakeFolders(Widen(base + "/x\\y/file.jpg").c_str()), 0);  // a file path: its folders only
    GetCapturedStderr();
    EXPECT_TRUE(IsFolder(base + "/x/y"));
    EXPECT_FALSE(IsFolder(base + "/x/y/file.jpg"));
    EXPECT_EQ(MakeFolders(Widen(base + "/x/y/").c_str()), 1);
    EXPECT_EQ(GetPathAttributes(Widen(base + "/x").c_str()), 0x10);
    EXPECT_EQ(GetPathAttributes(Widen(base + "/none").c_str()), -1);
    EXPECT_EQ(std::system(("rm -rf " + base).c_str()), 0);
}

TEST(Times, DosTimeFieldsAreReadAsLocalTime)
{
    const auto stamp = [](int year, int month, int day, int hour, int minute, int second2) {
        return static_cast<uint32_t>(((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) |
                                     (minute << 5) | second2);
    };
    const struct
    {
        uint32_t dos;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {stamp(2009, 1, 13, 16, 30, 10), 2009, 1, 13, 16, 30, 20},
        {stamp(2001, 6, 2, 8, 63, 0), 2001, 6, 2, 8, 59, 0},  // minute 63 stops at 59
        {stamp(1980, 1, 1, 0, 0, 0), 1980, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::time_t t = DosTimeToTime(c.dos);
        std::tm local{};
        localtime_r(&t, &local);
        EXPECT_EQ(local.tm_year + 1900, c.year);
        EXPECT_EQ(local.tm_mon + 1, c.month);
        EXPECT_EQ(local.tm_mday, c.day);
        EXPECT_EQ(local.tm_hour, c.hour);
        EXPECT_EQ(local.tm_min, c.minute);
        EXPECT_EQ(local.tm_sec, c.second);
    }
}
