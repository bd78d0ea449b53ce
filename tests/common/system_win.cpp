#include "common/testutil.h"

namespace testutil {

// Windows has no per-process file-size limit: Ok() is false and the tests that need a filling
// disk skip there.
TFileSizeLimit::TFileSizeLimit(qint64)
{
}

TFileSizeLimit::~TFileSizeLimit() = default;

bool MakeFifo(const QString &)
{
    return false;
}

} // namespace testutil
