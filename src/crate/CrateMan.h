#pragma once

#include <cstdint>
#include <vector>

#include "CrateExtractor.h"
#include "CrateIOStdio.h"

// Archive format identifiers of the recogniser.
enum
{
    CRATE_FORMAT_UNKNOWN = 0,
    CRATE_FORMAT_ZIP = 1,
    CRATE_FORMAT_ALZ = 2,
    CRATE_FORMAT_LZH = 3,
    CRATE_FORMAT_RAR = 4,
    CRATE_FORMAT_7Z = 5,
    CRATE_FORMAT_TAR = 6,
    CRATE_FORMAT_CAB = 7,
    CRATE_FORMAT_ISO = 8,
    CRATE_FORMAT_SPLIT = 9,
    CRATE_FORMAT_ZTK = 10,
    CRATE_FORMAT_GZ = 11,
    CRATE_FORMAT_BZ2 = 12,
    CRATE_FORMAT_NSIS = 13,
    // Documents whose pages are drawn.
    CRATE_FORMAT_PDF = 20,
    CRATE_FORMAT_FOLDER = 32,  // a folder of files, read as an archive
};

// The format's name for messages ("ZIP", "ZTK", ...).
const char* CrateFormatName(int format);

// The single entry point for opening an archive: recognises the format from
// the file's bytes (and a few extensions), creates the matching extractor,
// opens the archive with it and keeps it until the next Close.
class CCrateMan
{
public:
    CCrateMan();
    ~CCrateMan();
    CCrateMan(const CCrateMan&) = delete;
    CCrateMan& operator=(const CCrateMan&) = delete;

    int Open(const wchar_t* path, const char* password);
    void Close();
    ICrateExtractor* GetExtractor() { return m_extractor; }
    CCrateFileList* GetFileList();
    int GetLastError() const { return m_lastError; }
    int64_t GetFileSize() const { return m_fileSize; }
    int SetEvent(ICrateEvent* sink);
    void AddSelection(int index) { m_selection.push_back(index); }
    void ClearSelection() { m_selection.clear(); }
    int ExtractToFolder(const wchar_t* folder);
    // The sum of the selected entries' sizes (all entries when none is
    // selected); UINT64_MAX when the sum reaches it or would pass it.
    uint64_t GetTotalSize();
    int DetectFormat(const wchar_t* path);

    int GetFormat() const { return m_format; }
    int IsBroken() const { return m_broken; }
    int IsEncrypted() const { return m_encrypted; }

private:
    int Recognise(ICrateIO& stream, const wchar_t* extension);
    int ScanExecutable(ICrateIO& stream);

    CCrateStdFileIO* m_probe;
    ICrateExtractor* m_extractor = nullptr;
    wchar_t* m_path = nullptr;
    int m_broken = 0;
    int m_encrypted = 0;
    int64_t m_fileSize = -1;
    int m_format = 0;
    int m_lastError = 0;
    int m_codePage = 0;
    std::vector<int> m_selection;
};
