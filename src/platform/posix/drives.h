// How drive letters map onto a POSIX host: each drive names a host directory, its root.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtq {

inline constexpr int kDriveCount = 26;

// The root of every drive, A to Z, as a physical absolute path; empty where there is no drive.
using DriveRoots = std::array<std::string, kDriveCount>;

// The physical path of `path` when it names a directory (symbolic links resolved), else empty.
std::string directoryRoot(const char* path);

// The drives the environment asks for: C: is the home directory ($HOME, else the password
// database's entry), Z: is "/", and VTQ_DRIVE_<LETTER> adds or replaces a drive (an empty value
// removes it). A root that does not exist or is not a directory leaves that drive out.
DriveRoots driveRootsFromEnvironment();

// A drive and the names that lead from its root to a directory.
struct DrivePlace {
  int drive = 0;
  std::vector<std::string> names;
};

// The drive whose root holds the physical absolute path `directory`: the longest root wins, the
// lowest letter on a tie. Nothing when no drive holds it.
std::optional<DrivePlace> locateInDrives(const DriveRoots& roots, std::string_view directory);

// The physical path of the process's current directory; nothing when it cannot be read.
std::optional<std::string> processDirectory();

}  // namespace vtq
