#include "platform/platform.h"

namespace vtq {

bool Platform::findNext(FindRecord& record) {
  return takeNextEntry(record);
}

}  // namespace vtq
