// A tiny terminal model for console tests: it applies line feeds, carriage returns and
// backspaces the way a terminal does, so tests can check what the person actually sees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vtq::testing {

// The rows the text leaves on a screen that starts empty, with trailing blanks removed. A
// backspace moves the cursor left (never past the first column), a character overwrites the
// cell under the cursor, and the bell shows nothing.
inline std::vector<std::string> screenRows(std::string_view text) {
  std::vector<std::string> rows(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\n') {
      ++row;
      column = 0;
      if (row == rows.size()) {
        rows.emplace_back();
      }
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      column = column > 0 ? column - 1 : 0;
    } else if (c != '\a') {
      std::string& line = rows[row];
      if (line.size() <= column) {
        line.resize(column + 1, ' ');
      }
      line[column++] = c;
    }
  }
  for (std::string& line : rows) {
    line.erase(line.find_last_not_of(' ') + 1);
  }
  return rows;
}

}  // namespace vtq::testing
