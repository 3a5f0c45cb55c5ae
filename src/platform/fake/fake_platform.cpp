#include "platform/fake/fake_platform.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/command_quoting.h"
#include "platform/wildcard.h"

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
  Node* caseless = nullptr;
  for (const auto& child : directory.children) {
    if (child->name == name) {
      return child.get();
    }
    if (equalIgnoringAsciiCase(child->name, name) &&
        (caseless == nullptr || nameLess(child->name, caseless->name))) {
      caseless = child.get();
    }
  }
  return caseless;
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

void FakePlatform::failEntering(std::string_view fullPath) {
  resolve(fullPath, true)->enterFails = true;
}

void FakePlatform::setCurrent(char drive, std::string_view directory) {
  addDrive(drive);
  currentDrive_ = drive;
  drives_[drive].current = resolve(std::string(1, drive) + ":" + std::string(directory), false);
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
  calls.push_back(std::string("select ") + letter);
  if (drive < 0 || drive > 25 || drives_.count(letter) == 0) {
    return false;
  }
  currentDrive_ = letter;
  return true;
}

bool FakePlatform::changeDirectory(std::string_view path) {
  calls.push_back("cd " + std::string(path));
  auto it = drives_.find(currentDrive_);
  if (it == drives_.end()) {
    return false;
  }
  Drive& drive = it->second;
  Node* target = nullptr;
  if (path == "..") {
    target = drive.current->parent;
  } else if (!path.empty() && path.front() == '\\') {
    target = drive.root.get();
    for (std::string_view name : splitPath(path)) {
      target = target == nullptr ? nullptr : findChild(*target, name);
      if (target != nullptr && (!(target->attribute & kDirectory) || target->enterFails)) {
        target = nullptr;
      }
    }
  } else {
    target = findChild(*drive.current, path);
  }
  if (target == nullptr || !(target->attribute & kDirectory) || target->enterFails) {
    return false;
  }
  drive.current = target;
  return true;
}

std::optional<std::string> FakePlatform::currentDirectory() {
  if (drives_.count(currentDrive_) == 0) {
    return std::nullopt;
  }
  return currentDirectoryOf(currentDrive_);
}

bool FakePlatform::findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) {
  calls.push_back("find " + std::string(pattern) + " " + std::to_string(mask));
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
  calls.push_back("run " + line);
  if (!commandsStart) {
    return false;
  }
  commands.push_back({line, currentDirectoryOf(currentDrive_)});
  return true;
}

std::string FakePlatform::quoteNameForCommand(std::string_view name) const {
  return quoteForPosixShell(name);
}

void FakePlatform::write(std::string_view text) {
  output += text;
  transcript += text;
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
