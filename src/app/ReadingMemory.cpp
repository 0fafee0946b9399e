// Window geometry and last pages, kept in the toolkit's configuration:
//   /Window/X, Y, Width, Height, Maximized
//   /Window/FrameLeft, FrameRight, FrameTop, FrameBottom  the window
//         manager's frame around the window
//   /Window/PageWidth, PageHeight, PageBackground  the page area then
//   /View/Mode (0 real size, 1 fit, 2 fit width), ZoomStep, Rotation,
//         TwoPages, RightToLeft, PairCover
//   /Recent/1 .. /Recent/N  "<page>\t<path>", the most recent first
#include "ReadingMemory.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include <wx/config.h>
#include <wx/display.h>
#include <wx/toplevel.h>

#include "PlaceStore.h"
#include "SettingsFile.h"

namespace {

// A number from the settings, brought into [low, high]: the file is outside
// input, and a value that does not fit an int must not wrap into range.
int ReadClamped(wxConfigBase* config, const wxString& key, long fallback, long low, long high)
{
    return static_cast<int>(std::clamp(config->ReadLong(key, fallback), low, high));
}

const char kRecentGroup[] = "/Recent";

// The window manager's frame: its keys here, and the toolkit's names for it in
// a window's geometry (which holds no other frame).
const char* const kFrameKeys[4] = {"/Window/FrameLeft", "/Window/FrameRight", "/Window/FrameTop",
                                   "/Window/FrameBottom"};
const char* const kFrameFields[4] = {"decor_l", "decor_r", "decor_t", "decor_b"};
constexpr long kWidestFrame = 256;
// A frame whose top (its title bar) is 0 counts as not known.
constexpr int kTop = 2;

// A window's geometry as the toolkit saves and restores it, reduced to the
// frame's widths: the rest of the place is kept by this file's own rules.
class CFrameWidths : public wxTopLevelWindow::GeometrySerializer
{
public:
    // To save a window's frame into.
    CFrameWidths() = default;
    // To restore a place with its frame from.
    CFrameWidths(const wxRect& rect, const int (&frame)[4]) : m_rect(rect)
    {
        std::copy(std::begin(frame), std::end(frame), m_frame);
    }

    bool SaveField(const wxString& name, int value) const override
    {
        const int side = Side(name);
        if (side >= 0)
            m_frame[side] = value;
        return true;
    }

    bool RestoreField(const wxString& name, int* value) override
    {
        const int side = Side(name);
        if (side >= 0)
            *value = m_frame[side];
        else if (name == "x")
            *value = m_rect.x;
        else if (name == "y")
            *value = m_rect.y;
        else if (name == "w")
            *value = m_rect.width;
        else if (name == "h")
            *value = m_rect.height;
        else
            return false;
        return true;
    }

    const int* Frame() const { return m_frame; }

private:
    static int Side(const wxString& name)
    {
        for (int side = 0; side < 4; ++side)
            if (name == kFrameFields[side])
                return side;
        return -1;
    }

    wxRect m_rect;
    mutable int m_frame[4] = {0, 0, 0, 0};
};

}  // namespace

namespace ReadingMemory {

SWindowPlace RememberedWindow()
{
    SWindowPlace place;
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config || !config->HasGroup("/Window"))
        return place;
    const wxRect saved(ReadClamped(config, "/Window/X", 0, INT_MIN / 2, INT_MAX / 2),
                       ReadClamped(config, "/Window/Y", 0, INT_MIN / 2, INT_MAX / 2),
                       ReadClamped(config, "/Window/Width", 0, 0, INT_MAX / 2),
                       ReadClamped(config, "/Window/Height", 0, 0, INT_MAX / 2));
    wxRect rect = saved;
    const int display = wxDisplay::GetFromPoint(rect.GetPosition() + wxSize(50, 20));
    if (rect.width >= 100 && rect.height >= 100 && display != wxNOT_FOUND) {
        // The window no larger than the screen it was on, and wholly on it.
        const wxRect area = wxDisplay(display).GetClientArea();
        rect.width = std::min(rect.width, area.width);
        rect.height = std::min(rect.height, area.height);
        rect.x = std::clamp(rect.x, area.x, area.GetRight() + 1 - rect.width);
        rect.y = std::clamp(rect.y, area.y, area.GetBottom() + 1 - rect.height);
        place.rect = rect;
    }
    place.maximized = config->ReadBool("/Window/Maximized", false);
    for (int side = 0; side < 4; ++side)
        place.frame[side] = ReadClamped(config, kFrameKeys[side], 0, 0, kWidestFrame);
    return place;
}

SPageArea RememberedPageArea()
{
    SPageArea pages;
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return pages;
    pages.size = wxSize(ReadClamped(config, "/Window/PageWidth", 0, 0, INT_MAX / 2),
                        ReadClamped(config, "/Window/PageHeight", 0, 0, INT_MAX / 2));
    pages.background =
        static_cast<uint32_t>(std::clamp(config->ReadLong("/Window/PageBackground", 0), 0L, 0xFFFFFFL));
    return pages;
}

void PlaceWindow(wxTopLevelWindow* window, const SWindowPlace& place)
{
    // Told the frame the window manager drew around the window last time,
    // the toolkit shows the window at once, instead of first asking the
    // manager for it and waiting for the answer (and passing through interim
    // sizes). It takes the frame only with a place.
    if (!place.rect.IsEmpty() && place.frame[kTop] > 0) {
        // The toolkit sizes its window for the frame only when the size
        // changes, and the window was made at a size of its own (maybe the
        // remembered one): it is made smaller than any window first.
        window->SetSize(wxSize(1, 1));
        CFrameWidths geometry(place.rect, place.frame);
        window->RestoreToGeometry(geometry);
    }
    if (!place.rect.IsEmpty())
        window->SetSize(place.rect);
    if (place.maximized)
        window->Maximize();
}

void SaveWindow(const wxTopLevelWindow* window, const SPageArea& pages)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config || window->IsFullScreen() || window->IsIconized())
        return;
    config->Write("/Window/Maximized", window->IsMaximized());
    if (pages.IsKnown()) {
        config->Write("/Window/PageWidth", pages.size.x);
        config->Write("/Window/PageHeight", pages.size.y);
        config->Write("/Window/PageBackground", static_cast<long>(pages.background));
    } else {
        config->DeleteEntry("/Window/PageWidth");
        config->DeleteEntry("/Window/PageHeight");
        config->DeleteEntry("/Window/PageBackground");
    }
    CFrameWidths geometry;
    if (window->SaveGeometry(geometry) && geometry.Frame()[kTop] > 0) {
        for (int side = 0; side < 4; ++side)
            config->Write(kFrameKeys[side], geometry.Frame()[side]);
    }
    if (!window->IsMaximized()) {
        const wxRect rect = window->GetRect();
        config->Write("/Window/X", rect.x);
        config->Write("/Window/Y", rect.y);
        config->Write("/Window/Width", rect.width);
        config->Write("/Window/Height", rect.height);
    }
    SettingsFile::Flush(config);
}

SViewSettings LoadView()
{
    SViewSettings view;
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return view;
    const long mode = config->ReadLong("/View/Mode", static_cast<long>(view.mode));
    if (mode >= 0 && mode <= static_cast<long>(EViewMode::FitWidth))
        view.mode = static_cast<EViewMode>(mode);
    view.zoomStep = ReadClamped(config, "/View/ZoomStep", 0, kMinZoomStep, kMaxZoomStep);
    view.rotation = static_cast<int>(config->ReadLong("/View/Rotation", 0) & 3);
    view.twoPages = config->ReadBool("/View/TwoPages", false);
    view.rightToLeft = config->ReadBool("/View/RightToLeft", false);
    view.pairCover = config->ReadBool("/View/PairCover", false);
    return view;
}

void SaveView(const SViewSettings& view)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return;
    config->Write("/View/Mode", static_cast<long>(view.mode));
    config->Write("/View/ZoomStep", view.zoomStep);
    config->Write("/View/Rotation", view.rotation);
    config->Write("/View/TwoPages", view.twoPages);
    config->Write("/View/RightToLeft", view.rightToLeft);
    config->Write("/View/PairCover", view.pairCover);
    SettingsFile::FlushSoon();
}

int LastPage(const wxString& path)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return 0;
    for (const SBookPlace& book : PlaceStore::Read(config, kRecentGroup, kRecentBooks)) {
        if (book.path == path)
            return book.page;
    }
    return 0;
}

void SetLastPage(const wxString& path, int page)
{
    if (wxConfigBase* config = wxConfigBase::Get(false))
        PlaceStore::PutFirst(config, kRecentGroup, {path, page}, kRecentBooks, true);
}

std::vector<SBookPlace> RecentBooks()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? PlaceStore::Read(config, kRecentGroup, kRecentBooks) : std::vector<SBookPlace>();
}

}  // namespace ReadingMemory
