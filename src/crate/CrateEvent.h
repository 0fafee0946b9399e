#pragma once

#include <cstdint>

#include "CrateDef.h"

// The progress and cancel sink an extractor reports to. cancel points to an
// int the extractor sets to 0; storing non-zero there cancels.
class ICrateEvent
{
public:
    virtual ~ICrateEvent() {}
    virtual void OnStartFile(const SCrateFileItem* item, int* cancel) = 0;
    virtual void OnProgress(int64_t bytesWritten, int* cancel) = 0;
    virtual void OnCompleteFile(int errorCode) = 0;
    virtual void OnError(int errorCode, const wchar_t* entryName, int reserved) = 0;
    virtual void OnQueryCancel(int* cancel) = 0;
};
