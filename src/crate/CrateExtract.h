#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CrateBlockPipe.h"
#include "CrateExtractor.h"
#include "CrateTarget.h"

// The diagnostic lines and the "cannot create" code that one format's
// extractor reports for the steps the extraction core does for it.
struct SCrateExtractDiag
{
    const char* source;
    int folderNoItem;     // ExtractCurrentItemToFolder without a selected entry
    int folderRefused;    // a target path refused
    int pathNoItem;       // ExtractCurrentItemToPath without a selected entry
    int cantCreate;       // the output file cannot be created
    int cantCreateCode;
    int badBatchIndex;    // a batch index with no entry
};

// What the ZIP and ZTK extractors share: the entry list and selection, the
// error code, events, and every extraction to disk: target folder, output
// files (written nameless, named once the entry's data and CRC-32 checked
// out), batches with their refusals (overlapping data, not
// enough free space, duplicate names). A format supplies only how to ready
// and decode the selected entry's data into a stream.
class CCrateExtractCore : public ICrateExtractor
{
public:
    explicit CCrateExtractCore(const SCrateExtractDiag& diag) : m_diag(diag) {}

    int SetCurrentItem(int index) override;
    int ExtractCurrentItemToFolder(const wchar_t* folder, const wchar_t* name) override;
    int ExtractCurrentItemToPath(const wchar_t* path) override;
    int ExtractAllToFolder(const wchar_t* folder) override;
    int ExtractMultiItemsToFolder(const int* indices, unsigned count, const wchar_t* folder) override;
    int ExtractCurrentItemToOutput(ICrateIO* output) override;
    int GetLastError() override { return m_lastError; }
    int SetCodePage(int codePage) override { return m_codePage = codePage; }
    CCrateFileList* GetFileList() override { return &m_fileList; }
    int GetReservedFlag() override { return 0; }
    int SetEvent(ICrateEvent* sink) override
    {
        m_event = sink;
        return 1;
    }
    void SetOverwrite(int overwrite) override { m_overwrite = overwrite; }
    int FindSharedData(int* first, int* second) override;
    int64_t GetDeclaredCount() override { return m_declaredCount; }

protected:
    // Readies the selected entry's data (headers read, password checked)
    // before any output exists; 0 with the code set when it cannot be read.
    virtual int OpenCurrentItemData() = 0;
    // Decodes the readied entry's data into target and checks its CRC-32.
    // wholeSize: the target was prepared for the declared size and must
    // receive all of it.
    virtual int DecodeCurrentItem(ICrateIO* target, bool wholeSize) = 0;
    // Where the entry's data lies in the archive: [start, end). 0 when unknown.
    virtual int GetDataRange(int index, int64_t* start, int64_t* end) = 0;

    // DecodeCurrentItem between the start and completion events.
    int DecodeWithEvents(ICrateIO* target, bool wholeSize);
    // ExtractCurrentItemToStream for a format whose readied data is known to
    // be exactly the declared size: the memory target is sized only then.
    int ExtractReadiedToMemory(ICrateIO* target);
    // The selected entry's plain bytes, length of them from source (a file
    // of its own or a spool), through the block pipe into target; checkCrc:
    // against the entry's CRC-32. Sets the code; 1 when all went through.
    int PipePlainData(IBondIO* source, int64_t length, bool checkCrc, ICrateIO* target, bool wholeSize);
    // The progress event after output bytes; 0 (code 23) when the sink cancels.
    int ReportProgress(int64_t written);
    // What every format's block plan for the selected entry holds: the
    // source, the declared size and CRC-32, and progress events to the sink.
    SCrateBlockPlan PlanCurrentItemData(IBondIO* source, bool wholeSize);
    // The cancel query after a batch entry; 1 (code 23) when the sink cancels.
    int QueryCancel();
    // Forgets the entries, the declared count, the selection and the last error.
    void ClearEntries();
    // Selects the entry found by a name lookup (index -1: none found, with
    // the diagnostic line of the format given).
    int SelectFound(int index, int diagnosticLine);
    // The selected entry's size for a memory target, which holds less than
    // 2 GiB: -1 (code 26, the format's diagnostic line) for a larger entry.
    int SizeForMemory(int diagnosticLine);

    CCrateFileList m_fileList;
    int m_lastError = CRATEERR_NONE;
    SCrateFileItem* m_currentItem = nullptr;
    int m_codePage = 0;
    ICrateEvent* m_event = nullptr;
    int64_t m_declaredCount = -1;

private:
    int Refuse(int code, int line);
    int WriteFileIn(int folderFd, const std::string& name);
    int EnterFolder(const wchar_t* folder, const std::vector<std::string>& steps, size_t count, bool isFolder,
                    CCrateFolderHandle& target);
    int RunBatch(const std::vector<int>& indices, const wchar_t* folder);
    int CheckBatch(const std::vector<int>& indices, const wchar_t* folder);
    int FindSharedDataAmong(const std::vector<int>& indices, int* first, int* second);

    SCrateExtractDiag m_diag;
    int m_overwrite = 1;
    // The names written by the batch under way, to report duplicates, and the
    // folder its last file went to (entries of one folder follow each other).
    bool m_inBatch = false;
    std::set<std::string> m_batchNames;
    std::string m_batchFolderKey;
    CCrateFolderHandle m_batchFolder;
};
