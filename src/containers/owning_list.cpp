#include "containers/owning_list.h"

#include <cstdio>
#include <cstdlib>

namespace vtq {
namespace {

// Running out of memory is a failure: the message goes to standard output and the process ends
// with status 1 (static destruction still runs and frees what the lists hold).
void exitOnListFailure(std::string_view message) {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  std::exit(1);
}

ListFailureHandler gHandler = exitOnListFailure;

}  // namespace

ListFailureHandler setListFailureHandler(ListFailureHandler handler) {
  ListFailureHandler previous = gHandler;
  gHandler = handler;
  return previous;
}

void reportListFailure(std::string_view message) {
  gHandler(message);
}

}  // namespace vtq
