#include "dos/windows_interpreter.h"

#include "dos/utf8.h"

namespace vtq {

std::string windowsInterpreterLine(std::string_view interpreter, std::string_view line) {
  std::string commandLine = "\"";
  commandLine += interpreter;
  commandLine += "\" /d /v:off /s /c \"";
  commandLine += line;
  commandLine += '"';
  return commandLine;
}

std::size_t utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Character character = characterAt(text, at);
    units += character.valid && character.codePoint > 0xFFFF ? 2 : 1;
    at += character.valid ? character.length : 1;
  }
  return units;
}

std::size_t windowsInterpreterRoom(std::string_view interpreter) {
  const std::size_t wrapper = utf16Units(windowsInterpreterLine(interpreter, ""));
  return wrapper < kWindowsInterpreterLineLimit ? kWindowsInterpreterLineLimit - wrapper : 0;
}

std::optional<std::string> windowsInterpreterLineFault(std::string_view commandLine) {
  if (utf16Units(commandLine) <= kWindowsInterpreterLineLimit) {
    return std::nullopt;
  }
  return "the command line is longer than the " + std::to_string(kWindowsInterpreterLineLimit) +
         " characters cmd.exe takes";
}

}  // namespace vtq
