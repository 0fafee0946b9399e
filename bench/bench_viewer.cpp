// Turning a page in the viewer: from the command to the painted page, for a
// book of 6000 x 9000 JPEG pages shown fitted in a 1280 x 1024 window, next to
// the bare decode of the same page (wxImage::LoadFile alone) measured in the
// same run (goal: the whole turn within 1.2 times the decode). The parts of a
// turn are measured on their own too, to show where the rest of the time goes:
// extracting the entry, fitting the decoded page to the window, and making and
// painting the fitted bitmap. Needs a display (run it under xvfb-run).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CanvasWnd.h"
#include "CrateMan.h"
#include "MainFrame.h"
#include "MainWindow.h"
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

double g_decodeSeconds = 0;  // mean of BM_BareDecode, for the ratio of the turns

void BM_BareDecode(benchmark::State& state)
{
    const std::vector<unsigned char>& page = Book().pages[0];
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        wxMemoryInputStream stream(page.data(), page.size());
        wxImage image;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_JPEG))
            state.SkipWithError("decode failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_decodeSeconds = total / state.iterations();
    state.counters["jpeg_MB"] = page.size() / 1e6;
}

// The main window as the program shows it, 1280 x 1024, fit mode, on path.
MainFrame* OpenViewer(const std::string& path)
{
    MainFrame* frame = CreateMainWindow();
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
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame->GoToPage(1 - frame->GetCurrent());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        wxYield();
    }
    if (g_decodeSeconds > 0)
        state.counters["x_decode"] = total / state.iterations() / g_decodeSeconds;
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
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        manager.GetExtractor()->SetCurrentItem(0);
        CCrateMemIO entry;
        if (!manager.GetExtractor()->ExtractCurrentItemToStream(&entry))
            state.SkipWithError("extraction failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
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
    double fit = 0, bitmap = 0, paint = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        wxImage scaled;
        canvas->ResizeImage(page, scaled, fitted.x, fitted.y);
        const auto t1 = std::chrono::steady_clock::now();
        wxBitmap made(scaled, -1);
        const auto t2 = std::chrono::steady_clock::now();
        canvas->Refresh();
        canvas->Update();
        const auto t3 = std::chrono::steady_clock::now();
        fit += std::chrono::duration<double>(t1 - t0).count();
        bitmap += std::chrono::duration<double>(t2 - t1).count();
        paint += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
    }
    state.counters["fit_ms"] = fit * 1000 / state.iterations();
    state.counters["bitmap_ms"] = bitmap * 1000 / state.iterations();
    state.counters["paint_ms"] = paint * 1000 / state.iterations();
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

class CBenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

}  // namespace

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
