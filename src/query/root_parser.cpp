#include "query/root_parser.h"

namespace vtq {

bool parseRoots(RunState&) {
  return false;
}  // stub

void addDefaultRoot(RunState& state) {
  auto* root = new SearchRoot;
  root->drive = state.startLocation.drive;
  state.rootList.insertFront(root, -1);
}

void copyStartDirectory(RunState&, SearchRoot&) {}

}  // namespace vtq
