// The extraction core shared by the ZIP and ZTK extractors.
#include "CrateExtract.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <tuple>

#include "CrateFdOutIO.h"
#include "CrateTarget.h"
#include "SizeSum.h"

namespace {

// Longest entry name taken for a path below the target folder, in characters.
const int kMaxNameChars = 4096;
// Plain data already whole in a file moves in blocks of this size.
const int kPlainBlock = 256 * 1024;

// Whether one step of a path is longer than a file system takes (NAME_MAX
// bytes on every Linux file system); caught before anything is written.
bool IsTooLongForDisk(const std::string& step)
{
    return step.size() > NAME_MAX;
}

// A path given by the caller as the file system's bytes; the layer's
// backslash separators become slashes.
std::string DiskPath(const wchar_t* path)
{
    std::string narrow = NarrowName(path);
    std::replace(narrow.begin(), narrow.end(), '\\', '/');
    return narrow;
}

}  // namespace

int CCrateExtractCore::SetCurrentItem(int index)
{
    m_currentItem = m_fileList.GetItem(index);
    return 1;
}

int CCrateExtractCore::SelectFound(int index, int diagnosticLine)
{
    if (index < 0) {
        AssertAt(m_diag.source, diagnosticLine);
        return 0;
    }
    m_currentItem = m_fileList.GetItem(index);
    return 1;
}

int CCrateExtractCore::SizeForMemory(int diagnosticLine)
{
    if (m_currentItem->uncompressedSize > INT32_MAX) {
        AssertAt(m_diag.source, diagnosticLine);
        m_lastError = CRATEERR_TOO_LARGE_FOR_MEMORY;
        return -1;
    }
    return static_cast<int>(m_currentItem->uncompressedSize);
}

void CCrateExtractCore::ClearEntries()
{
    m_fileList.Clear();
    m_declaredCount = -1;
    m_currentItem = nullptr;
    m_lastError = CRATEERR_NONE;
}

int CCrateExtractCore::Refuse(int code, int line)
{
    m_lastError = code;
    if (m_event)
        m_event->OnCompleteFile(code);
    if (line)
        AssertAt(m_diag.source, line);
    return 0;
}

int CCrateExtractCore::DecodeWithEvents(ICrateIO* target, bool wholeSize)
{
    if (m_event) {
        int cancel = 0;
        m_event->OnStartFile(m_currentItem, &cancel);
        if (cancel) {
            m_lastError = CRATEERR_CANCELED;
            return 0;
        }
    }
    m_lastError = CRATEERR_NONE;
    const int ok = DecodeCurrentItem(target, wholeSize);
    if (m_event)
        m_event->OnCompleteFile(m_lastError);
    return ok;
}

int CCrateExtractCore::ExtractReadiedToMemory(ICrateIO* target)
{
    if (!m_currentItem || !target)
        return 0;
    const int size = SizeForMemory(0);
    if (size <= 0 || !OpenCurrentItemData() || !target->Prepare(size))
        return 0;  // too large, empty, unreadable, or no memory for it
    target->Seek(0, 0);
    return DecodeWithEvents(target, true);
}

int CCrateExtractCore::PipePlainData(IBondIO* source, int64_t length, bool checkCrc, ICrateIO* target,
                                     bool wholeSize)
{
    SCrateBlockPlan plan = PlanCurrentItemData(source, wholeSize);
    plan.storedSize = length;
    plan.checkCrc = checkCrc;
    plan.blockSize = kPlainBlock;
    switch (CCrateBlockPipe(plan, target).Run()) {
    case CCrateBlockPipe::kComplete: m_lastError = CRATEERR_NONE; break;
    case CCrateBlockPipe::kWriteFailed: m_lastError = CRATEERR_WRITE_FAILED; break;
    case CCrateBlockPipe::kCanceled: m_lastError = CRATEERR_CANCELED; break;
    case CCrateBlockPipe::kCrcMismatch: m_lastError = CRATEERR_CRC_MISMATCH; break;
    default: m_lastError = CRATEERR_CANT_READ_DATA; break;
    }
    if (m_lastError != CRATEERR_NONE)
        return 0;
    if (m_currentItem->fileTime != 0)
        target->SetTime(m_currentItem->fileTime);
    return 1;
}

int CCrateExtractCore::ReportProgress(int64_t written)
{
    if (!m_event)
        return 1;
    int cancel = 0;
    m_event->OnProgress(written, &cancel);
    if (!cancel)
        return 1;
    m_lastError = CRATEERR_CANCELED;
    return 0;
}

SCrateBlockPlan CCrateExtractCore::PlanCurrentItemData(IBondIO* source, bool wholeSize)
{
    SCrateBlockPlan plan;
    plan.source = source;
    plan.declaredSize = m_currentItem->uncompressedSize;
    plan.crc = m_currentItem->crc;
    plan.wholeSize = wholeSize;
    plan.progress = [this](int64_t written) { return ReportProgress(written); };
    return plan;
}

int CCrateExtractCore::QueryCancel()
{
    if (!m_event)
        return 0;
    int cancel = 0;
    m_event->OnQueryCancel(&cancel);
    if (!cancel)
        return 0;
    m_lastError = CRATEERR_CANCELED;
    return 1;
}

int CCrateExtractCore::ExtractCurrentItemToOutput(ICrateIO* output)
{
    if (!m_currentItem || !output || m_currentItem->IsFolder() || !OpenCurrentItemData())
        return 0;
    return DecodeWithEvents(output, false);
}

// The selected entry into folder fd under name: refused when a link, a
// folder or (without overwrite) a file stands there; written nameless and
// named only once complete and checked.
int CCrateExtractCore::WriteFileIn(int folderFd, const std::string& name)
{
    if (IsTooLongForDisk(name))
        return Refuse(CRATEERR_NAME_TOO_LONG, m_diag.cantCreate);
    const int refusal = CheckOutputName(folderFd, name, m_overwrite);
    if (refusal == CRATEERR_CANT_CREATE_FOLDER)
        return Refuse(m_diag.cantCreateCode, m_diag.cantCreate);
    if (refusal == CRATEERR_FOLDER_IN_THE_WAY)
        return Refuse(refusal, m_diag.cantCreate);
    if (refusal)
        return Refuse(refusal, 0);
    if (!OpenCurrentItemData())
        return 0;
    CCrateTempFile temp;
    if (!temp.Create(folderFd))
        return Refuse(WriteFailureCode(errno, m_diag.cantCreateCode), m_diag.cantCreate);
    CCrateFdOutIO output(temp.Fd(), m_currentItem->uncompressedSize);
    if (!DecodeWithEvents(&output, false)) {
        // The unnamed file goes; an existing file stays as it was.
        m_lastError = WriteFailureCode(output.WriteError(), m_lastError);
        return 0;
    }
    int code = CRATEERR_NONE;
    if (!output.Close())
        code = WriteFailureCode(output.WriteError(), CRATEERR_WRITE_FAILED);
    if (code || !temp.Commit(name, m_overwrite, &code)) {
        m_lastError = code;
        return 0;
    }
    return 1;
}

int CCrateExtractCore::ExtractCurrentItemToPath(const wchar_t* path)
{
    if (!m_currentItem) {
        AssertAt(m_diag.source, m_diag.pathNoItem);
        return 0;
    }
    if (!path)
        return Refuse(m_diag.cantCreateCode, m_diag.cantCreate);
    std::string file = DiskPath(path);
    if (m_currentItem->IsFolder()) {
        CCrateFolderHandle folder;
        return folder.OpenPath(file) ? 1 : Refuse(CRATEERR_CANT_CREATE_FOLDER, 0);
    }
    std::string parent, name;
    SplitFilePath(file, &parent, &name);
    CCrateFolderHandle folder;
    if (name.empty() || !folder.OpenPath(parent))
        return Refuse(m_diag.cantCreateCode, m_diag.cantCreate);
    return WriteFileIn(folder.Fd(), name);
}

// The folder is the caller's choice and is taken as it is; the entry name is
// walked step by step below it, never through a link.
int CCrateExtractCore::ExtractCurrentItemToFolder(const wchar_t* folder, const wchar_t* name)
{
    if (!m_currentItem) {
        AssertAt(m_diag.source, m_diag.folderNoItem);
        return 0;
    }
    const wchar_t* entryName = name ? name : m_currentItem->fileNameW;
    std::vector<std::string> steps;
    if (!folder || !entryName || SafeWcsLen(entryName) > kMaxNameChars || !SplitEntryName(entryName, steps))
        return Refuse(CRATEERR_INVALID_FOLDER, m_diag.folderRefused);
    if (std::any_of(steps.begin(), steps.end(), IsTooLongForDisk))
        return Refuse(CRATEERR_NAME_TOO_LONG, m_diag.folderRefused);
    std::string key;
    for (const std::string& step : steps)
        key += "/" + step;
    if (m_inBatch && m_batchNames.count(key))
        return Refuse(CRATEERR_DUPLICATE_NAME, 0);

    const bool isFolder = m_currentItem->IsFolder() != 0;
    CCrateFolderHandle target;
    const int folderFd = EnterFolder(folder, steps, isFolder ? steps.size() : steps.size() - 1, isFolder, target);
    if (folderFd < 0)
        return 0;
    const int ok = isFolder ? 1 : WriteFileIn(folderFd, steps.back());
    if (ok && m_inBatch)
        m_batchNames.insert(key);
    return ok;
}

// The handle of the folder the first count steps lead to below folder,
// created as needed: target's, or within a batch the one kept from the last
// entry when that went to the same folder. -1 (refused) on failure.
int CCrateExtractCore::EnterFolder(const wchar_t* folder, const std::vector<std::string>& steps, size_t count,
                                   bool isFolder, CCrateFolderHandle& target)
{
    std::string key = DiskPath(folder);
    for (size_t i = 0; i < count; ++i)
        key += '\0' + steps[i];
    const bool keep = m_inBatch && !isFolder;
    if (keep && m_batchFolder.Fd() >= 0 && key == m_batchFolderKey)
        return m_batchFolder.Fd();
    const int cantCreate = isFolder ? CRATEERR_CANT_CREATE_FOLDER : m_diag.cantCreateCode;
    int code = target.OpenPath(DiskPath(folder)) ? CRATEERR_NONE : cantCreate;
    for (size_t i = 0; i < count && code == CRATEERR_NONE; ++i) {
        if (!target.Descend(steps[i], &code) && code != CRATEERR_LINK_IN_PATH && code != CRATEERR_DISK_FULL)
            code = cantCreate;
    }
    if (code != CRATEERR_NONE) {
        Refuse(code, m_diag.cantCreate);
        return -1;
    }
    if (!keep)
        return target.Fd();
    m_batchFolder.TakeFrom(target);
    m_batchFolderKey = key;
    return m_batchFolder.Fd();
}

int CCrateExtractCore::ExtractAllToFolder(const wchar_t* folder)
{
    std::vector<int> indices(m_fileList.GetCount());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<int>(i);
    return RunBatch(indices, folder);
}

int CCrateExtractCore::ExtractMultiItemsToFolder(const int* indices, unsigned count, const wchar_t* folder)
{
    if (count > 0 && !indices)
        return Refuse(CRATEERR_INVALID_INDEX, m_diag.badBatchIndex);
    for (unsigned i = 0; i < count; ++i) {
        if (indices[i] < 0 || indices[i] >= m_fileList.GetCount()) {
            m_fileList.GetItem(indices[i]);  // the list's own diagnostic
            return Refuse(CRATEERR_INVALID_INDEX, m_diag.badBatchIndex);
        }
    }
    return RunBatch(std::vector<int>(indices, indices + count), folder);
}

// Every entry is tried; a failed one is reported to the sink and the batch
// goes on, unless the sink cancels or the disk is full (every later entry
// would fail the same way).
int CCrateExtractCore::RunBatch(const std::vector<int>& indices, const wchar_t* folder)
{
    if (!CheckBatch(indices, folder))
        return 0;
    m_inBatch = true;
    m_batchNames.clear();
    int result = 1;
    for (int index : indices) {
        SetCurrentItem(index);
        const int extracted = ExtractCurrentItemToFolder(folder, nullptr);
        if (!extracted && m_event)
            m_event->OnError(m_lastError, m_currentItem ? m_currentItem->fileNameW : nullptr, 0);
        if (QueryCancel() || (!extracted && m_lastError == CRATEERR_DISK_FULL)) {
            result = 0;
            break;
        }
    }
    m_inBatch = false;
    m_batchNames.clear();
    m_batchFolder.Close();
    m_batchFolderKey.clear();
    return result;
}

// Refusals of a whole batch before anything is written: entries whose data
// overlap (one small archive that expands many times over), and declared
// sizes that cannot fit in the target's file system.
int CCrateExtractCore::CheckBatch(const std::vector<int>& indices, const wchar_t* folder)
{
    int first = 0, second = 0;
    if (FindSharedDataAmong(indices, &first, &second)) {
        m_lastError = CRATEERR_SHARED_DATA;
        return 0;
    }
    uint64_t total = 0;
    for (int index : indices) {
        const SCrateFileItem* item = m_fileList.GetItem(index);
        if (item && !item->IsFolder())
            AddSize(total, EntrySize(item->uncompressedSize));
    }
    const int64_t free = folder ? FreeSpaceAt(DiskPath(folder)) : -1;
    if (free >= 0 && total > static_cast<uint64_t>(free)) {
        m_lastError = CRATEERR_NO_SPACE;
        return 0;
    }
    return 1;
}

int CCrateExtractCore::FindSharedData(int* first, int* second)
{
    std::vector<int> indices(m_fileList.GetCount());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<int>(i);
    return FindSharedDataAmong(indices, first, second);
}

// The data ranges sorted by their start: a range that begins before the
// furthest end seen so far overlaps an earlier one.
int CCrateExtractCore::FindSharedDataAmong(const std::vector<int>& indices, int* first, int* second)
{
    std::vector<std::tuple<int64_t, int64_t, int>> ranges;
    for (int index : indices) {
        int64_t start = 0, end = 0;
        if (GetDataRange(index, &start, &end) && end > start)
            ranges.emplace_back(start, end, index);
    }
    std::sort(ranges.begin(), ranges.end());
    int64_t furthest = -1;
    int holder = -1;
    for (const auto& range : ranges) {
        if (std::get<0>(range) < furthest) {
            *first = std::min(holder, std::get<2>(range));
            *second = std::max(holder, std::get<2>(range));
            return 1;
        }
        if (std::get<1>(range) > furthest) {
            furthest = std::get<1>(range);
            holder = std::get<2>(range);
        }
    }
    return 0;
}
