// Turning a page in the viewer: from the command to the painted page, for a
// book of 6000 x 9000 JPEG pages shown fitted in a 1280 x 1024 window, next to
// the bare decode of the same page (wxImage::LoadFile alone) measured in the
// same run (goal: the whole turn within 1.2 times the decode). The parts of a
// turn are measured on their own too, to show where the rest of the time goes:
// extracting the entry, fitting the decoded page to the window, and making and
// painting the fitted bitmap. Decompression bombs (a PNG declaring 26000 x
// 26000 pixels, a GIF of a thousand 1000 x 1000 frames) are refused, with the
// process's peak memory reported against twice the largest picture a page
// may be (goal: below it); and the largest scan a page may be still opens.
// Needs a display (run it under xvfb-run).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "BombPictures.h"
#include "CanvasWnd.h"
#include "CrateMan.h"
#include "MainFrame.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "TestPictures.h"
#include "ZtkWriter.h"

namespace {

const int kPageWidth = 6000;
const int kPageHeight = 9000;

// Two pages as JPEG bytes (quality 90), and a scrambled book and a ZIP of them.
struct SBook
{
    CTempDir dir;
    std::vector<unsigned char> pages[2];
    std::string ztk;
    std::string zip;
};

bool WriteBook(SBook& book)
{
    SZtkBook ztk;
    ztk.mode = 2;
    std::string zipCommand = "cd '" + book.dir.File("") + "' && zip -q book.zip";
    for (int i = 0; i < 2; ++i) {
        SPicture picture = MakePicture(kPageWidth, kPageHeight, 3, 7 + i);
        wxImage image(kPageWidth, kPageHeight, picture.pixels.data(), true);
        image.SetOption(wxIMAGE_OPTION_QUALITY, 90);
        wxMemoryOutputStream stream;
        image.SaveFile(stream, wxBITMAP_TYPE_JPEG);
        book.pages[i].resize(stream.GetLength());
        stream.CopyTo(book.pages[i].data(), book.pages[i].size());
        const std::string name = "page" + std::to_string(i) + ".jpg";
        WriteFileBytes(book.dir.File(name), book.pages[i]);
        ztk.entries.push_back({std::wstring(name.begin(), name.end()), book.pages[i]});
        zipCommand += " " + name;
    }
    book.ztk = book.dir.File("book.ztk");
    book.zip = book.dir.File("book.zip");
    return ZtkWriteBook(ztk, book.ztk.c_str()) == 1 && std::system(zipCommand.c_str()) == 0;
}

// Written on first use, removed at exit.
const SBook& Book()
{
    static SBook book;
    static const bool written = WriteBook(book);
    if (!written)
        std::fprintf(stderr, "the benchmark books could not be written\n");
    return book;
}

// Wall and CPU seconds of a run of work, added up over the iterations. The CPU
// time is this thread's: on a busy machine it shows the work's own cost.
struct STimes
{
    double wall = 0;
    double cpu = 0;
};

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Runs work once as one iteration: its wall time is the iteration's time.
template <class Work>
void TimeIteration(benchmark::State& state, STimes& times, Work work)
{
    const double cpu = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    times.wall += wall;
    times.cpu += ThreadCpuSeconds() - cpu;
}

void ReportTimes(benchmark::State& state, const STimes& times)
{
    state.counters["thread_cpu_ms"] = times.cpu * 1000 / state.iterations();
}

STimes g_decode;  // of BM_BareDecode, for the ratios of the turns

void BM_BareDecode(benchmark::State& state)
{
    const std::vector<unsigned char>& page = Book().pages[0];
    for (auto _ : state) {
        TimeIteration(state, g_decode, [&] {
            wxMemoryInputStream stream(page.data(), page.size());
            wxImage image;
            if (!image.LoadFile(stream, wxBITMAP_TYPE_JPEG))
                state.SkipWithError("decode failed");
        });
    }
    ReportTimes(state, g_decode);
    state.counters["jpeg_MB"] = page.size() / 1e6;
}

// The main window as the program shows it, 1280 x 1024, fit mode, on path.
MainFrame* OpenViewer(const std::string& path)
{
    MainFrame* frame = new MainFrame();
    frame->SetSize(1280, 1024);
    frame->OpenFile(path);
    wxYield();
    return frame;
}

// The whole turn: GoToPage extracts, decodes, fits, repaints at once (the
// canvas's Update) and rewrites the title.
void PageTurn(benchmark::State& state, const std::string& path)
{
    MainFrame* frame = OpenViewer(path);
    STimes times;
    for (auto _ : state) {
        TimeIteration(state, times, [&] { frame->GoToPage(1 - frame->GetCurrent()); });
        wxYield();
    }
    ReportTimes(state, times);
    if (g_decode.wall > 0) {
        state.counters["x_decode"] = times.wall / g_decode.wall;
        state.counters["x_decode_cpu"] = times.cpu / g_decode.cpu;
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

void BM_PageTurnZtk(benchmark::State& state)
{
    PageTurn(state, Book().ztk);
}

void BM_PageTurnZip(benchmark::State& state)
{
    PageTurn(state, Book().zip);
}

// Extraction of one page into memory, as the frame does it.
void BM_Extract(benchmark::State& state, const std::string& path)
{
    CCrateMan manager;
    manager.Open(std::wstring(path.begin(), path.end()).c_str(), nullptr);
    STimes times;
    for (auto _ : state) {
        TimeIteration(state, times, [&] {
            manager.GetExtractor()->SetCurrentItem(0);
            CCrateMemIO entry;
            if (!manager.GetExtractor()->ExtractCurrentItemToStream(&entry))
                state.SkipWithError("extraction failed");
        });
    }
    ReportTimes(state, times);
}

void BM_ExtractZtk(benchmark::State& state)
{
    BM_Extract(state, Book().ztk);
}

void BM_ExtractZip(benchmark::State& state)
{
    BM_Extract(state, Book().zip);
}

// Fitting the decoded page to the window, the fitted bitmap, and the paint.
void BM_FitAndPaint(benchmark::State& state)
{
    MainFrame* frame = OpenViewer(Book().ztk);
    CanvasWnd* canvas = frame->GetCanvas();
    wxImage page(kPageWidth, kPageHeight, false);
    const wxSize fitted(canvas->GetClientSize().y * kPageWidth / kPageHeight, canvas->GetClientSize().y);
    STimes fit, bitmap, paint;
    for (auto _ : state) {
        wxImage scaled;
        STimes all;
        TimeIteration(state, all, [&] {
            TimeIteration(state, fit, [&] { canvas->ResizeImage(page, scaled, fitted.x, fitted.y); });
            TimeIteration(state, bitmap, [&] { wxBitmap made(scaled, -1); });
            TimeIteration(state, paint, [&] {
                canvas->Refresh();
                canvas->Update();
            });
        });
    }
    state.counters["fit_cpu_ms"] = fit.cpu * 1000 / state.iterations();
    state.counters["bitmap_cpu_ms"] = bitmap.cpu * 1000 / state.iterations();
    state.counters["paint_cpu_ms"] = paint.cpu * 1000 / state.iterations();
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

// Peak resident memory of the process so far, in bytes.
double PeakBytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024.0;
}

// Opens a ZIP holding picture as its one page and reports the process's peak
// memory against twice the largest picture a page may be (24-bit pixels).
void OpenSinglePage(benchmark::State& state, const std::vector<unsigned char>& picture, const char* name,
                    bool shows)
{
    CTempDir dir;
    WriteFileBytes(dir.File(name), picture);
    const std::string zip = dir.File("page.zip");
    if (std::system(("cd '" + dir.File("") + "' && zip -q page.zip " + name).c_str()) != 0)
        state.SkipWithError("zip failed");
    STimes times;
    for (auto _ : state) {
        TimeIteration(state, times, [&] {
            MainFrame* frame = OpenViewer(zip);
            if (frame->GetCanvas()->GetPlaceholder().empty() != shows)
                state.SkipWithError(shows ? "the page did not open" : "the page was not refused");
            frame->Destroy();
            wxTheApp->ProcessIdle();
        });
    }
    ReportTimes(state, times);
    const double bound = 2.0 * 3 * kPagePixelLimit;
    state.counters["peak_MB"] = PeakBytes() / 1e6;
    state.counters["bound_MB"] = bound / 1e6;
    state.counters["under_bound"] = PeakBytes() < bound;
    state.counters["file_KB"] = picture.size() / 1e3;
}

void BM_BombPng(benchmark::State& state)
{
    OpenSinglePage(state, PngBomb(26000, 26000), "bomb.png", false);
}

void BM_BombGif(benchmark::State& state)
{
    CTempDir dir;
    OpenSinglePage(state, GifBomb(dir.File("frame.gif"), 1000, 1000, 10000), "bomb.gif", true);
}

// A 12000 x 18000 page, the largest scans there are, opens.
void BM_LargestScan(benchmark::State& state)
{
    OpenSinglePage(state, PngBomb(12000, 18000), "scan.png", true);
}

class CBenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        RegisterPictureHandlers();
        return true;
    }
};

}  // namespace

// First, while the process's peak memory is still its own.
BENCHMARK(BM_BombPng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BombGif)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_LargestScan)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PageTurnZtk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PageTurnZip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ExtractZtk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ExtractZip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FitAndPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

wxIMPLEMENT_APP_NO_MAIN(CBenchApp);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "The toolkit could not start: run under a display (xvfb-run).\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
