#include "dos/typed_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtq {
namespace {

TEST(TypedName, HowAStoredNameAnswersATypedOne) {
  const struct {
    const char* stored;
    const char* typed;
    TypedMatch match;
  } cases[] = {
      {"dup", "dup", TypedMatch::kAsTyped},
      {"DUP", "dup", TypedMatch::kUpperCased},
      {"DUP", "Dup", TypedMatch::kUpperCased},
      {"Dup", "dup", TypedMatch::kIgnoringCase},
      {"dup", "DUP", TypedMatch::kIgnoringCase},
      {"my_dir", "MY_DIR", TypedMatch::kIgnoringCase},
      {"caf\xC3\xA9", "caf\xC3\xA9", TypedMatch::kAsTyped},
      {"CAF\xC3\xA9", "caf\xC3\xA9", TypedMatch::kUpperCased},    // only a to z are upper-cased
      {"CAF\xC3\x89", "caf\xC3\xA9", TypedMatch::kIgnoringCase},  // É and é fold alike
      {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86", TypedMatch::kIgnoringCase},
      {"caf\xC3", "caf\xC3\xA9", TypedMatch::kNone},  // a byte that is not UTF-8 is only itself
      {"dupe", "dup", TypedMatch::kNone},
      {"[", "{", TypedMatch::kNone},  // 0x5B and 0x7B differ by the case bit only
      {"", "", TypedMatch::kAsTyped},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchTypedName(c.stored, c.typed), c.match)
        << "stored «" << c.stored << "», typed «" << c.typed << "»";
  }
}

TEST(TypedName, TheChooserTakesTheBestAnswerTheFirstInFindOrderAmongEquals) {
  const struct {
    const char* typed;
    std::vector<std::string> stored;  // in the order a host lists them
    const char* chosen;               // empty: none
  } cases[] = {
      {"dup", {"DUP", "dup", "Dup"}, "dup"},
      {"dup", {"dUp", "DUP", "Dup"}, "DUP"},
      {"Dup", {"dup", "dUp"}, "dUp"},  // "dUp" comes before "dup" in find order
      {"Dup", {"dUp", "dup"}, "dUp"},
      {"x", {"a", "b"}, ""},
      {"x", {}, ""},
  };
  for (const auto& c : cases) {
    TypedNameChooser chooser(c.typed);
    for (const std::string& name : c.stored) {
      chooser.offer(name);
    }
    EXPECT_EQ(chooser.found(), *c.chosen != '\0') << "typed «" << c.typed << "»";
    EXPECT_EQ(chooser.best(), c.chosen) << "typed «" << c.typed << "»";
  }
}

}  // namespace
}  // namespace vtq
