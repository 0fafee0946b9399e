/*
 * Turns the extractor's callbacks into error lines and a throttled progress bar on standard error.
 * OnQueryCancel moves the finished count and bytes forward, OnProgress sets the bytes of the entry
 * under way, and Draw combines the two into one redrawn line. Each error message clears the bar
 * first and forces a redraw after, so the message gets a line of its own. Finish ends the bar's
 * line once extraction is over.
 */
#include "ExtractProgress.h"

#include <cstdio>

#include "SizeSum.h"
#include "ToolCommon.h"
#include "ToolInterrupt.h"

namespace {

const int kBarWidth = 30;
// Redrawing more often than this only costs time.
const std::chrono::milliseconds kDrawInterval(100);

}  // namespace

CExtractProgress::CExtractProgress(const std::string& archive, const CCrateFileList& list,
                                   uint64_t totalBytes, bool showBar)
    : m_archive(archive), m_list(list), m_totalBytes(totalBytes), m_showBar(showBar)
{
}

void CExtractProgress::OnStartFile(const SCrateFileItem* item, int* cancel)
{
    *cancel = CToolInterrupt::Signal() != 0;
    m_entryBytes = 0;
    bool control = false;
    // A control character anywhere in the name, up to its terminating null, produces one note; a
    // null name produces none.
    for (const wchar_t* p = item->fileNameW; p && *p; ++p)
        control = control || IsControlChar(*p);
    if (control) {
        ClearBar();
        ReportError(m_archive, EntryLabel(m_done, item->fileNameW) +
                                   ": control characters in the name are written as '_'");
        Draw(true);
    }
}

void CExtractProgress::OnProgress(int64_t bytesWritten, int* cancel)
{
    *cancel = CToolInterrupt::Signal() != 0;
    m_entryBytes = bytesWritten;
    Draw(false);
}

void CExtractProgress::OnCompleteFile(int) {}

void CExtractProgress::OnError(int errorCode, const wchar_t* entryName, int)
{
    ++m_failed;
    if (errorCode == CRATEERR_CANCELED)
        return;  // the command says why it stopped
    ClearBar();
    std::string cause = errorCode ? CodeText(errorCode) : std::string("cannot be extracted");
    if (errorCode == CRATEERR_FILE_EXISTS)
        cause = "exists (use --overwrite)";
    if (errorCode == CRATEERR_DISK_FULL)
        cause += "; extraction stopped with " + std::to_string(m_done - m_failed + 1) + " of " +
                 std::to_string(m_list.GetCount()) + " entries extracted";
    ReportError(m_archive, EntryLabel(m_done, entryName) + ": " + cause);
    Draw(true);
}

void CExtractProgress::OnQueryCancel(int* cancel)
{
    *cancel = CToolInterrupt::Signal() != 0;
    // Adds the declared size of the entry just finished and zeroes m_entryBytes so Draw does not
    // count those bytes twice; the last entry forces a draw so the final count shows.
    if (const SCrateFileItem* item = m_list.GetItem(m_done))
        AddSize(m_doneBytes, EntrySize(item->uncompressedSize));
    ++m_done;
    m_entryBytes = 0;
    Draw(m_done == m_list.GetCount());
}

void CExtractProgress::Finish()
{
    if (!m_showBar)
        return;
    Draw(true);
    std::fputc('\n', stderr);
    m_barShown = false;
}

void CExtractProgress::Draw(bool force)
{
    if (!m_showBar)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_barShown && now - m_lastDraw < kDrawInterval)
        return;
    m_lastDraw = now;
    uint64_t bytes = m_doneBytes;
    AddSize(bytes, EntrySize(m_entryBytes));
    const int count = m_list.GetCount();
    // Bytes decide the fill when a total is known, then entries, and otherwise the bar is full:
    // 1500 of 6000 bytes gives 0.25, and 7.5 rounds to 8 of 30 marks.
    double part = m_totalBytes > 0 ? static_cast<double>(bytes) / m_totalBytes
                        : count > 0      ? static_cast<double>(m_done) / count
                                         : 1.0;
    part = part < 0 ? 0 : part > 1 ? 1 : part;
    const int filled = static_cast<int>(part * kBarWidth + 0.5);
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
    std::fprintf(stderr, "\r[%s] %d/%d entries, %s of %s\033[K", bar.c_str(), m_done, count,
                 HumanSize(bytes).c_str(), HumanSize(m_totalBytes).c_str());
    std::fflush(stderr);
    m_barShown = true;
}

void CExtractProgress::ClearBar()
{
    if (m_barShown)
        std::fputs("\r\033[K", stderr);
    m_barShown = false;
}
