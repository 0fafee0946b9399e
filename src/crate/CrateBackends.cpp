#include "CrateBackends.h"

#include "CrateMan.h"
#include "CrateUnArchive.h"
#include "CrateUnPdf.h"

// gzip and bzip2 streams are read as compressed tar archives.
ICrateExtractor* NewBackendExtractor(int format)
{
    switch (format) {
    case CRATE_FORMAT_PDF: return new CCrateUnPdf;
    case CRATE_FORMAT_RAR:
    case CRATE_FORMAT_7Z:
    case CRATE_FORMAT_TAR:
    case CRATE_FORMAT_GZ:
    case CRATE_FORMAT_BZ2: return new CCrateUnArchive;
    default: return nullptr;
    }
}
