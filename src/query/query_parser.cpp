#include "query/query_parser.h"

#include "query/root_parser.h"

namespace vtq {

bool parseQuery(RunState& state, Platform&) {  // stub: one spec, no command
  addDefaultRoot(state);
  return parseSpecs(state) && parseCommand(state);
}

bool parseSpecs(RunState& state) {
  state.specList.insertFront(new std::string(state.queryText), -1);
  return true;
}

bool parseCommand(RunState&) {
  return true;
}

}  // namespace vtq
