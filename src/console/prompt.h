// One-key yes/no prompts that default to yes and leave no trace once answered.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vtq {

// Discards every key press already waiting, so type-ahead never answers a prompt.
void flushKeyboard(HostConsole& console);

// The prompt text for `label`: "<label>? ([Y]/N): ".
std::string promptText(std::string_view label);

// The erasure of a prompt of `length` characters: "\b \b" once per character.
std::string promptErasure(std::size_t length);

// Asks `label`, reads one key and erases the prompt. True for y, Y and Enter (CR or LF).
bool askYesNo(HostConsole& console, std::string_view label);

// Writes a line break to standard output, then asks `label`.
bool askAfterBlankLine(HostConsole& console, std::string_view label);

}  // namespace vtq
