#include "platform/fake/fake_platform.h"

#include <algorithm>

#include "dos/ascii.h"
#include "dos/dos_path.h"
#include "dos/typed_name.h"
#include "dos/wildcard.h"

namespace vtq {
namespace {

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('\\', at), path.size());
    if (end > at) {
      names.push_back(path.substr(at, end - at));
    }
    at = end + 1;
  }
  return names;
}

std::string joinFakePath(const std::string& directory, std::string_view name) {
  return directory + (directory.back() == '\\' ? "" : "\\") + std::string(name);
}

}  // namespace

FakePlatform::FakePlatform() = default;

void FakePlatform::addDrive(char letter) {
  Drive& drive = drives_[letter];
  if (!drive.root) {
    drive.root = std::make_unique<Node>();
    drive.root->attribute = kDirectory;
    drive.current = drive.root.get();
  }
  if (currentDrive_ == 0) {
    currentDrive_ = letter;
  }
}

FakePlatform::Node* FakePlatform::findChild(Node& directory, std::string_view name) const {
  TypedNameChooser chooser(name);
  Node* chosen = nullptr;
  for (const auto& child : directory.children) {
    if (chooser.offer(child->name)) {
      chosen = child.get();
    }
  }
  return chosen;
}

FakePlatform::Node* FakePlatform::resolve(std::string_view fullPath, bool create) {
  addDrive(fullPath.front());
  Node* node = drives_[fullPath.front()].root.get();
  for (std::string_view name : splitPath(fullPath.substr(2))) {
    Node* child = findChild(*node, name);
    if (child == nullptr) {
      if (!create) {
        return nullptr;
      }
      auto made = std::make_unique<Node>();
      made->name = std::string(name);
      made->attribute = kDirectory;
      made->parent = node;
      child = made.get();
      node->children.push_back(std::move(made));
    }
    node = child;
  }
  return node;
}

FakePlatform::Node& FakePlatform::addDirectory(std::string_view fullPath, std::uint8_t attribute) {
  Node* node = resolve(fullPath, true);
  node->attribute = attribute;
  return *node;
}

FakePlatform::Node& FakePlatform::addFile(std::string_view fullPath, std::uint64_t size,
                                          std::uint8_t attribute) {
  Node* node = resolve(fullPath, true);
  node->attribute = attribute;
  node->size = size;
  return *node;
}

void FakePlatform::failEntering(std::string_view fullPath, std::string_view reason,
                                EntryFailureKind kind) {
  Node* node = resolve(fullPath, true);
  node->enterFails = true;
  node->enterFailureReason = std::string(reason);
  node->enterFailureKind = kind;
}

void FakePlatform::remove(std::string_view fullPath) {
  Node* node = resolve(fullPath, false);
  if (node == nullptr || node->parent == nullptr) {
    return;
  }
  for (auto& [letter, drive] : drives_) {
    for (Node* at = drive.current; at != nullptr; at = at->parent) {
      if (at == node) {
        drive.current = node->parent;  // as a host that keeps the parent open would see it
      }
    }
  }
  auto& siblings = node->parent->children;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() == node) {
      siblings.erase(it);
      return;
    }
  }
}

void FakePlatform::loseParentOf(std::string_view fullPath) {
  if (Node* node = resolve(fullPath, false)) {
    node->parentLost = true;
  }
}

void FakePlatform::atCall(std::string call, std::function<void()> action) {
  hooks_.push_back({std::move(call), std::move(action)});
}

void FakePlatform::recordCall(std::string call) {
  calls.push_back(call);
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
    if (it->call == call) {
      const std::function<void()> action = std::move(it->action);
      hooks_.erase(it);
      action();
      return;
    }
  }
}

void FakePlatform::setCurrent(char drive, std::string_view directory) {
  addDrive(drive);
  currentDrive_ = drive;
  drives_[drive].current = resolve(std::string(1, drive) + ":" + std::string(directory), false);
}

void FakePlatform::setCurrent(char drive, Node& directory) {
  addDrive(drive);
  currentDrive_ = drive;
  drives_[drive].current = &directory;
}

std::string FakePlatform::fullPathOf(char drive, const Node* node) const {
  std::string path;
  for (; node != nullptr && node->parent != nullptr; node = node->parent) {
    path.insert(0, "\\" + node->name);
  }
  return std::string(1, drive) + ":" + (path.empty() ? "\\" : path);
}

std::string FakePlatform::currentDirectoryOf(char drive) const {
  auto it = drives_.find(drive);
  return it == drives_.end() ? std::string() : fullPathOf(drive, it->second.current);
}

bool FakePlatform::selectDrive(int drive) {
  const char letter = static_cast<char>('A' + drive);
  recordCall(std::string("select ") + letter);
  if (drive < 0 || drive > 25 || drives_.count(letter) == 0) {
    entryFailure_ = EntryFailure{std::string(1, letter) + ":\\", "No such drive"};
    return false;
  }
  entryFailure_.reset();
  currentDrive_ = letter;
  return true;
}

bool FakePlatform::changeDirectory(std::string_view path) {
  recordCall("cd " + std::string(path));
  entryFailure_.reset();
  auto it = drives_.find(currentDrive_);
  if (it == drives_.end()) {
    return false;
  }
  Drive& drive = it->second;
  Node* target = nullptr;
  Node* refused = nullptr;  // the directory on the way that may not be entered
  if (path == ".." && drive.current->parentLost) {
    entryFailure_ = EntryFailure{fullPathOf(currentDrive_, drive.current->parent),
                                 "No such file or directory", EntryFailureKind::kTreeChanged};
    return false;
  }
  if (path == "..") {
    target = drive.current->parent;
  } else if (!path.empty() && path.front() == '\\') {
    target = drive.root.get();
    for (std::string_view name : typedPathNames(path)) {
      if (target == nullptr) {
        break;
      }
      target = findChild(*target, name);
      if (target != nullptr && (!(target->attribute & kDirectory) || target->enterFails)) {
        refused = target;
        target = nullptr;
      }
    }
  } else {
    target = findChild(*drive.current, path);
  }
  if (target == nullptr || !(target->attribute & kDirectory) || target->enterFails) {
    if (path != "..") {
      const std::string tried = !path.empty() && path.front() == '\\'
                                    ? std::string(1, currentDrive_) + ":" + std::string(path)
                                    : joinFakePath(currentDirectoryOf(currentDrive_), path);
      Node* why = refused != nullptr ? refused : target;
      entryFailure_ =
          why != nullptr && why->enterFails
              ? EntryFailure{tried, why->enterFailureReason, why->enterFailureKind}
          : why != nullptr
              ? EntryFailure{tried, "Not a directory", EntryFailureKind::kTreeChanged}
              : EntryFailure{tried, "No such file or directory", EntryFailureKind::kTreeChanged};
    }
    return false;
  }
  drive.current = target;
  return true;
}

void FakePlatform::saveLocation() {
  auto it = drives_.find(currentDrive_);
  savedDrive_ = it != drives_.end() ? currentDrive_ : 0;
  savedDirectory_ = it != drives_.end() ? it->second.current : nullptr;
  recordCall("save " + (savedDrive_ ? fullPathOf(savedDrive_, savedDirectory_) : ""));
}

bool FakePlatform::restoreLocation() {
  recordCall("restore " + (savedDrive_ ? fullPathOf(savedDrive_, savedDirectory_) : ""));
  if (savedDrive_ == 0) {
    return false;
  }
  if (savedDirectory_->enterFails) {
    entryFailure_ =
        EntryFailure{fullPathOf(savedDrive_, savedDirectory_), savedDirectory_->enterFailureReason};
    return false;
  }
  currentDrive_ = savedDrive_;
  drives_[savedDrive_].current = savedDirectory_;
  return true;
}

std::optional<std::string> FakePlatform::currentDirectory() {
  if (drives_.count(currentDrive_) == 0) {
    return std::nullopt;
  }
  return currentDirectoryOf(currentDrive_);
}

bool FakePlatform::findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) {
  recordCall("find " + std::string(pattern) + " " + std::to_string(mask));
  ++directoryReads;
  std::vector<FoundEntry> entries;
  auto it = drives_.find(currentDrive_);
  if (it != drives_.end()) {
    const WildcardPattern wildcard(pattern);
    for (const auto& child : it->second.current->children) {
      if (attributePassesMask(child->attribute, mask) && wildcard.matches(child->name)) {
        entries.push_back({child->name, child->attribute, child->size});
      }
    }
  }
  return startFind(std::move(entries), record);
}

void FakePlatform::beginWalk(const WalkPlan& plan) {
  std::string text = "begin " + std::string(plan.root);
  for (const std::string& spec : *plan.specs) {
    text += " " + spec;
  }
  walks.push_back(text + (plan.runsCommands ? " [commands]" : ""));
}

bool FakePlatform::runCommand(const std::string& line) {
  recordCall("run " + line);
  commandFailure_.reset();
  if (outputFailed_) {
    return false;
  }
  if (!commandsStart) {
    commandFailure_ = commandFailureReason;
    return false;
  }
  commands.push_back({line, currentDirectoryOf(currentDrive_)});
  return true;
}

std::optional<std::string> FakePlatform::commandNameFault(std::string_view name) const {
  const auto fault = commandNameFaults.find(std::string(name));
  if (fault == commandNameFaults.end()) {
    return std::nullopt;
  }
  return fault->second;
}

void FakePlatform::write(std::string_view text) {
  if (outputFailed_) {
    return;
  }
  if (outputLimit && output.size() + text.size() > *outputLimit) {
    text = text.substr(0, *outputLimit - std::min(*outputLimit, output.size()));
    outputFailed_ = true;
  }
  output += text;
  transcript += text;
}

std::optional<std::string> FakePlatform::writeFailure() const {
  return outputFailed_ ? std::optional<std::string>(writeFailureReason) : std::nullopt;
}

void FakePlatform::writePrompt(std::string_view text) {
  prompts += text;
  transcript += text;
}

void FakePlatform::clearScreen() {
  ++clearCount;
  if (terminal) {
    transcript += "<clear>";
  }
}

int FakePlatform::readKey() {
  std::deque<int>& source = typeAhead.empty() ? keys : typeAhead;
  if (source.empty()) {
    return -1;
  }
  const int key = source.front();
  source.pop_front();
  return key;
}

double FakePlatform::secondsNow() {
  const double now = clock;
  clock += clockStep;
  return now;
}

}  // namespace vtq
