#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CrateExtract.h"

// A folder of files read as an archive: its regular files, those of its
// subfolders included, are the entries, named by their path below the
// folder. Symbolic links are neither listed nor followed, so nothing outside
// the folder is ever read through it; every file is opened by walking its
// path from the folder's handle one step at a time, refusing links.
class CCrateUnFolder : public CCrateExtractCore
{
public:
    CCrateUnFolder();
    ~CCrateUnFolder() override;
    CCrateUnFolder(const CCrateUnFolder&) = delete;
    CCrateUnFolder& operator=(const CCrateUnFolder&) = delete;

    int Open(const char* path) override;
    int Open(const wchar_t* path) override;
    void Close() override;
    int SetCurrentItemByName(const char* name) override;
    int SetCurrentItemByName(const wchar_t* name) override;
    int ExtractCurrentItemToStream(ICrateIO* target) override;
    void SetPassword(const char*) override {}  // files of a folder are never encrypted
    int IsEncrypted() override { return 0; }
    int LocatePlainBytes(SCratePlainBytes* where) override;

protected:
    int OpenCurrentItemData() override;
    int DecodeCurrentItem(ICrateIO* target, bool wholeSize) override;
    // Every file is its own data: no two entries share any.
    int GetDataRange(int, int64_t*, int64_t*) override { return 0; }

private:
    int ListFolder(int folderFd, const std::string& prefix, int depth);
    void CloseFile();

    int m_rootFd = -1;
    int m_fileFd = -1;  // the selected entry's file, open between readying and decoding
};
