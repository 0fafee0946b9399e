// The image view's own costs, measured in one run (needs a display: run it
// under xvfb-run):
// - StretchRgbRect against wxImage::Scale(..., wxIMAGE_QUALITY_BILINEAR) for
//   the same sizes (goal: at least 3 times the toolkit's speed);
// - LoadWMPImage of a 4000 x 6000 JPEG XR page against JxrDecApp decoding the
//   same file to a file (goal: no slower);
// - what running the codec in a child process costs: LoadWMPImage against the
//   same codec work in this process, for a 2000 x 3000 page (goal: under 5%),
//   also with 1 GB of memory in use by the parent;
// - peak memory of the canvas showing a 6000 x 9000 page after another, against
//   the page's decoded RGB size (goal: at most 4 times), and for JPEG XR what
//   the codec child needs besides.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CanvasWnd.h"
#include "LoadWMP.h"
#include "Resample.h"
#include "TestPictures.h"

extern char** environ;

namespace {

CTempDir& Dir()
{
    static CTempDir dir;
    return dir;
}

// Pictures as wxImages, made on first use and kept for the run.
const wxImage& Source(int width, int height)
{
    static std::map<std::pair<int, int>, wxImage> images;
    wxImage& image = images[{width, height}];
    if (!image.IsOk()) {
        SPicture picture = MakePicture(width, height, 3, 1);
        image.Create(width, height, false);
        std::memcpy(image.GetData(), picture.pixels.data(), picture.pixels.size());
    }
    return image;
}

// A lossy JPEG XR file of a picture of that size (quality 0.9, as a scanned
// page would be stored); path empty on failure.
const std::string& JxrFile(int width, int height)
{
    static std::map<std::pair<int, int>, std::string> files;
    std::string& path = files[{width, height}];
    if (path.empty()) {
        const std::string name = "page" + std::to_string(width) + "x" + std::to_string(height);
        path = EncodeJxr(Dir(), name, MakePicture(width, height, 3, 2), "-q 0.9");
    }
    return path;
}

void Resample(benchmark::State& state, bool toolkit)
{
    const int sw = state.range(0), sh = state.range(1), dw = state.range(2), dh = state.range(3);
    const wxImage& source = Source(sw, sh);
    wxImage target(dw, dh, false);
    for (auto _ : state) {
        if (toolkit) {
            target = source.Scale(dw, dh, wxIMAGE_QUALITY_BILINEAR);
        } else {
            StretchRgbRect({source.GetData(), sw, sh}, {target.GetData(), dw, dh}, 0, 0, dw, dh, 0, 0,
                           sw, sh);
        }
        benchmark::DoNotOptimize(target.GetData());
    }
}

void BM_StretchRgbRect(benchmark::State& state)
{
    Resample(state, false);
}

void BM_WxScaleBilinear(benchmark::State& state)
{
    Resample(state, true);
}

void LoadJxr(benchmark::State& state, bool isolated)
{
    const int width = state.range(0);
    const int height = state.range(1);
    const std::vector<unsigned char> bytes = ReadFileBytes(JxrFile(width, height));
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        wxImage image;
        if (isolated) {
            if (!LoadWMPImage(image, bytes.data(), static_cast<int>(bytes.size())))
                state.SkipWithError("LoadWMPImage failed");
        } else {
            image.Create(width, height, true);
            if (!DecodeWMP(bytes.data(), static_cast<int>(bytes.size()), nowhere))
                state.SkipWithError("DecodeWMP failed");
        }
    }
    close(nowhere);
    state.counters["jxr_MB"] = bytes.size() / 1e6;
}

void BM_LoadWMPImage(benchmark::State& state)
{
    LoadJxr(state, true);
}

// Decoding without a child: the codec work in this process, its rows sent
// nowhere, and the picture made (cleared) as the loader would make it. The
// isolation costs the difference, rows handed over through the pipe included.
void BM_DecodeWMPInProcess(benchmark::State& state)
{
    LoadJxr(state, false);
}

// The child is a fork: its cost grows with the memory the parent has mapped.
void BM_LoadWMPImageBesideOneGigabyte(benchmark::State& state)
{
    std::vector<unsigned char> ballast(size_t(1) << 30, 1);
    benchmark::DoNotOptimize(ballast.data());
    LoadJxr(state, true);
}

void BM_JxrDecApp(benchmark::State& state)
{
    const std::string input = JxrFile(state.range(0), state.range(1));
    const std::string output = Dir().File("decoded.bmp");
    for (auto _ : state) {
        const char* argv[] = {"JxrDecApp", "-i", input.c_str(), "-o", output.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawnp(&pid, "JxrDecApp", &quiet, nullptr, const_cast<char**>(argv), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0)
            state.SkipWithError("JxrDecApp failed");
        posix_spawn_file_actions_destroy(&quiet);
    }
}

// Resident and peak resident memory of this process in MB, from the kernel.
double StatusMB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, std::strlen(field), field) == 0)
            return std::stod(line.substr(std::strlen(field) + 1)) / 1024;
    }
    return 0;
}

// Starts a new peak at the present resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::vector<unsigned char> JpegPage(int width, int height, int seed)
{
    SPicture picture = MakePicture(width, height, 3, seed);
    wxImage image(width, height, picture.pixels.data(), true);
    image.SetOption(wxIMAGE_OPTION_QUALITY, 90);
    wxMemoryOutputStream stream;
    image.SaveFile(stream, wxBITMAP_TYPE_JPEG);
    std::vector<unsigned char> bytes(stream.GetLength());
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// The memory of its own that the JPEG XR child of LoadWMPImage needs for page:
// its peak resident size less what it maps of the process it was forked from.
// Measured from a process forked for it, so that no other child counts.
double DecoderChildOwnMB(const std::vector<unsigned char>& page)
{
    int ends[2];
    if (pipe(ends) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        const double shared = StatusMB("VmRSS:");
        wxImage image;
        LoadWMPImage(image, page.data(), static_cast<int>(page.size()));
        rusage children = {};
        getrusage(RUSAGE_CHILDREN, &children);
        const double own = children.ru_maxrss / 1024.0 - shared;
        _exit(write(ends[1], &own, sizeof own) == sizeof own ? 0 : 1);
    }
    close(ends[1]);
    double own = 0;
    if (pid < 0 || read(ends[0], &own, sizeof own) != sizeof own)
        own = 0;
    close(ends[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return own;
}

// The canvas in a 1280 x 1024 window shows one 6000 x 9000 page, then the
// next; the peak is taken over the second load and the paint that follows,
// above the memory in use before the first page.
void PageAfterPage(benchmark::State& state, bool jpegXR, int fitMode)
{
    const int width = 6000;
    const int height = 9000;
    std::vector<unsigned char> pages[2];
    for (int i = 0; i < 2; ++i) {
        if (jpegXR)
            pages[i] = ReadFileBytes(EncodeJxr(Dir(), "big" + std::to_string(i),
                                               MakePicture(width, height, 3, 3 + i), "-q 0.9"));
        else
            pages[i] = JpegPage(width, height, 3 + i);
    }
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1280, 1024));
    CanvasWnd* canvas = new CanvasWnd(frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    frame->Show();
    wxYield();
    if (fitMode != 1)
        canvas->SetFitMode(fitMode);
    const double before = StatusMB("VmRSS:");
    for (auto _ : state) {
        canvas->LoadFromMemory(pages[0].data(), static_cast<int>(pages[0].size()));
        wxYield();
        ResetPeak();
        if (!canvas->LoadFromMemory(pages[1].data(), static_cast<int>(pages[1].size())))
            state.SkipWithError("decode failed");
        wxYield();
    }
    const double page = width * height * 3 / 1048576.0;
    const double peak = StatusMB("VmHWM:") - before;
    state.counters["page_MB"] = page;
    state.counters["peak_MB"] = peak;
    state.counters["x_page"] = peak / page;
    if (jpegXR)
        state.counters["child_own_MB"] = DecoderChildOwnMB(pages[1]);
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

void BM_PeakJpegFit(benchmark::State& state)
{
    PageAfterPage(state, false, 1);
}

void BM_PeakJpegRealSize(benchmark::State& state)
{
    PageAfterPage(state, false, 0);
}

void BM_PeakJpegXRFit(benchmark::State& state)
{
    PageAfterPage(state, true, 1);
}

class CBenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
    int OnRun() override
    {
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    }
};

}  // namespace

// Peak memory first, while the process holds nothing else.
BENCHMARK(BM_PeakJpegFit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakJpegXRFit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakJpegRealSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

#define RESAMPLE_SIZES \
    Args({6000, 9000, 853, 1280})->Args({1000, 1500, 1280, 1920})->Args({2000, 3000, 800, 1200})
BENCHMARK(BM_StretchRgbRect)->RESAMPLE_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_WxScaleBilinear)->RESAMPLE_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.3);

// Child processes are timed by the clock, not by this process's CPU time.
BENCHMARK(BM_LoadWMPImage)->Args({4000, 6000})->Args({2000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_JxrDecApp)->Args({4000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DecodeWMPInProcess)->Args({2000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LoadWMPImageBesideOneGigabyte)->Args({2000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

wxIMPLEMENT_APP_NO_MAIN(CBenchApp);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    return wxEntry(argc, argv);
}
