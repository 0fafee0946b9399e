// The picture layer's own costs, measured in one run without a display:
// - StretchRgbRect against wxImage::Scale(..., wxIMAGE_QUALITY_BILINEAR) for
//   the same sizes (goal: at least 3 times the toolkit's speed);
// - fitting a page as the viewer does (shrinking by whole blocks where far
//   larger, then the Lanczos filter), 2400 x 3600 into 640 x 960 among others
//   (goal: at most 1.5 times what the bilinear path took, halving by boxes
//   and one bilinear step, measured beside it as BM_FitPageBilinear), with
//   each kind of instructions the filter has (the last argument, see
//   EFilterInstructions; the label names the kind used, never wider than the
//   processor has);
// - LoadWMPImage of a 4000 x 6000 JPEG XR page against JxrDecApp decoding the
//   same file to a file (goal: no slower);
// - what running the codec in a process of its own costs: LoadWMPImage against
//   the same codec work in this process into a new picture, for a 2400 x 3600
//   page at full size and reduced to 1/4 (goal: under 10%).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FilterPasses.h"
#include "FilteredResize.h"
#include "LoadWMP.h"
#include "Resample.h"
#include "TestPictures.h"
#include "WMPDecoder.h"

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

// Fits a sw x sh page (ranges 0, 1) into dw x dh (ranges 2, 3) by fit, which
// may work in the page's memory: the page is copied back before each fit
// (not timed), as a freshly decoded page is shrunk in place.
template <typename Fit>
void FitPage(benchmark::State& state, Fit fit)
{
    const int sw = state.range(0), sh = state.range(1), dw = state.range(2), dh = state.range(3);
    const wxImage& source = Source(sw, sh);
    std::vector<unsigned char> work(source.GetData(), source.GetData() + size_t(sw) * sh * 3);
    std::vector<unsigned char> target(size_t(dw) * dh * 3);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), source.GetData(), work.size());
        state.ResumeTiming();
        fit(SRgbImage{work.data(), sw, sh}, SRgbImage{target.data(), dw, dh});
        benchmark::DoNotOptimize(target.data());
    }
}

// As the viewer fits a page, with the filter's instructions of range 4.
void BM_FitPage(benchmark::State& state)
{
    static const char* const kNames[] = {"plain", "avx2", "avx512"};
    const EFilterInstructions used = UseFilterInstructions(static_cast<EFilterInstructions>(state.range(4)));
    state.SetLabel(kNames[static_cast<int>(used)]);
    FitPage(state, [](const SRgbImage& page, const SRgbImage& target) {
        FilteredResize(ShrinkForFilter(page, target.width, target.height), target);
    });
    UseFilterInstructions(EFilterInstructions::Avx512);
}

// How pages were fitted before the filter: halved by 2 x 2 boxes (an odd
// last column or row left out) while at least twice the target, then one
// bilinear step.
void BM_FitPageBilinear(benchmark::State& state)
{
    FitPage(state, [](SRgbImage page, const SRgbImage& target) {
        while (page.width >= 2 * target.width && page.height >= 2 * target.height) {
            const size_t stride = static_cast<size_t>(page.width) * 3;
            page.width /= 2;
            page.height /= 2;
            unsigned char* out = page.data;
            for (int y = 0; y < page.height; ++y) {
                const unsigned char* upper = page.data + 2 * y * stride;
                const unsigned char* lower = upper + stride;
                for (int x = 0; x < page.width * 3; x += 3, upper += 6, lower += 6, out += 3)
                    for (int c = 0; c < 3; ++c)
                        out[c] = static_cast<unsigned char>((upper[c] + upper[c + 3] + lower[c] + lower[c + 3] + 2) >> 2);
            }
        }
        StretchRgbRect(page, target, 0, 0, target.width, target.height, 0, 0, page.width, page.height);
    });
}

// CPU time in ms that a process (0: this one) has run, from the scheduler's
// figures (nanoseconds).
double CpuMs(pid_t pid)
{
    std::ifstream stat(pid == 0 ? std::string("/proc/self/schedstat")
                                : "/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    stat >> ns;
    return ns / 1e6;
}

// Decodes a width x height page (range 0, 1) reduced by 2^range(2) in each
// direction, in a codec process as LoadWMPImage does or in this process; the
// page is decoded once before the timing, so the codec's process has started.
// The machine is shared, so besides the clock the CPU time of both processes
// is counted (cpu_ms per page).
void LoadJxr(benchmark::State& state, bool isolated)
{
    const int width = state.range(0);
    const int height = state.range(1);
    const int step = 1 << state.range(2);
    const wxSize fitted = step == 1 ? wxSize() : wxSize((width + step - 1) / step, (height + step - 1) / step);
    const std::vector<unsigned char> bytes = ReadFileBytes(JxrFile(width, height));
    CWMPDecoder decoder(20000);
    const auto decode = [&]() {
        wxImage image;
        if (isolated)
            return decoder.Decode(image, bytes.data(), static_cast<int>(bytes.size()), fitted) == 1;
        return DecodeWMP(bytes.data(), static_cast<int>(bytes.size()), fitted, [&image](int w, int h) {
                   return image.Create(w, h, false) ? image.GetData() : nullptr;
               }) == 1;
    };
    if (!decode())
        state.SkipWithError("decode failed");
    const auto cpuMs = [&]() { return CpuMs(0) + (isolated ? CpuMs(decoder.ProcessId()) : 0); };
    const double cpuBefore = cpuMs();
    for (auto _ : state) {
        if (!decode())
            state.SkipWithError("decode failed");
    }
    state.counters["cpu_ms"] = (cpuMs() - cpuBefore) / state.iterations();
    state.counters["jxr_MB"] = bytes.size() / 1e6;
}

// As LoadWMPImage decodes, in the calling thread's codec process.
void BM_LoadWMPImage(benchmark::State& state)
{
    LoadJxr(state, true);
}

// The codec work in this process, into a picture made (not cleared) for each
// page as the loader makes it. The isolation costs the difference: the entry
// and the picture copied through shared memory, and the messages.
void BM_DecodeWMPInProcess(benchmark::State& state)
{
    LoadJxr(state, false);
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

}  // namespace

#define RESAMPLE_SIZES \
    Args({6000, 9000, 853, 1280})->Args({1000, 1500, 1280, 1920})->Args({2000, 3000, 800, 1200})
BENCHMARK(BM_StretchRgbRect)->RESAMPLE_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_WxScaleBilinear)->RESAMPLE_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.3);
// Fitted sizes: a page far larger than the screen, a small page enlarged,
// and two pages a few times the screen's size.
const std::vector<int64_t> kFitSizes[] = {
    {6000, 9000, 853, 1280}, {1000, 1500, 1280, 1920}, {2000, 3000, 800, 1200}, {2400, 3600, 640, 960}};
BENCHMARK(BM_FitPageBilinear)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const std::vector<int64_t>& size : kFitSizes)
            b->Args(size);
    })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);
// Each size with each kind of instructions, widest first.
BENCHMARK(BM_FitPage)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const std::vector<int64_t>& size : kFitSizes) {
            for (const int64_t kind : {2, 1, 0}) {
                std::vector<int64_t> args = size;
                args.push_back(kind);
                b->Args(args);
            }
        }
    })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

// Other processes are timed by the clock, not by this process's CPU time.
// Arguments: width, height, reduction (a power of two).
#define JXR_PAGES Args({2400, 3600, 0})->Args({2400, 3600, 2})
BENCHMARK(BM_LoadWMPImage)->JXR_PAGES->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DecodeWMPInProcess)->JXR_PAGES->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_LoadWMPImage)->Args({4000, 6000, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_JxrDecApp)->Args({4000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
