// What a command line costs the host that starts it, and how much it may cost: the same rules
// for every host, with the numbers each host gives. Pure.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vtq {

// How a host counts a command line against the room it gives one. A POSIX kernel counts the
// words the program gets (each one's bytes, its NUL and a pointer to it) within the space it
// shares with the environment; cmd.exe counts the line's UTF-16 units.
struct CommandLineMeasure {
  std::size_t room = 0;      // the most a line may cost
  std::size_t longest = 0;   // the most units the line's text may have (the shell's one argument)
  std::size_t wordCost = 0;  // what each word costs beyond its text (a pointer; 0 for one text)
  std::size_t endCost = 0;   // what the line costs beyond its words (the last word's NUL)
  bool utf16 = false;        // units are UTF-16 units of the UTF-8 text, else bytes

  // A host that counts only the line's bytes, up to `limit`.
  static CommandLineMeasure bytes(std::size_t limit) { return {limit, limit, 0, 0, false}; }
};

// The units of `text` as `measure` counts them: bytes, or the UTF-16 units the UTF-8 text
// becomes (a character beyond U+FFFF takes two, a byte that begins no character one).
std::size_t lineUnits(std::string_view text, const CommandLineMeasure& measure);

// The blank-separated runs of `text`: at least as many words as the interpreter makes of it,
// since a quoted blank only makes more.
std::size_t blankSeparatedWords(std::string_view text);

// What the line `text` of `words` words costs by `measure`.
std::size_t lineCost(std::size_t units, std::size_t words, const CommandLineMeasure& measure);

// The room a POSIX kernel leaves a new program's arguments when its argument space is
// `argumentSpace` bytes: less each variable of `environment` (its bytes, its NUL and a pointer
// of `pointerSize`) and `margin` (for the program's path, which the kernel copies too). 0 when
// the environment leaves none.
std::size_t kernelArgumentRoom(std::size_t argumentSpace,
                               std::span<const std::string_view> environment,
                               std::size_t pointerSize, std::size_t margin);

}  // namespace vtq
