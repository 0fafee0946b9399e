// The canvas's peak memory showing a 6000 x 9000 page after another, against
// the page's decoded RGB size (goal: at most 4 times), and for JPEG XR the peak
// of the codec's process besides; and the time a turn takes to show a page (or
// two side by side) prepared for the window, drawn from surfaces put on the
// display before the turn or from a bitmap (needs a display: run it under
// xvfb-run).
// The resampler and JPEG XR loading are measured by bench_picture.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gdk/gdk.h>

#include "CanvasWnd.h"
#include "PagePicture.h"
#include "Resample.h"
#include "TestPictures.h"
#include "WMPDecoder.h"

namespace {

CTempDir& Dir()
{
    static CTempDir dir;
    return dir;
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

// The peak resident memory in MB of a codec process that decoded page.
double CodecProcessPeakMB(const std::vector<unsigned char>& page)
{
    CWMPDecoder decoder(20000);
    wxImage image;
    decoder.Decode(image, page.data(), static_cast<int>(page.size()), wxSize());
    std::ifstream status("/proc/" + std::to_string(decoder.ProcessId()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 7, "VmHWM:\t") == 0)
            return std::stod(line.substr(7)) / 1024;
    }
    return 0;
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
        state.counters["codec_peak_MB"] = CodecProcessPeakMB(pages[1]);
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

// A canvas filling a 1280 x 1024 window, drawing from surfaces or from bitmaps.
CanvasWnd* TurnCanvas(bool surfaces)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1280, 1024));
    CanvasWnd* canvas = new CanvasWnd(frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    frame->SetClientSize(1280, 1024);
    frame->Show();
    wxYield();
    canvas->UseSurfaces(surfaces);
    return canvas;
}

// A 2400 x 3600 page prepared for area, put on the canvas's display ahead of
// the turns.
SPagePicture PreparedPage(CanvasWnd* canvas, const wxSize& area, int seed)
{
    SPagePicture page;
    FitToArea(area.x, area.y, 2400, 3600, &page.size.x, &page.size.y);
    page.fullSize = wxSize(2400, 3600);
    const SPicture picture = MakePicture(page.size.x, page.size.y, 3, seed);
    page.pixels.reset(new unsigned char[picture.pixels.size()], std::default_delete<unsigned char[]>());
    std::memcpy(page.pixels.get(), picture.pixels.data(), picture.pixels.size());
    canvas->Preload(WrapPicture(page), page.pixels);
    return page;
}

// Shows turn after turn until the display has drawn it.
void Turns(benchmark::State& state, CanvasWnd* canvas, const std::function<void(int)>& show)
{
    int turn = 0;
    for (auto _ : state) {
        show(turn++);
        gdk_display_sync(gdk_display_get_default());
    }
    state.counters["from_surface"] = canvas->DrawsFromSurface();
    canvas->GetParent()->Destroy();
    wxTheApp->ProcessIdle();
}

// Two pages prepared for a 1280 x 1024 window shown in turn, each until the
// display has drawn it: from surfaces made before (range 1), or from
// bitmaps made and sent at the turn (range 0).
void BM_TurnPreparedPage(benchmark::State& state)
{
    CanvasWnd* canvas = TurnCanvas(state.range(0) == 1);
    const SPagePicture pages[2] = {PreparedPage(canvas, canvas->GetClientSize(), 5),
                                   PreparedPage(canvas, canvas->GetClientSize(), 6)};
    Turns(state, canvas, [&](int turn) { canvas->ShowPicture(WrapPicture(pages[turn % 2]), pages[turn % 2].pixels); });
}

// Two pairs of pages, each prepared for half the window, shown in turn side
// by side as the viewer shows them (as they are, centred), from surfaces
// (range 1) or from the pair joined into one bitmap (range 0).
void BM_TurnPreparedPair(benchmark::State& state)
{
    CanvasWnd* canvas = TurnCanvas(state.range(0) == 1);
    canvas->SetCentred(true);
    canvas->SetFitMode(0);
    const wxSize half(canvas->GetClientSize().x / 2, canvas->GetClientSize().y);
    SPagePicture pages[4];
    for (int i = 0; i < 4; ++i)
        pages[i] = PreparedPage(canvas, half, 5 + i);
    Turns(state, canvas, [&](int turn) {
        const int first = turn % 2 * 2;
        canvas->ShowPair(pages[first], pages[first + 1], false);
    });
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
BENCHMARK(BM_TurnPreparedPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_TurnPreparedPair)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PeakJpegFit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakJpegXRFit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakJpegRealSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

wxIMPLEMENT_APP_NO_MAIN(CBenchApp);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    return wxEntry(argc, argv);
}
