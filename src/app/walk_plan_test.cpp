// What the host is told of each walk: the seam a host's read-ahead starts from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/run_state.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

// The fake, with each announced walk's patterns named by the spec each one matches (the fake
// itself shows every pattern as "*"), the walk's announcements interleaved with its calls as
// "[begin]" and "[end]", and whether each walk first listed the directory it announced.
class PlanRecordingPlatform : public FakePlatform {
 public:
  explicit PlanRecordingPlatform(std::vector<std::string> specs) : specs_(std::move(specs)) {}

  void beginWalk(const WalkPlan& plan) override {
    FakePlatform::beginWalk(plan);
    std::string& shown = walks.back();
    shown.resize(shown.size() - 2 * plan.patterns->size() - (plan.runsCommands ? 11 : 0));
    for (const WildcardPattern& pattern : *plan.patterns) {
      shown += " " + specMatchedBy(pattern);
    }
    shown += plan.runsCommands ? " [commands]" : "";
    calls.push_back("[begin]");
    announcedRoot_ = plan.root;
  }

  void endWalk() override {
    FakePlatform::endWalk();
    calls.push_back("[end]");
  }

  DirectoryListing listDirectory(const HostDirectory& directory,
                                 const std::vector<WildcardPattern>& patterns) override {
    if (announcedRoot_ != nullptr) {
      firstListings.push_back(&directory == announcedRoot_ ? "the announced root" : "another");
      announcedRoot_ = nullptr;
    }
    return FakePlatform::listDirectory(directory, patterns);
  }

  // The calls from the first `call` on, leaving out the drive roots opened (a stopped search
  // may still open them, and lists nothing there).
  std::vector<std::string> callsFrom(const std::string& call) const {
    std::vector<std::string> tail;
    bool reached = false;
    for (const std::string& made : calls) {
      reached = reached || made == call;
      if (reached && made.rfind("root ", 0) != 0) {
        tail.push_back(made);
      }
    }
    return tail;
  }

  std::vector<std::string> firstListings;  // per announced walk, what it listed first

 private:
  std::string specMatchedBy(const WildcardPattern& pattern) const {
    for (const std::string& spec : specs_) {
      if (pattern.matches(spec)) {
        return spec;
      }
    }
    return "?";
  }

  std::vector<std::string> specs_;
  const HostDirectory* announcedRoot_ = nullptr;
};

void setQuery(RunState& state, const std::vector<std::string>& roots,
              const std::vector<std::string>& specs) {
  for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
    state.query.specList.insertFront(new std::string(*it), -1);
  }
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    state.query.rootList.insertFront(new SearchRoot{(*it)[0], it->substr(2)}, -1);
  }
}

struct PlanCase {
  const char* label;
  std::vector<std::string> roots;
  std::vector<std::string> specs;
  Action action;
  std::vector<std::string> walks;
};

TEST(WalkPlan, EveryWalkIsAnnouncedWithItsSpecsOnceItsRootIsOpenAndEnded) {
  const PlanCase cases[] = {
      // Listing and counting read each root once for all the specs.
      {"listing",
       {"C:\\WORK", "D:\\"},
       {"*.TXT", "*.C"},
       Action::kList,
       {"begin C:\\WORK *.TXT *.C", "end", "begin D:\\ *.TXT *.C", "end"}},
      {"byte count",
       {"C:\\WORK"},
       {"*.TXT", "*.C"},
       Action::kCountBytes,
       {"begin C:\\WORK *.TXT *.C", "end"}},
      // With a command per match the tree may change under the walk: a live walk per spec.
      {"commands",
       {"C:\\WORK", "D:\\"},
       {"*.TXT", "*.C"},
       Action::kRunCommand,
       {"begin C:\\WORK *.TXT [commands]", "end", "begin C:\\WORK *.C [commands]", "end",
        "begin D:\\ *.TXT [commands]", "end", "begin D:\\ *.C [commands]", "end"}},
      // The start directory is opened by its typed names before the walk is announced.
      {"typed start",
       {"C:\\work\\..\\Work"},
       {"*.TXT"},
       Action::kList,
       {"begin C:\\WORK *.TXT", "end"}},
      // A drive that cannot be opened is not walked, so nothing is announced for it.
      {"missing drive",
       {"C:\\WORK", "Q:\\"},
       {"*.TXT"},
       Action::kList,
       {"begin C:\\WORK *.TXT", "end"}},
  };
  for (const PlanCase& c : cases) {
    PlanRecordingPlatform fake(c.specs);
    fake.terminal = false;
    fake.addFile("C:\\WORK\\A.TXT");
    fake.addFile("C:\\WORK\\SUB\\B.C");
    fake.addFile("D:\\B.TXT");
    fake.setCurrent('C', "\\");
    RunState state;
    state.query.action = c.action;
    state.query.commandText = "echo #1";
    setQuery(state, c.roots, c.specs);
    ASSERT_TRUE(saveStartLocation(state, fake)) << c.label;
    resolveRoots(state, fake);
    searchAll(state, fake);
    EXPECT_EQ(fake.walks, c.walks) << c.label;
    const std::size_t begun = (c.walks.size() + 1) / 2;
    EXPECT_EQ(fake.firstListings, std::vector<std::string>(begun, "the announced root")) << c.label;
  }
}

struct StopCase {
  const char* label;
  std::function<void(FakePlatform&)> build;  // on top of C:\WORK\A.TXT and D:\D.TXT
  std::vector<std::string> roots;
  std::string stoppedAt;  // the call the search stopped at
  std::vector<std::string> walks;
};

TEST(WalkPlan, AStopEndsTheWalkAtOnceAndNoFurtherWalkIsAnnounced) {
  const StopCase cases[] = {
      {"a subdirectory that cannot be entered",
       [](FakePlatform& fake) {
         fake.addFile("C:\\WORK\\BAD\\B.TXT");
         fake.addFile("C:\\WORK\\LATE\\L.TXT");
         fake.failEntering("C:\\WORK\\BAD", "Too many open files");
       },
       {"C:\\WORK", "D:\\"},
       "open C:\\WORK\\BAD",
       {"begin C:\\WORK *.TXT", "end"}},
      {"a declined pause",
       [](FakePlatform& fake) {
         for (int i = 0; i < 30; ++i) {
           fake.addFile("C:\\WORK\\F" + std::to_string(100 + i) + ".TXT");
         }
         fake.addFile("C:\\WORK\\SUB\\S.TXT");
         fake.terminal = true;
         fake.keys = {'n'};
       },
       {"C:\\WORK", "D:\\"},
       "list C:\\WORK",
       {"begin C:\\WORK *.TXT", "end"}},
      {"lost output",
       [](FakePlatform& fake) {
         fake.addFile("C:\\WORK\\SUB\\S.TXT");
         fake.outputLimit = 5;
       },
       {"C:\\WORK", "D:\\"},
       "list C:\\WORK",
       {"begin C:\\WORK *.TXT", "end"}},
  };
  for (const StopCase& c : cases) {
    PlanRecordingPlatform fake({"*.TXT"});
    fake.terminal = false;
    fake.addFile("C:\\WORK\\A.TXT");
    fake.addFile("D:\\D.TXT");
    fake.setCurrent('C', "\\");
    c.build(fake);
    RunState state;
    state.query.action = Action::kList;
    setQuery(state, c.roots, {"*.TXT"});
    ASSERT_TRUE(saveStartLocation(state, fake)) << c.label;
    resolveRoots(state, fake);
    searchAll(state, fake);
    EXPECT_EQ(fake.walks, c.walks) << c.label;
    // Nothing is opened or listed after the stop, and the host is let go at once.
    EXPECT_EQ(fake.callsFrom(c.stoppedAt), (std::vector<std::string>{c.stoppedAt, "[end]"}))
        << c.label;
  }
}

}  // namespace
}  // namespace vtq
