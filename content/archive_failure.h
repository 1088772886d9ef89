// Why the archive could not be opened. The reader itself stays silent about
// it, as it did under DOS; the host tells the user.
#pragma once

namespace kelvo {

enum class ArchiveFailure {
  None,                      // opened
  NotOpened,                 // open_archive has not run yet
  FileNotFound,              // no "kelvo17.exe" in DOS's current directory
  NoArchive,                 // nothing behind the program image, or an empty directory
  DirectoryLengthOutOfRange, // a directory of 1..63 or 6400 bytes or more
};

// One line for the user, without the file's name: "file not found".
constexpr const char* archive_failure_message(ArchiveFailure f) {
  switch (f) {
    case ArchiveFailure::None: return "opened";
    case ArchiveFailure::NotOpened: return "the archive has not been opened";
    case ArchiveFailure::FileNotFound: return "file not found";
    case ArchiveFailure::NoArchive: return "no archive behind the program image";
    case ArchiveFailure::DirectoryLengthOutOfRange: return "directory length out of range";
  }
  return "unknown failure";
}

}  // namespace kelvo
