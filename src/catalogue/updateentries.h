#pragma once
// The optional update members of the mod info document: the "updates" array, whose objects fill
// the catalogue's update entries, and the five top-level "LoginVer..." values of the launcher's
// own replacement.
//
//   "updates": [{"url": "...", "code": "<md5>", "zip": false, "fileName": "...", "path": "...",
//                "kind": 0..4, "downType": 0..2, "enable": true}, ...]
//   "LoginVerURL", "LoginVerFile", "LoginVerMD5": strings; "LoginVerKind": 0..4; "LoginVerZip": Boolean
//
// Types are strict: a member of the wrong type is ignored with an "[Error]" trace line (the entry
// keeps that member's default); an element of "updates" that is not an object is skipped the
// same way. Integers outside the named kinds are kept (such an entry gets no update tool).
#include "catalogue/jsonreader.h"

namespace vantor {

class TServerInfo;

// Appends the entries of the document's "updates" array to the catalogue's update entries and
// sets the self-update values its root object carries. Members that are absent change nothing.
void LoadUpdateEntries(json::TReader &doc, TServerInfo &info);

} // namespace vantor
