// How a name the user typed in a path is matched to the names a directory holds: the name as
// typed first, then as the query upper-cased it, then ignoring case. Every host and the fake
// choose the same way.
#pragma once

#include <string>
#include <string_view>

namespace vtq {

// How closely a stored name answers a typed one; a larger value is the better answer.
enum class TypedMatch { kNone, kIgnoringCase, kUpperCased, kAsTyped };

// True when `a` and `b` are the same name ignoring case, with Unicode's simple case folding (as
// the matcher folds). This is the one place that decides it for typed names.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// `typed` with a to z upper-cased, as the query text holds it.
std::string upperCasedAsQuery(std::string_view typed);

// How `stored` answers `typed`.
TypedMatch matchTypedName(std::string_view stored, std::string_view typed);

// Picks, among the stored names offered one by one, the best answer to one typed name; among
// equal answers the first in find order, so that the choice never depends on the order in
// which a host lists a directory.
class TypedNameChooser {
 public:
  explicit TypedNameChooser(std::string_view typed) : typed_(typed) {}

  // Considers `stored`; true when it is now the best answer.
  bool offer(std::string_view stored);

  // True when some offered name answers the typed one.
  bool found() const { return match_ != TypedMatch::kNone; }

  // The best answer so far; empty when none was found.
  const std::string& best() const { return best_; }

 private:
  std::string typed_;
  std::string best_;
  TypedMatch match_ = TypedMatch::kNone;
};

}  // namespace vtq
