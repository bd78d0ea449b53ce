#pragma once
// Documents can be megabytes long; trace lines carry at most a head of them.
#include <QString>

namespace vantor {

inline QString TraceHead(const QString &text, qsizetype limit = 4096)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral("...(%1 chars)").arg(text.size());
}

} // namespace vantor
