#include "dos/display_width.h"

#include <algorithm>

#include "dos/display_width_table.h"
#include "dos/grapheme_break.h"
#include "dos/utf8.h"

namespace vtq {
namespace {

constexpr char32_t kEmojiSelector = 0xFE0F;  // variation selector 16: emoji presentation

bool isKeycapBase(char32_t point) {
  return point == '#' || point == '*' || (point >= '0' && point <= '9');
}

// The columns of one cluster, gathered character by character. A terminal draws an emoji
// cluster as one emoji, two columns wide: a pictograph that is wide itself or is made an emoji
// by what follows it (the emoji selector, a skin tone, pictographs joined to it), a flag (two
// regional indicators) and a keycap. Any other cluster takes the columns of its characters, so
// marks add none and the parts of a Hangul syllable only the leading one's.
class ClusterColumns {
 public:
  void begin(char32_t point, GraphemeClass value, int columns) {
    *this = ClusterColumns();
    pictograph_ = value == GraphemeClass::kPictographic;
    keycapBase_ = isKeycapBase(point);
    emojiMade_ = pictograph_ && columns == 2;
    indicators_ = value == GraphemeClass::kRegionalIndicator ? 1 : 0;
    sum_ = static_cast<std::size_t>(columns);
  }

  void add(char32_t point, GraphemeClass value, int columns) {
    sum_ += static_cast<std::size_t>(columns);
    selector_ = selector_ || point == kEmojiSelector;
    emojiMade_ = emojiMade_ || point == kEmojiSelector || columns == 2 ||
                 value == GraphemeClass::kPictographic;
    indicators_ += value == GraphemeClass::kRegionalIndicator ? 1 : 0;
  }

  std::size_t columns() const {
    const bool emoji =
        (pictograph_ && emojiMade_) || indicators_ == 2 || (keycapBase_ && selector_);
    return emoji ? 2 : sum_;
  }

 private:
  bool pictograph_ = false;  // the cluster begins with one
  bool keycapBase_ = false;  // ... with "#", "*" or a digit
  bool emojiMade_ = false;   // something makes its pictograph an emoji
  bool selector_ = false;    // it holds the emoji selector
  int indicators_ = 0;       // regional indicators in it
  std::size_t sum_ = 0;      // the columns of its characters
};

}  // namespace

int codePointColumns(char32_t point) {
  if (point < kWidthRuns[0].first) {
    return 1;  // Latin text, most of what names hold, is answered without a search
  }
  const WidthRun* end = kWidthRuns + kWidthRunCount;
  // The first run that ends at or after `point`: it holds `point` when it starts at or before it.
  const WidthRun* run = std::lower_bound(kWidthRuns, end, point,
                                         [](const WidthRun& r, char32_t p) { return r.last < p; });
  return run != end && run->first <= point ? run->columns : 1;
}

std::size_t displayWidth(std::string_view text) {
  const auto firstWide = std::find_if(
      text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
  if (firstWide == text.end()) {
    return text.size();  // ASCII: one column a byte
  }
  // The ASCII before it takes a column a byte as well, but for its last character, which may
  // begin a cluster with what follows (a mark, a keycap's selector).
  const std::size_t prefix = static_cast<std::size_t>(firstWide - text.begin());
  const std::size_t from = prefix > 0 ? prefix - 1 : 0;
  std::size_t columns = from;
  GraphemeBreaker breaker;
  ClusterColumns cluster;
  for (std::size_t at = from; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const Character character = lead < 0x80 ? Character{lead, 1, true} : characterAt(text, at);
    const GraphemeClass value =
        character.valid ? graphemeClassOf(character.codePoint) : GraphemeClass::kOther;
    const int width = lead < 0x80 ? 1 : character.valid ? codePointColumns(character.codePoint) : 1;
    if (breaker.startsCluster(value)) {
      columns += at > from ? cluster.columns() : 0;
      cluster.begin(character.codePoint, value, width);
    } else {
      cluster.add(character.codePoint, value, width);
    }
    at += character.length;
  }
  return columns + cluster.columns();
}

}  // namespace vtq
