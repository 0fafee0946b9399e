#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "CrateEvent.h"

// The sink razu-tool extract gives the extractor while it extracts a whole
// archive. It reports every failed entry as an error line and, when asked to,
// keeps a progress bar (entries and bytes done) on standard error. After an
// interrupting signal (ToolInterrupt.h) it cancels the extraction at the
// next block.
//
// Both extractors call OnQueryCancel after every entry of a batch, in list
// order, so the count of those calls is the index of the entry under way,
// and report the bytes within an entry (OnProgress).
class CExtractProgress : public ICrateEvent
{
public:
    CExtractProgress(const std::string& archive, const CCrateFileList& list, uint64_t totalBytes,
                     bool showBar);

    void OnStartFile(const SCrateFileItem* item, int* cancel) override;
    void OnProgress(int64_t bytesWritten, int* cancel) override;
    void OnCompleteFile(int errorCode) override;
    void OnError(int errorCode, const wchar_t* entryName, int reserved) override;
    void OnQueryCancel(int* cancel) override;

    // Draws the bar a last time and ends its line.
    void Finish();
    int Failed() const { return m_failed; }
    // Entries extracted whole so far (folders included).
    int Extracted() const { return m_done - m_failed; }

private:
    void Draw(bool force);
    void ClearBar();

    std::string m_archive;
    const CCrateFileList& m_list;
    uint64_t m_totalBytes;
    bool m_showBar;
    int m_done = 0;             // entries finished
    uint64_t m_doneBytes = 0;   // bytes of the finished entries
    int64_t m_entryBytes = 0;   // bytes written of the entry under way
    int m_failed = 0;
    bool m_barShown = false;
    std::chrono::steady_clock::time_point m_lastDraw;
};
