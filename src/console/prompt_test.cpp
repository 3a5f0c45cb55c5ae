#include "console/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_model_test.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

struct LabelCase {
  const char* label;
  const char* prompt;
  std::size_t length;
};

// Every question vtq asks, with the exact prompt and the erasure that follows the answer.
TEST(Prompt, EveryLabelShowsItsPromptThenErasesItCharacterForCharacter) {
  const LabelCase cases[] = {
      {"Proceed with scan", "Proceed with scan? ([Y]/N): ", 28},
      {"Continue", "Continue? ([Y]/N): ", 19},
      {"More", "More? ([Y]/N): ", 15},
      {"More Examples", "More Examples? ([Y]/N): ", 24},
  };
  for (const LabelCase& c : cases) {
    FakePlatform platform;
    platform.keys = {'y'};
    EXPECT_TRUE(askYesNo(platform, c.label)) << c.label;
    EXPECT_EQ(promptText(c.label), c.prompt) << c.label;
    ASSERT_EQ(std::string(c.prompt).size(), c.length) << c.label;
    EXPECT_EQ(platform.prompts, c.prompt + repeated("\b \b", c.length)) << c.label;
    EXPECT_EQ(platform.output, "") << c.label;  // the prompt never lands in the listing
  }
}

TEST(Prompt, ProceedWithScanIsErasedByTwentyEightBackspaceBlankBackspace) {
  EXPECT_EQ(promptErasure(28), repeated("\b \b", 28));
  EXPECT_EQ(promptErasure(0), "");
}

TEST(Prompt, KeysThatMeanYesAndKeysThatMeanNo) {
  struct KeyCase {
    int key;
    bool yes;
    const char* what;
  };
  const KeyCase cases[] = {
      {'y', true, "y"},
      {'Y', true, "Y"},
      {13, true, "Enter as carriage return"},
      {10, true, "Enter as line feed"},
      {'n', false, "n"},
      {'N', false, "N"},
      {27, false, "Escape"},
      {' ', false, "space"},
      {3, false, "Ctrl-C read as a key"},
      {0, false, "a key without a character"},
      {-1, false, "end of input"},
      {'j', false, "any other letter"},
      {'y' + 128, false, "a byte above 127"},
  };
  for (const KeyCase& c : cases) {
    FakePlatform platform;
    platform.keys = {c.key};
    EXPECT_EQ(askYesNo(platform, "Continue"), c.yes) << c.what << " (" << c.key << ")";
  }
}

TEST(Prompt, EndOfInputWithNoKeysLeftMeansNo) {
  FakePlatform platform;
  EXPECT_FALSE(askYesNo(platform, "Proceed with scan"));
  EXPECT_EQ(platform.prompts, promptText("Proceed with scan") + promptErasure(28));
}

TEST(Prompt, TypeAheadIsDiscardedAndNeverTakenAsTheAnswer) {
  {
    FakePlatform platform;
    platform.typeAhead = {'n', 'N', 27};
    platform.keys = {'y'};
    EXPECT_TRUE(askYesNo(platform, "Continue"));
    EXPECT_TRUE(platform.typeAhead.empty());
  }
  {
    FakePlatform platform;
    platform.typeAhead = {'y', 13};
    platform.keys = {'n'};
    EXPECT_FALSE(askYesNo(platform, "Continue"));
  }
}

TEST(Prompt, ReadsExactlyOneKeyPerQuestion) {
  FakePlatform platform;
  platform.keys = {'y', 'n', 'y'};
  EXPECT_TRUE(askYesNo(platform, "Continue"));
  EXPECT_FALSE(askYesNo(platform, "Continue"));
  EXPECT_EQ(platform.keys.size(), 1u);
}

TEST(Prompt, FlushKeyboardDropsOnlyWaitingKeys) {
  FakePlatform platform;
  platform.typeAhead = {'a', 'b'};
  platform.keys = {'y'};
  flushKeyboard(platform);
  EXPECT_TRUE(platform.typeAhead.empty());
  EXPECT_EQ(platform.keys.size(), 1u);
}

TEST(Prompt, AskAfterBlankLineWritesItsLineBreakToStandardOutputBeforeThePrompt) {
  FakePlatform platform;
  platform.keys = {'n'};
  EXPECT_FALSE(askAfterBlankLine(platform, "More"));
  EXPECT_EQ(platform.output, "\n");
  EXPECT_EQ(platform.prompts, promptText("More") + promptErasure(15));
  EXPECT_EQ(platform.transcript, "\n" + promptText("More") + promptErasure(15));
}

// What the person sees: after the answer the prompt is gone and the next text starts in the
// column where the prompt began, with nothing of the prompt left behind it.
TEST(Prompt, NextTextStartsWhereThePromptBegan) {
  for (int key : {'y', 'n'}) {
    FakePlatform platform;
    platform.keys = {key};
    platform.write("Row: ");
    askYesNo(platform, "Proceed with scan");
    platform.write("Gathering files ...");
    const std::vector<std::string> rows = testing::screenRows(platform.transcript);
    ASSERT_EQ(rows.size(), 1u) << "key " << key;
    EXPECT_EQ(rows[0], "Row: Gathering files ...") << "key " << key;
  }
}

TEST(Prompt, ALongerPromptIsStillErasedCompletely) {
  FakePlatform platform;
  platform.keys = {'y'};
  const std::string label(120, 'x');  // no fixed buffer limits the label
  askYesNo(platform, label);
  EXPECT_EQ(testing::screenRows(platform.transcript), std::vector<std::string>{""});
}

}  // namespace
}  // namespace vtq
