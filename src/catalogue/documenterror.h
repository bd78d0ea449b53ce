#pragma once
// Raised by the document readers when a catalogue document is well-formed JSON but lacks a part
// the launcher cannot do without. Callers catch it at the boundary of a document load.
#include <stdexcept>
#include <string>

namespace vantor {

class EDocumentError : public std::runtime_error {
public:
    explicit EDocumentError(const std::string &what) : std::runtime_error(what) {}
};

} // namespace vantor
