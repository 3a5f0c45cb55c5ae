#include "query/root_parser.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dos/ascii.h"

namespace vtq {
namespace {

// The end of the text reads as a character of its own, distinct from every byte (even NUL).
constexpr int kEndOfText = -1;

// How one item of the root clause ended: refused (nothing consumed), last of the clause, or
// followed by a "," that asks for another item.
enum class ItemEnd { kRefused, kLast, kMore };

int charAt(const QueryReader& reader, std::size_t position) {
  if (position >= reader.queryText.size()) {
    return kEndOfText;
  }
  return static_cast<unsigned char>(reader.queryText[position]);
}

bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

// What a start directory may hold: what DOS and today's hosts allow in names, with "\\" between
// them. It ends at a wildcard, a separator of the query, a blank, a character no Windows name
// may hold, or the end of the text.
bool isDirectoryChar(int c) {
  if (c == kEndOfText) {
    return false;
  }
  return c >= 128 || isLetter(c) || isDigit(c) || c == '\\' ||
         std::string_view("!#$%&'()+-.=@^_`{}~").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

// The directory's own case is the one typed, where the typed text stands beside the query.
std::string_view caseSource(const QueryReader& reader) {
  return reader.typedText.size() == reader.queryText.size() ? std::string_view(reader.typedText)
                                                            : std::string_view(reader.queryText);
}

// The names of a typed path as they lead from the root: empty names and "." count for nothing,
// ".." takes the name before it away and never leads above the root.
std::string normalisedDirectory(std::string_view text) {
  std::vector<std::string_view> names;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\\'), text.size());
    const std::string_view name = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (name == "..") {
      if (!names.empty()) {
        names.pop_back();
      }
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
  }
  std::string directory;
  for (const std::string_view name : names) {
    directory += '\\';
    directory += name;
  }
  return directory.empty() ? std::string("\\") : directory;
}

// True when a typed path leads nowhere from where it starts: it holds no name but "." and empty
// ones.
bool namesNothing(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\\'), text.size());
    const std::string_view name = text.substr(0, end);
    if (!name.empty() && name != ".") {
      return false;
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return true;
}

// The start directory's characters at the cursor, consumed, with the case as typed.
std::string copyTypedDirectory(QueryReader& reader) {
  const std::size_t start = reader.parseCursor;
  while (isDirectoryChar(charAt(reader, reader.parseCursor))) {
    ++reader.parseCursor;
  }
  std::string copy(caseSource(reader).substr(start, reader.parseCursor - start));
  if (reader.typedText.size() != reader.queryText.size()) {
    // No typed text to take the case from: the directory is as upper-case as the query.
    std::transform(copy.begin(), copy.end(), copy.begin(), [](char c) { return upperAscii(c); });
  }
  return copy;
}

// The directory `below` ("\SUB\..\X", as typed after ".") under the start directory `start`.
// The start directory is the host's own text, never parsed as a query, so its names may hold
// what no typed directory can (blanks, ";", ","); a ".." typed below it reaches up into it, and
// never above the root.
std::string belowStart(const std::string& start, std::string_view below) {
  return namesNothing(below) ? start : normalisedDirectory(start + std::string(below));
}

// The query is upper-cased already; folding here too keeps every drive within A to Z even when
// a caller hands the parser lower-case text.
char upperLetter(int c) {
  return upperAscii(static_cast<char>(c));
}

// A new whole-drive root, or null after the out-of-memory report.
std::unique_ptr<SearchRoot> newRoot(int drive) {
  std::unique_ptr<SearchRoot> root(new (std::nothrow) SearchRoot);
  if (root == nullptr) {
    reportListFailure(kErrorCreatingNode);
    return nullptr;
  }
  root->drive = upperLetter(drive);
  return root;
}

// A range goes into the list at once, highest letter first, so that its roots stand in
// ascending order at the front whichever way round it was written.
void insertRange(Query& query, int first, int last) {
  const char low = std::min(upperLetter(first), upperLetter(last));
  const char high = std::max(upperLetter(first), upperLetter(last));
  for (char letter = high; letter >= low; --letter) {
    if (std::unique_ptr<SearchRoot> root = newRoot(letter)) {
      root->fromRange = true;
      query.rootList.insertFront(root.release(), -1);
    }
  }
}

// After a range or a start directory a "," asks for another item and a ";" ends the clause;
// any other character is left for the spec parser.
ItemEnd endAfterItem(QueryReader& reader) {
  const int c = charAt(reader, reader.parseCursor);
  if (c == ',') {
    ++reader.parseCursor;
    return ItemEnd::kMore;
  }
  if (c == ';') {
    ++reader.parseCursor;
    return ItemEnd::kLast;
  }
  return ItemEnd::kLast;
}

// A drive letter with nothing but its separator: consumes `length` characters and keeps the
// root for the list.
ItemEnd takeDrive(QueryReader& reader, std::vector<std::unique_ptr<SearchRoot>>& singles, int drive,
                  std::size_t length, ItemEnd end) {
  if (std::unique_ptr<SearchRoot> root = newRoot(drive)) {
    singles.push_back(std::move(root));
  }
  reader.parseCursor += length;
  return end;
}

// A drive with a start directory: "X:" and the directory are consumed.
ItemEnd takeDriveWithDirectory(QueryReader& reader,
                               std::vector<std::unique_ptr<SearchRoot>>& singles, int drive) {
  std::unique_ptr<SearchRoot> root = newRoot(drive);
  SearchRoot discarded;  // still consumes the directory when the root could not be made
  reader.parseCursor += 2;
  copyStartDirectory(reader, root != nullptr ? *root : discarded);
  if (root != nullptr) {
    singles.push_back(std::move(root));
  }
  return endAfterItem(reader);
}

ItemEnd readDriveWithColon(QueryReader& reader, std::vector<std::unique_ptr<SearchRoot>>& singles,
                           int drive, int c2) {
  switch (c2) {
    case kEndOfText:
      return takeDrive(reader, singles, drive, 2, ItemEnd::kLast);
    case ',':
      return takeDrive(reader, singles, drive, 3, ItemEnd::kMore);
    case ';':
      return takeDrive(reader, singles, drive, 3, ItemEnd::kLast);
    case '\\':
      return takeDriveWithDirectory(reader, singles, drive);
    default:
      // "C:*.EXE": the drive is meant, the rest is a spec on its root.
      return takeDrive(reader, singles, drive, 2, ItemEnd::kLast);
  }
}

// "." on its own, or with a directory below it (".\SUB"), stands for the start directory of the
// start drive. Anything else after the dot (".TXT", "..", ".*") makes it no root but a spec.
ItemEnd readHere(QueryReader& reader, const SearchRoot& start,
                 std::vector<std::unique_ptr<SearchRoot>>& singles) {
  const int c1 = charAt(reader, reader.parseCursor + 1);
  if (c1 != kEndOfText && c1 != ',' && c1 != ';' && c1 != '\\') {
    return ItemEnd::kRefused;
  }
  std::unique_ptr<SearchRoot> root = newRoot(start.drive);
  ++reader.parseCursor;
  const std::string below = c1 == '\\' ? copyTypedDirectory(reader) : std::string();
  if (root != nullptr) {
    root->directory = belowStart(start.directory, below);
    root->isCurrentDirectory = namesNothing(below);
    singles.push_back(std::move(root));
  }
  return endAfterItem(reader);
}

// Reads one item at the cursor. A range is inserted at once; a single root is appended to
// `singles`, to be inserted once the whole clause has been read.
ItemEnd readItem(QueryReader& reader, Query& query, const SearchRoot& start,
                 std::vector<std::unique_ptr<SearchRoot>>& singles) {
  const std::size_t at = reader.parseCursor;
  const int c0 = charAt(reader, at);
  if (c0 == '.') {
    return readHere(reader, start, singles);
  }
  if (!isLetter(c0)) {
    return ItemEnd::kRefused;
  }
  const int c1 = charAt(reader, at + 1);
  const int c2 = charAt(reader, at + 2);
  switch (c1) {
    case kEndOfText:
      return takeDrive(reader, singles, c0, 1, ItemEnd::kLast);
    case ',':
      return takeDrive(reader, singles, c0, 2, ItemEnd::kMore);
    case ';':
      return takeDrive(reader, singles, c0, 2, ItemEnd::kLast);
    case '-':
      if (!isLetter(c2)) {
        return ItemEnd::kRefused;
      }
      insertRange(query, c0, c2);
      reader.parseCursor += 3;
      return endAfterItem(reader);
    case ':':
      return readDriveWithColon(reader, singles, c0, c2);
    default:
      return ItemEnd::kRefused;
  }
}

}  // namespace

// The clause reads as a chain: an item, then after a "," the rest of the clause, where a refused
// later item simply ends it. It is read in a loop, not a call per item, so that a query of many
// thousand items cannot exhaust the stack. The order is that of the chain: a range enters the
// list as soon as it is read, a single root only once every item behind it has been read.
// Insertion is at the front, so single roots keep the order written and come before the ranges,
// of which the last written comes first: "A-B,C-D,E" gives E, C, D, A, B.
bool parseRoots(QueryReader& reader, Query& query, const SearchRoot& start) {
  std::vector<std::unique_ptr<SearchRoot>> singles;
  ItemEnd end = readItem(reader, query, start, singles);
  if (end == ItemEnd::kRefused) {
    return false;
  }
  while (end == ItemEnd::kMore) {
    end = readItem(reader, query, start, singles);
  }
  for (auto root = singles.rbegin(); root != singles.rend(); ++root) {
    query.rootList.insertFront(root->release(), -1);
  }
  return true;
}

void addDefaultRoot(Query& query, const SearchRoot& start) {
  if (std::unique_ptr<SearchRoot> root = newRoot(start.drive)) {
    query.rootList.insertFront(root.release(), -1);
  }
}

void copyStartDirectory(QueryReader& reader, SearchRoot& target) {
  target.directory = normalisedDirectory(copyTypedDirectory(reader));
}

}  // namespace vtq
