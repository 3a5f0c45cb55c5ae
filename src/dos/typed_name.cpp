#include "dos/typed_name.h"

#include <algorithm>

#include "dos/ascii.h"
#include "dos/case_folding.h"
#include "dos/find.h"

namespace vtq {
namespace {}  // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return equalsIgnoringCase(a, b);
}

std::string upperCasedAsQuery(std::string_view typed) {
  std::string upper(typed);
  std::transform(upper.begin(), upper.end(), upper.begin(), upperAscii);
  return upper;
}

TypedMatch matchTypedName(std::string_view stored, std::string_view typed) {
  if (stored == typed) {
    return TypedMatch::kAsTyped;
  }
  if (stored == upperCasedAsQuery(typed)) {
    return TypedMatch::kUpperCased;
  }
  return equalIgnoringCase(stored, typed) ? TypedMatch::kIgnoringCase : TypedMatch::kNone;
}

bool TypedNameChooser::offer(std::string_view stored) {
  const TypedMatch match = matchTypedName(stored, typed_);
  if (match == TypedMatch::kNone || match < match_ ||
      (match == match_ && !nameLess(stored, best_))) {
    return false;
  }
  match_ = match;
  best_ = stored;
  return true;
}

}  // namespace vtq
