#pragma once

#include "BondIO.h"
#include "Diag.h"
#include "StdioStream.h"

// The Bond container's file stream. Bond files are written by narrow path
// only: the wide OpenWrite is not offered and fails.
class CBondIOStdio : public TStdioStream<IBondIO>
{
public:
    CBondIOStdio() : TStdioStream<IBondIO>("crate/bond/BondIOStdio") {}

    using TStdioStream<IBondIO>::OpenWrite;
    int OpenWrite(const wchar_t*)
    {
        AssertAt("crate/bond/BondIOStdio", 57);
        return 0;
    }
};
