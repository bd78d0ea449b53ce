#pragma once
// The kinds of status-line message; the status line colours them green, red and yellow.
namespace vantor {

enum TMessageType { mtNormal = 0, mtError = 1, mtWarning = 2 };

} // namespace vantor
