// The host platform chosen by the build (POSIX or Win32).
#pragma once

#include <memory>

#include "platform/platform.h"

namespace vtq {

// Creates the platform of the host this build targets, set up from the process's environment.
std::unique_ptr<Platform> makeHostPlatform();

}  // namespace vtq
