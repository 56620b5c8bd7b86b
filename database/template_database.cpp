// Creating a database file from the template the program carries: an empty Fingerprints
// table with its indexes, generated from resources/fingerprints.sql at build time.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/exception.h"
#include "database/fingerprint_database.h"

namespace dactyra {

extern const unsigned char kTemplateDatabase[];
extern const size_t kTemplateDatabaseSize;

namespace {

// The directory holding path, so that the new file's name is synced along with its bytes.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void CFingerprintDatabase::CreateFromTemplate(const std::string& path) {
  if (kTemplateDatabaseSize == 0) throw CException("Resource not found");

  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) throw CException("Can not create file");
  // A write-ahead log left by an earlier database of this name would be replayed onto the
  // new file and bring back (or scramble) the rows of the old one.
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());

  const ssize_t written = ::write(file, kTemplateDatabase, kTemplateDatabaseSize);
  // The empty database must reach the disk before records are written beside it in the log.
  const bool synced = written == static_cast<ssize_t>(kTemplateDatabaseSize) && ::fsync(file) == 0;
  const bool closed = ::close(file) == 0;
  if (!synced || !closed) throw CException("Error writing to file");

  const int directory = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
}

}  // namespace dactyra
