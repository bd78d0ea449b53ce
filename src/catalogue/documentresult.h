#pragma once
// How loading a catalogue document ended. A document is refused when it is well-formed JSON but
// lacks a part the launcher cannot do without; the reason says which.
#include <QString>

namespace vantor {

struct TDocumentResult {
    QString Reason; // empty when the document was taken

    bool Ok() const { return Reason.isEmpty(); }
    static TDocumentResult Taken() { return {}; }
    static TDocumentResult Refused(const QString &reason) { return {reason}; }
};

} // namespace vantor
