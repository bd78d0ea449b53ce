#pragma once
// A catalogue server as the selection carries it: the one place that turns a server of the list
// into the value the tree, the gate link and the game start work with.
#include "base/values.h"

#include <QString>

#include <optional>

namespace vantor {

class TServerItem;

// The catalogue's server id as a number: leading blanks, an optional sign and decimal digits within
// 32 bits, nothing after them. A trailing blank makes it no number, as the toolkit's own conversion
// has it, so an id that fails here never matches the stored id and never becomes the selected one.
std::optional<int> ParseServerId(const QString &srvid);

// The selection value of a server. Its address stays empty until a connection is opened to it.
TSelectedServer SelectedServerOf(const TServerItem &item);

} // namespace vantor
