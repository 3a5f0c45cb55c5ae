// The first clause of a query: drive letters, letter ranges and drives with a start directory.
#pragma once

#include "app/run_state.h"

namespace vtq {

// Reads one root or range at state.parseCursor and, after a ",", the roots that follow. True when
// the first item was a root; false, with nothing consumed, otherwise. An item "." (alone, or
// before "\" and a directory below it) is the start directory of the start drive, as
// state.startLocation holds it, which must therefore be read before the parse.
bool parseRoots(RunState& state);

// Inserts the root of the start drive ("\" on startLocation's drive) at the front of rootList.
void addDefaultRoot(RunState& state);

// Copies a start directory from state.parseCursor, which stands on a "\", into `target`, with
// the case as typed: letters, digits, "\", bytes of 128 and above and the punctuation
// ! # $ % & ' ( ) + - . = @ ^ _ ` { } ~. Empty and "." names are dropped, ".." takes the name
// before it away (never above the root), and no "\" ends it unless it is the root.
void copyStartDirectory(RunState& state, SearchRoot& target);

}  // namespace vtq
