#pragma once

#include "CrateIO.h"
#include "StdioStream.h"

// The archive layer's file stream: reads archives, writes extracted entries.
class CCrateStdFileIO : public TStdioStream<ICrateIO>
{
public:
    CCrateStdFileIO() : TStdioStream<ICrateIO>("crate/CrateIOStdio") {}
};
