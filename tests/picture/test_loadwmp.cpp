#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "LoadWMP.h"
#include "TestPictures.h"
#include "WMPDecoder.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// JPEG XR files made once for the whole suite by JxrEncApp.
class LoadWMPImageTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new CTempDir;
        s_rgb = new std::string(EncodeJxr(*s_dir, "rgb", MakePicture(37, 23, 3, 1)));
    }
    static void TearDownTestSuite()
    {
        delete s_rgb;
        delete s_dir;
    }
    static std::vector<unsigned char> Rgb() { return ReadFileBytes(*s_rgb); }

    static CTempDir* s_dir;
    static std::string* s_rgb;
};

CTempDir* LoadWMPImageTest::s_dir = nullptr;
std::string* LoadWMPImageTest::s_rgb = nullptr;

bool Load(wxImage& image, const std::vector<unsigned char>& bytes, size_t size)
{
    return LoadWMPImage(image, bytes.data(), static_cast<int>(size));
}

// The decoded pixels equal JxrDecApp's output in the file's own format (BMP for
// colour, with alpha for 32-bit sources; PNM for grey).
TEST_F(LoadWMPImageTest, DecodesLikeTheReferenceDecoder)
{
    struct SCase
    {
        const char* name;
        int width, height, channels;
        const char* options;
    };
    const SCase cases[] = {
        {"colour", 37, 23, 3, ""},         {"grey", 40, 17, 1, ""},
        {"alpha", 33, 20, 4, ""},          {"column", 1, 40, 3, ""},
        {"lossy", 161, 97, 3, "-q 0.7"},   {"large", 2100, 1500, 3, "-q 0.9"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SPicture picture = MakePicture(c.width, c.height, c.channels, 5);
        const std::string jxr = EncodeJxr(*s_dir, c.name, picture, c.options);
        ASSERT_FALSE(jxr.empty());
        const std::string reference =
            s_dir->File(std::string(c.name) + (c.channels == 1 ? "-ref.pnm" : "-ref.bmp"));
        ASSERT_TRUE(DecodeWithJxrDecApp(jxr, reference));
        SPicture expected;
        ASSERT_TRUE(c.channels == 1 ? ReadPnm(reference, &expected) : ReadBmp(reference, &expected));
        ASSERT_EQ(c.channels == 4 ? 4 : c.channels, expected.channels);

        const std::vector<unsigned char> bytes = ReadFileBytes(jxr);
        wxImage image;
        ASSERT_TRUE(Load(image, bytes, bytes.size()));
        ASSERT_EQ(c.width, image.GetWidth());
        ASSERT_EQ(c.height, image.GetHeight());
        EXPECT_FALSE(image.HasAlpha());
        const std::vector<unsigned char> rgb = ToRgb(expected);
        EXPECT_EQ(0, std::memcmp(rgb.data(), image.GetData(), rgb.size()));
    }
}

// Callers on several threads each decode in a codec process of their own, at
// the same time; each gets its own picture, and a thread's process ends with
// the thread.
TEST_F(LoadWMPImageTest, ThreadsDecodeInCodecProcessesOfTheirOwn)
{
    const std::vector<unsigned char> colour = Rgb();
    const std::vector<unsigned char> grey = ReadFileBytes(EncodeJxr(*s_dir, "threads", MakePicture(30, 12, 1, 2)));
    const std::set<pid_t> before = CodecProcesses();
    int decoded[2] = {0, 0};
    std::set<pid_t> processes[2];
    const auto decodeMany = [](const std::vector<unsigned char>* page, int width, int* count, std::set<pid_t>* seen) {
        for (int i = 0; i < 5; ++i) {
            wxImage image;
            if (LoadWMPImage(image, page->data(), int(page->size())) && image.GetWidth() == width)
                ++*count;
            *seen = CodecProcesses();
        }
    };
    std::thread first(decodeMany, &colour, 37, &decoded[0], &processes[0]);
    std::thread second(decodeMany, &grey, 30, &decoded[1], &processes[1]);
    first.join();
    second.join();
    EXPECT_EQ(5, decoded[0]);
    EXPECT_EQ(5, decoded[1]);
    // Each thread saw its own process beside those there before.
    std::set<pid_t> started;
    for (const std::set<pid_t>& seen : processes) {
        for (const pid_t pid : seen) {
            if (!before.count(pid))
                started.insert(pid);
        }
    }
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(CodecProcesses(), before);  // ended and reaped with their threads
}

// The codec process runs the codec's own program, built beside this one, not
// this program: it starts without loading the toolkit.
TEST_F(LoadWMPImageTest, CodecProcessRunsTheCodecsOwnProgram)
{
    const std::set<pid_t> before = CodecProcesses();
    std::string program;
    std::thread decoding([&] {
        const std::vector<unsigned char> bytes = Rgb();
        wxImage image;
        ASSERT_TRUE(Load(image, bytes, bytes.size()));
        for (const pid_t pid : CodecProcesses()) {
            char path[4096] = {};
            if (!before.count(pid) && readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1) > 0)
                program = path;
        }
    });
    decoding.join();
    EXPECT_EQ(program.substr(program.rfind('/') + 1), kWMPRole);
}

// A thread whose codec hangs (its process stopped, as a hang would leave it)
// holds up no other thread: this thread decodes meanwhile in its own process.
// The hung decode, abandoned, ends and its process is killed and reaped.
TEST_F(LoadWMPImageTest, AHungCodecHoldsUpNoOtherThread)
{
    const std::vector<unsigned char> page = Rgb();
    wxImage image;
    ASSERT_TRUE(LoadWMPImage(image, page.data(), int(page.size())));  // this thread's process started
    const std::set<pid_t> before = CodecProcesses();
    std::atomic<bool> abandoned{false};
    std::atomic<int> stage{0};
    std::atomic<bool> hungDecoded{true};
    std::thread hung([&] {
        wxImage picture;
        LoadWMPImage(picture, page.data(), int(page.size()));
        stage = 1;
        while (stage != 2)
            usleep(1000);
        hungDecoded = LoadWMPImage(picture, page.data(), int(page.size()), wxSize(), &abandoned);
        stage = 3;
    });
    for (int i = 0; i < 60000 && stage != 1; ++i)
        usleep(1000);
    ASSERT_EQ(stage, 1);
    std::set<pid_t> started;
    for (const pid_t pid : CodecProcesses()) {
        if (!before.count(pid))
            started.insert(pid);
    }
    ASSERT_EQ(started.size(), 1u);
    const pid_t stopped = *started.begin();
    ASSERT_EQ(0, kill(stopped, SIGSTOP));
    stage = 2;
    usleep(100000);  // the other thread now waits for its stopped process
    for (int i = 0; i < 3; ++i) {
        image = wxImage();
        EXPECT_TRUE(LoadWMPImage(image, page.data(), int(page.size())));
        EXPECT_EQ(37, image.GetWidth());
    }
    EXPECT_EQ(stage, 2);  // still waiting: this thread did not wait for it
    abandoned = true;
    hung.join();
    EXPECT_FALSE(hungDecoded);
    EXPECT_NE(0, kill(stopped, 0));  // killed and reaped
}

// Reduced decodes equal the reference decoder's reduced decodes (JxrDecApp -T):
// a size to cover of exactly 1/4 or 1/16 of each side (rounded up) gives that
// reduction.
TEST_F(LoadWMPImageTest, ReducedDecodesLikeTheReferenceDecoder)
{
    struct SCase
    {
        const char* name;
        int width, height, channels;
    };
    const SCase cases[] = {{"page", 640, 480, 3}, {"odd", 161, 97, 3}, {"alpha", 90, 70, 4}};
    for (const SCase& c : cases) {
        const std::string jxr = EncodeJxr(*s_dir, c.name, MakePicture(c.width, c.height, c.channels, 9), "-q 0.9");
        ASSERT_FALSE(jxr.empty());
        const std::vector<unsigned char> bytes = ReadFileBytes(jxr);
        for (int reduction : {2, 4}) {
            SCOPED_TRACE(std::string(c.name) + " reduced by " + std::to_string(reduction));
            const std::string reference = s_dir->File(c.name + std::to_string(reduction) + ".bmp");
            ASSERT_TRUE(DecodeWithJxrDecApp(jxr, reference, "-T " + std::to_string(reduction)));
            SPicture expected;
            ASSERT_TRUE(ReadBmp(reference, &expected));
            const int step = 1 << reduction;
            const wxSize fitted((c.width + step - 1) / step, (c.height + step - 1) / step);
            wxImage image;
            ASSERT_TRUE(LoadWMPImage(image, bytes.data(), int(bytes.size()), fitted));
            ASSERT_EQ(fitted, image.GetSize());
            ASSERT_EQ(fitted, wxSize(expected.width, expected.height));
            const std::vector<unsigned char> rgb = ToRgb(expected);
            EXPECT_EQ(0, std::memcmp(rgb.data(), image.GetData(), rgb.size()));
        }
    }
}

// The size to cover picks the smaller native reduction that still covers it in
// both directions.
TEST_F(LoadWMPImageTest, SizeToCoverChoosesTheReduction)
{
    const std::vector<unsigned char> bytes =
        ReadFileBytes(EncodeJxr(*s_dir, "cover", MakePicture(640, 480, 3, 4), "-q 0.9"));
    const struct
    {
        wxSize fitted, decoded;
    } cases[] = {
        {{0, 0}, {640, 480}},      {{-1, 100}, {640, 480}}, {{640, 480}, {640, 480}},
        {{161, 120}, {640, 480}},  {{160, 121}, {640, 480}}, {{160, 120}, {160, 120}},
        {{81, 1}, {160, 120}},     {{80, 60}, {160, 120}},   {{41, 30}, {160, 120}},
        {{40, 30}, {40, 30}},      {{1, 1}, {40, 30}},
    };
    for (const auto& c : cases) {
        wxImage image;
        ASSERT_TRUE(LoadWMPImage(image, bytes.data(), int(bytes.size()), c.fitted));
        EXPECT_EQ(c.decoded, image.GetSize()) << c.fitted.x << " x " << c.fitted.y;
    }
}

// The picture shrunk by averaging each square of 2^reduction pixels (the squares
// at the right and bottom edges may be cut).
wxImage BoxReduced(const wxImage& image, int reduction)
{
    const int step = 1 << reduction;
    const int width = (image.GetWidth() + step - 1) / step;
    const int height = (image.GetHeight() + step - 1) / step;
    wxImage reduced(width, height, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                int count = 0;
                for (int sy = y * step; sy < std::min((y + 1) * step, image.GetHeight()); ++sy) {
                    for (int sx = x * step; sx < std::min((x + 1) * step, image.GetWidth()); ++sx, ++count)
                        sum += image.GetData()[(sy * image.GetWidth() + sx) * 3 + c];
                }
                reduced.GetData()[(y * width + x) * 3 + c] = static_cast<unsigned char>((sum + count / 2) / count);
            }
        }
    }
    return reduced;
}

// A reduced decode shows the same picture as a full decode shrunk by averaging:
// the mean difference per colour byte stays under 2 and no byte differs by more
// than 12 (the codec's reduced pictures come from its transform's coarse bands,
// not from exact averages).
TEST_F(LoadWMPImageTest, ReducedDecodeIsCloseToTheFullDecodeReduced)
{
    const std::vector<unsigned char> bytes =
        ReadFileBytes(EncodeJxr(*s_dir, "close", MakePicture(1200, 900, 3, 6), "-q 0.9"));
    wxImage full;
    ASSERT_TRUE(LoadWMPImage(full, bytes.data(), int(bytes.size())));
    for (int reduction : {2, 4}) {
        SCOPED_TRACE(reduction);
        const wxImage expected = BoxReduced(full, reduction);
        wxImage image;
        ASSERT_TRUE(LoadWMPImage(image, bytes.data(), int(bytes.size()), expected.GetSize()));
        ASSERT_EQ(expected.GetSize(), image.GetSize());
        const size_t count = size_t(image.GetWidth()) * image.GetHeight() * 3;
        long total = 0;
        int most = 0;
        for (size_t i = 0; i < count; ++i) {
            const int difference = std::abs(image.GetData()[i] - expected.GetData()[i]);
            total += difference;
            most = std::max(most, difference);
        }
        const double mean = double(total) / count;
        EXPECT_LT(mean, 2.0);
        EXPECT_LE(most, 12);
    }
}

// Cut short inside its header, or only the signature: the codec refuses the data
// with a diagnostic of its path, and the caller's image stays as it was.
TEST_F(LoadWMPImageTest, RefusesDataItCannotDecode)
{
    const std::vector<unsigned char> bytes = Rgb();
    std::vector<unsigned char> signatureOnly = {0x49, 0x49, 0xBC, 0x01};
    signatureOnly.resize(64, 0xA5);
    struct SCase
    {
        const char* name;
        const std::vector<unsigned char>* data;
        size_t size;
    };
    const SCase cases[] = {{"empty", &bytes, 0},
                           {"signature", &bytes, 4},
                           {"header cut", &bytes, 40},
                           {"signature and noise", &signatureOnly, signatureOnly.size()}};
    for (const SCase& c : cases) {
        wxImage image(3, 2);
        image.SetRGB(0, 0, 1, 2, 3);
        CaptureStderr();
        EXPECT_FALSE(Load(image, *c.data, c.size)) << c.name;
        const std::string diagnostics = GetCapturedStderr();
        EXPECT_NE(std::string::npos, diagnostics.find("assert at:LoadWMP ")) << c.name;
        EXPECT_EQ(std::string::npos, diagnostics.find("assert at:LoadWMP 600")) << c.name;
        EXPECT_EQ(3, image.GetWidth()) << c.name;
        EXPECT_EQ(1, image.GetRed(0, 0)) << c.name;
    }
}

// A 330-byte file (found by fuzzing) whose header claims a picture of about a
// gigabyte that the codec cannot decode. The picture's sizes reach the viewer
// only with a decoded frame, so the viewer sets no room aside for it. Large
// blocks are taken from the heap for the measurement, so its growth shows.
TEST_F(LoadWMPImageTest, ClaimedSizeOfAnUndecodablePictureIsNotAllocated)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer has its own allocator";
#else
    static const unsigned char kClaim[] = {
        0x49, 0x49, 0xbc, 0x01, 0x20, 0x00, 0x00, 0x00, 0x24, 0xc3, 0xdd, 0x6f,
        0x03, 0x4e, 0xfe, 0x4b, 0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x08,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0xbc,
        0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0xbc,
        0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xbc,
        0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x81, 0xbc,
        0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x82, 0xbc,
        0x0b, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x42, 0x83, 0xbc,
        0x0b, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x42, 0xc0, 0xbc,
        0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x86, 0x00, 0x00, 0x00, 0xc1, 0xbc,
        0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xbc, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x57, 0x4d, 0x50, 0x48, 0x4f, 0x54, 0x4f, 0x00, 0x11, 0x45,
        0xc0, 0x57, 0x4d, 0x50, 0x48, 0x4f, 0x54, 0x4f, 0x00, 0x01, 0x00, 0x0f,
        0x04, 0xbc, 0x00, 0x80, 0x20, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x06, 0x00, 0x17, 0xff, 0xff, 0x00, 0x00, 0x01, 0x01, 0x00, 0x80, 0x00,
        0x00, 0x01, 0x02, 0xd0, 0x46, 0x41, 0x01, 0x58, 0x4e, 0x04, 0x18, 0x83,
        0x80, 0xa1, 0x00, 0xc0, 0x00, 0x00, 0x01, 0x03, 0xe0, 0x83, 0x08, 0xa3,
        0x38, 0x80, 0x0f, 0x8b, 0x0f, 0x88, 0x73, 0x34, 0x42, 0xd9, 0x7b, 0x10,
        0x70, 0xd3, 0xdf, 0x18, 0xb9, 0xc6, 0xfc, 0xc1, 0x94, 0x23, 0x22, 0x39,
        0x15, 0xfc, 0x0c, 0x6f, 0x74, 0xce, 0xcc, 0x47, 0xa6, 0xbd, 0xce, 0xbc,
        0xa3, 0x18, 0x50, 0xb0, 0xf8, 0xb8, 0xb8, 0x86, 0xa3, 0x10, 0xcb, 0xbc,
        0x49, 0x1d, 0xfe, 0x39, 0x97, 0x02, 0x84, 0x69, 0x00, 0xe4, 0x85, 0x8c,
        0xe6, 0x58, 0x37, 0xf4, 0x60, 0xe6, 0x91, 0x91, 0x18, 0x8b, 0x1f, 0x30,
        0x33, 0xbd, 0x33, 0x83, 0x98, 0x20, 0xa3, 0x38, 0xf8, 0xc0, 0x8f, 0x8f,
        0x88, 0x51, 0x7a, 0x22, 0x91, 0x63, 0xf6, 0x71, 0x09, 0x97, 0x4c, 0xc7,
        0x50, 0x74, 0x57, 0x1c, 0x18, 0xe1, 0x03, 0x94, 0x8e, 0x43, 0x38, 0xcc,
        0x5a, 0x04, 0xc5, 0x55, 0x8a, 0x32, 0x08, 0xe3, 0xe2, 0x20, 0x8e, 0x2e,
        0x3c, 0x33, 0x8c, 0xd3, 0x79, 0xd1
    };
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    const size_t before = mallinfo2().arena;
    wxImage image;
    CaptureStderr();
    EXPECT_FALSE(LoadWMPImage(image, kClaim, sizeof kClaim));
    GetCapturedStderr();
    const size_t growth = mallinfo2().arena - before;
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    malloc_trim(0);
    EXPECT_LT(growth, 64u << 20);
#endif
}

// Damaged data can crash the codec. Of these copies with random bytes changed,
// some crash it: each such decode answers false with diagnostic 600, and the
// process goes on.
TEST_F(LoadWMPImageTest, SurvivesACrashingCodec)
{
    const std::vector<unsigned char> original = Rgb();
    std::mt19937 random(2024);
    int broken = 0;
    for (int copy = 0; copy < 120 && broken < 3; ++copy) {
        std::vector<unsigned char> damaged = original;
        for (int change = 0; change < 8; ++change)
            damaged[32 + random() % (damaged.size() - 32)] = static_cast<unsigned char>(random());
        wxImage image;
        CaptureStderr();
        const bool decoded = Load(image, damaged, damaged.size());
        const std::string diagnostics = GetCapturedStderr();
        if (diagnostics.find("assert at:LoadWMP 600\n") != std::string::npos) {
            EXPECT_FALSE(decoded);
            ++broken;
        }
    }
    EXPECT_GT(broken, 0);
}

// Whether the codec, in its process, fails cleanly on data (0), decodes it (1)
// or breaks (-1); the diagnostics printed go to lines.
int Probe(const std::vector<unsigned char>& data, std::string* lines)
{
    static CWMPDecoder decoder(10000);
    wxImage image;
    CaptureStderr();
    const int result = decoder.Decode(image, data.data(), static_cast<int>(data.size()), wxSize());
    *lines = GetCapturedStderr();
    return result;
}

// Run in this process, the codec work releases everything it made after a
// success as after a failure, also when decoding failed part-way (checked by
// LeakSanitizer or valgrind). Inputs that fail without crashing the codec are
// found by trying them in the codec's process first: files cut short at their start, which
// fail in the transcoding step, and copies with random bytes changed.
TEST_F(LoadWMPImageTest, CodecWorkIsLeakFree)
{
    const std::vector<unsigned char> colour = Rgb();
    const std::vector<unsigned char> alpha = ReadFileBytes(EncodeJxr(*s_dir, "leak", MakePicture(37, 23, 4, 3)));
    std::vector<std::vector<unsigned char>> inputs = {colour, alpha};
    std::vector<std::vector<unsigned char>> failing;
    std::string lines;
    for (const std::vector<unsigned char>* file : {&colour, &alpha}) {
        int partWay = 0;
        for (size_t cut = 100; cut < file->size() && partWay < 2; cut += file->size() / 20) {
            std::vector<unsigned char> cutShort(file->begin(), file->begin() + cut);
            if (Probe(cutShort, &lines) == 0 && lines.find("LoadWMP 524\n") != std::string::npos) {
                failing.push_back(cutShort);
                ++partWay;
            }
        }
        EXPECT_GT(partWay, 0);
    }
    std::mt19937 random(77);
    for (int copy = 0, damagedCopies = 0; copy < 60 && damagedCopies < 2; ++copy) {
        std::vector<unsigned char> damaged = colour;
        for (int change = 0; change < 8; ++change)
            damaged[32 + random() % (damaged.size() - 32)] = static_cast<unsigned char>(random());
        if (Probe(damaged, &lines) == 0) {
            failing.push_back(damaged);
            ++damagedCopies;
        }
    }
    std::vector<unsigned char> picture;
    const auto into = [&picture](int width, int height) {
        picture.resize(static_cast<size_t>(width) * height * 3);
        return picture.data();
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto* set : {&inputs, &failing}) {
            for (const std::vector<unsigned char>& data : *set) {
                CaptureStderr();
                EXPECT_EQ(set == &inputs ? 1 : 0, DecodeWMP(data.data(), int(data.size()), wxSize(), into));
                GetCapturedStderr();
            }
        }
    }
}

// The codec's process serves page after page. Killed between two pages, it is
// replaced for the next one; stopped (as a hang would), it costs the page it
// was decoding (diagnostic 600, after the time limit) and is replaced at once;
// after a page it refused, a new one is started for the next page too.
TEST_F(LoadWMPImageTest, CodecProcessKilledOrHungIsReplaced)
{
    const std::vector<unsigned char> page = Rgb();
    // The limit leaves a busy machine's sanitizer build ample time for the
    // good pages; only the stopped process reaches it.
    CWMPDecoder decoder(4000);
    wxImage image;
    const auto decode = [&]() { return decoder.Decode(image, page.data(), int(page.size()), wxSize()); };
    ASSERT_EQ(1, decode());
    const pid_t first = decoder.ProcessId();
    ASSERT_EQ(1, decode());
    EXPECT_EQ(first, decoder.ProcessId());

    kill(first, SIGKILL);
    WaitUntilEnded(first);
    EXPECT_EQ(1, decode());
    const pid_t second = decoder.ProcessId();
    EXPECT_NE(first, second);

    // Stopped past the time limit: the process is killed and the page, not
    // to blame, is decoded by a fresh one.
    kill(second, SIGSTOP);
    image = wxImage();
    CaptureStderr();
    EXPECT_EQ(1, decode());
    EXPECT_EQ("assert at:LoadWMP 600\n", GetCapturedStderr());
    const pid_t third = decoder.ProcessId();
    EXPECT_NE(second, third);
    EXPECT_EQ(37, image.GetWidth());

    CaptureStderr();
    EXPECT_EQ(0, decoder.Decode(image, page.data(), 40, wxSize()));
    GetCapturedStderr();
    const pid_t fourth = decoder.ProcessId();
    EXPECT_NE(0, fourth);
    EXPECT_NE(third, fourth);
    EXPECT_EQ(1, decode());
    EXPECT_EQ(fourth, decoder.ProcessId());
}

}  // namespace
