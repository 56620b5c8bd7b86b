#include "database/sqlite_ofd_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace dactyra {

namespace {

constexpr const char* kVfsName = "unix-ofd";

// The lock bytes of a database file that every SQLite agrees on: a reader holds a read lock
// on the shared range, a writer the reserved byte, a writer waiting for the readers to leave
// the pending byte, and a committing writer the whole shared range.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

// The lock bytes of the -shm file: SQLITE_SHM_NLOCK slots from byte 120, then the byte whose
// read lock every connection holds while it uses the file (the first one in clears the file).
constexpr off_t kShmLockBase = (22 + SQLITE_SHM_NLOCK) * 4;
constexpr off_t kShmInUseByte = kShmLockBase + SQLITE_SHM_NLOCK;
// Less than a -shm header: a file cut to this size is one a first user has cleared.
constexpr off_t kClearedShmSize = 3;
// The file is grown a page at a time, each page written, so that it is allocated when it is
// mapped and a full disk shows as an error here rather than as SIGBUS later.
constexpr off_t kShmGrowthPage = 4096;

// A database file opened through this VFS: the "unix" file the reads and writes go to, and
// the descriptors of the locks. Lives in memory SQLite allocates (szOsFile), so it is plain
// data, set up and torn down by hand.
struct OfdFile {
  sqlite3_file base;
  sqlite3_file* unix_file;  // directly behind this struct
  const char* path;         // valid until xClose, as SQLite promises
  int lock_fd;              // -1 for files that are not a main database
  int lock_level;           // SQLITE_LOCK_NONE .. SQLITE_LOCK_EXCLUSIVE
  // The wal-index, opened on the first xShmMap.
  int shm_fd;
  bool shm_read_only;
  bool shm_in_use_unlocked;  // read-only and nobody else had the file in use yet
  int shm_region_size;
  int shm_region_count;
  void** shm_regions;
  uint16_t shm_shared_mask;
  uint16_t shm_exclusive_mask;
};

sqlite3_vfs* UnixVfs(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

OfdFile* AsOfd(sqlite3_file* file) {
  return reinterpret_cast<OfdFile*>(file);
}

sqlite3_file* Unix(sqlite3_file* file) {
  return AsOfd(file)->unix_file;
}

struct flock LockOf(short type, off_t start, off_t length) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);  // l_pid must be 0 for a description's lock
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// Sets a lock of the file description; F_UNLCK releases. 0, or -1 with errno.
int SetLock(int fd, short type, off_t start, off_t length) {
  struct flock lock = LockOf(type, start, length);
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// The type of a lock another description (of any process) holds against `type` on the
// range, F_UNLCK when none; -1 with errno on failure.
int ConflictingLock(int fd, short type, off_t start, off_t length) {
  struct flock lock = LockOf(type, start, length);
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return -1;
  return lock.l_type;
}

// What a refused lock means to SQLite: someone else holds it (busy, retried by the busy
// handler), or an error of the system.
int LockFailure(int io_error) {
  switch (errno) {
    case EACCES:
    case EAGAIN:
    case EBUSY:
    case ETIMEDOUT:
    case EINTR:
    case ENOLCK:
      return SQLITE_BUSY;
    case EPERM:
      return SQLITE_PERM;
    default:
      return io_error;
  }
}

// --- Database file locks --------------------------------------------------------------------

int OfdLock(sqlite3_file* file, int level) {
  OfdFile* f = AsOfd(file);
  if (f->lock_level >= level) return SQLITE_OK;
  const int fd = f->lock_fd;
  if (level == SQLITE_LOCK_SHARED) {
    // Through the pending byte, so that a writer waiting for the readers to leave is not
    // passed by new ones.
    if (SetLock(fd, F_RDLCK, kPendingByte, 1) != 0) return LockFailure(SQLITE_IOERR_LOCK);
    int rc = SQLITE_OK;
    if (SetLock(fd, F_RDLCK, kSharedFirst, kSharedSize) != 0) {
      rc = LockFailure(SQLITE_IOERR_LOCK);
    }
    if (SetLock(fd, F_UNLCK, kPendingByte, 1) != 0 && rc == SQLITE_OK) rc = SQLITE_IOERR_UNLOCK;
    if (rc == SQLITE_OK) f->lock_level = SQLITE_LOCK_SHARED;
    return rc;
  }
  if (level == SQLITE_LOCK_RESERVED) {
    if (SetLock(fd, F_WRLCK, kReservedByte, 1) != 0) return LockFailure(SQLITE_IOERR_LOCK);
    f->lock_level = SQLITE_LOCK_RESERVED;
    return SQLITE_OK;
  }
  // Exclusive. A writer first shuts new readers out and keeps that (pending) if the
  // readers present have not left yet.
  if (f->lock_level == SQLITE_LOCK_RESERVED) {
    if (SetLock(fd, F_WRLCK, kPendingByte, 1) != 0) return LockFailure(SQLITE_IOERR_LOCK);
    f->lock_level = SQLITE_LOCK_PENDING;
  }
  if (SetLock(fd, F_WRLCK, kSharedFirst, kSharedSize) != 0) return LockFailure(SQLITE_IOERR_LOCK);
  f->lock_level = SQLITE_LOCK_EXCLUSIVE;
  return SQLITE_OK;
}

int OfdUnlock(sqlite3_file* file, int level) {
  OfdFile* f = AsOfd(file);
  if (f->lock_level <= level) return SQLITE_OK;
  const int fd = f->lock_fd;
  if (f->lock_level > SQLITE_LOCK_SHARED) {
    if (level == SQLITE_LOCK_SHARED && SetLock(fd, F_RDLCK, kSharedFirst, kSharedSize) != 0) {
      // Nobody can hold a conflicting lock while this one holds more: a failure here is the
      // system's, never busy.
      return SQLITE_IOERR_RDLOCK;
    }
    if (SetLock(fd, F_UNLCK, kPendingByte, 2) != 0) return SQLITE_IOERR_UNLOCK;
    f->lock_level = SQLITE_LOCK_SHARED;
  }
  if (level == SQLITE_LOCK_NONE) {
    if (SetLock(fd, F_UNLCK, 0, 0) != 0) return SQLITE_IOERR_UNLOCK;
    f->lock_level = SQLITE_LOCK_NONE;
  }
  return SQLITE_OK;
}

int OfdCheckReservedLock(sqlite3_file* file, int* reserved) {
  OfdFile* f = AsOfd(file);
  *reserved = 0;
  if (f->lock_level > SQLITE_LOCK_SHARED) {
    *reserved = 1;
    return SQLITE_OK;
  }
  const int type = ConflictingLock(f->lock_fd, F_WRLCK, kReservedByte, 1);
  if (type < 0) return SQLITE_IOERR_CHECKRESERVEDLOCK;
  *reserved = type != F_UNLCK;
  return SQLITE_OK;
}

// --- The wal-index (-shm) -------------------------------------------------------------------

int RegionsPerMapping(int region_size) {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > region_size ? static_cast<int>(page / region_size) : 1;
}

// Takes the read lock that marks the -shm file in use; the first user (nobody else holds it)
// clears what a crashed one may have left first.
int LockShmInUse(OfdFile* f) {
  const int holder = ConflictingLock(f->shm_fd, F_WRLCK, kShmInUseByte, 1);
  if (holder < 0) return SQLITE_IOERR_LOCK;
  if (holder == F_WRLCK) return SQLITE_BUSY;  // a first user is clearing it: try again
  if (holder == F_UNLCK) {
    if (f->shm_read_only) return SQLITE_READONLY_CANTINIT;
    if (SetLock(f->shm_fd, F_WRLCK, kShmInUseByte, 1) != 0) return SQLITE_BUSY;
    if (::ftruncate(f->shm_fd, kClearedShmSize) != 0) return SQLITE_IOERR_SHMOPEN;
  }
  if (SetLock(f->shm_fd, F_RDLCK, kShmInUseByte, 1) != 0) return SQLITE_BUSY;
  return SQLITE_OK;
}

void CloseShm(OfdFile* f) {
  if (f->shm_regions != nullptr) {
    const int per_mapping = RegionsPerMapping(f->shm_region_size);
    for (int i = 0; i < f->shm_region_count; i += per_mapping) {
      ::munmap(f->shm_regions[i], static_cast<size_t>(f->shm_region_size) * per_mapping);
    }
    sqlite3_free(f->shm_regions);
  }
  f->shm_regions = nullptr;
  f->shm_region_count = 0;
  // Closing the only descriptor of the description releases its locks.
  if (f->shm_fd >= 0) ::close(f->shm_fd);
  f->shm_fd = -1;
  f->shm_shared_mask = 0;
  f->shm_exclusive_mask = 0;
}

// Opens the -shm file beside the database with the database's permissions and owner, as
// "unix" does, read-only when it can not be written.
int OpenShm(OfdFile* f) {
  struct stat database;
  if (::fstat(f->lock_fd, &database) != 0) return SQLITE_IOERR_FSTAT;
  char* name = sqlite3_mprintf("%s-shm", f->path);
  if (name == nullptr) return SQLITE_IOERR_NOMEM;
  const mode_t mode = database.st_mode & 0777;
  f->shm_read_only = false;
  f->shm_fd = ::open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
  if (f->shm_fd < 0) {
    f->shm_fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, mode);
    f->shm_read_only = true;
  }
  sqlite3_free(name);
  if (f->shm_fd < 0) return SQLITE_CANTOPEN;
  struct stat shm;
  if (!f->shm_read_only && ::fstat(f->shm_fd, &shm) == 0) {
    // A new file got the umask's mode; another user of the database must open it too.
    if (shm.st_size == 0 && (shm.st_mode & 0777) != mode) ::fchmod(f->shm_fd, mode);
    if (::geteuid() == 0) {
      const int ignored = ::fchown(f->shm_fd, database.st_uid, database.st_gid);
      static_cast<void>(ignored);
    }
  }
  const int rc = LockShmInUse(f);
  if (rc == SQLITE_READONLY_CANTINIT) {
    f->shm_in_use_unlocked = true;
  } else if (rc != SQLITE_OK) {
    CloseShm(f);
  }
  return rc;
}

// Maps the regions up to `region`, growing the file first when `extend` asks for it.
int MapShmRegions(OfdFile* f, int region, int region_size, bool extend) {
  const int per_mapping = RegionsPerMapping(region_size);
  const int wanted = (region + per_mapping) / per_mapping * per_mapping;
  if (f->shm_region_count >= wanted) return SQLITE_OK;
  f->shm_region_size = region_size;
  struct stat shm;
  if (::fstat(f->shm_fd, &shm) != 0) return SQLITE_IOERR_SHMSIZE;
  const off_t bytes = static_cast<off_t>(wanted) * region_size;
  if (shm.st_size < bytes) {
    if (!extend) return SQLITE_OK;  // nobody has made the region yet
    for (off_t page = shm.st_size / kShmGrowthPage; page < bytes / kShmGrowthPage; ++page) {
      if (::pwrite(f->shm_fd, "", 1, page * kShmGrowthPage + kShmGrowthPage - 1) != 1) {
        return SQLITE_IOERR_SHMSIZE;
      }
    }
  }
  void* grown =
      sqlite3_realloc64(f->shm_regions, static_cast<sqlite3_uint64>(wanted) * sizeof(void*));
  if (grown == nullptr) return SQLITE_IOERR_NOMEM;
  f->shm_regions = static_cast<void**>(grown);
  const size_t mapping_size = static_cast<size_t>(region_size) * per_mapping;
  while (f->shm_region_count < wanted) {
    void* memory =
        ::mmap(nullptr, mapping_size, f->shm_read_only ? PROT_READ : PROT_READ | PROT_WRITE,
               MAP_SHARED, f->shm_fd, static_cast<off_t>(region_size) * f->shm_region_count);
    if (memory == MAP_FAILED) return SQLITE_IOERR_SHMMAP;
    for (int i = 0; i < per_mapping; ++i) {
      f->shm_regions[f->shm_region_count + i] = static_cast<char*>(memory) + region_size * i;
    }
    f->shm_region_count += per_mapping;
  }
  return SQLITE_OK;
}

int OfdShmMap(sqlite3_file* file, int region, int region_size, int extend, void volatile** memory) {
  OfdFile* f = AsOfd(file);
  *memory = nullptr;
  if (f->lock_fd < 0) return SQLITE_IOERR_SHMOPEN;
  if (f->shm_fd < 0) {
    const int rc = OpenShm(f);
    if (rc != SQLITE_OK) return rc;
  } else if (f->shm_in_use_unlocked) {
    const int rc = LockShmInUse(f);
    if (rc != SQLITE_OK) return rc;
    f->shm_in_use_unlocked = false;
  }
  const int rc = MapShmRegions(f, region, region_size, extend != 0);
  if (f->shm_region_count > region) *memory = f->shm_regions[region];
  if (rc == SQLITE_OK && f->shm_read_only) return SQLITE_READONLY;
  return rc;
}

int OfdShmLock(sqlite3_file* file, int offset, int count, int flags) {
  OfdFile* f = AsOfd(file);
  if (f->shm_fd < 0) return SQLITE_IOERR_SHMLOCK;
  const uint16_t mask = static_cast<uint16_t>((1u << (offset + count)) - (1u << offset));
  const off_t start = kShmLockBase + offset;
  if ((flags & SQLITE_SHM_UNLOCK) != 0) {
    if (((f->shm_shared_mask | f->shm_exclusive_mask) & mask) == 0) return SQLITE_OK;
    if (SetLock(f->shm_fd, F_UNLCK, start, count) != 0) return SQLITE_IOERR_SHMLOCK;
    f->shm_shared_mask &= static_cast<uint16_t>(~mask);
    f->shm_exclusive_mask &= static_cast<uint16_t>(~mask);
    return SQLITE_OK;
  }
  // Every refusal is busy: the caller retries or takes another slot.
  if ((flags & SQLITE_SHM_SHARED) != 0) {
    if ((f->shm_shared_mask & mask) != 0) return SQLITE_OK;
    if (SetLock(f->shm_fd, F_RDLCK, start, count) != 0) return SQLITE_BUSY;
    f->shm_shared_mask |= mask;
    return SQLITE_OK;
  }
  if (SetLock(f->shm_fd, F_WRLCK, start, count) != 0) return SQLITE_BUSY;
  f->shm_exclusive_mask |= mask;
  return SQLITE_OK;
}

// A full barrier of the processor, as "unix" has: loads and stores of the mapped file before
// it complete before those after it, for every process mapping the file.
void OfdShmBarrier(sqlite3_file* /*file*/) {
  __sync_synchronize();
}

int OfdShmUnmap(sqlite3_file* file, int delete_file) {
  OfdFile* f = AsOfd(file);
  if (f->shm_fd < 0) return SQLITE_OK;
  // Set only by the last connection anywhere, which holds the database exclusively: the file
  // goes while its in-use lock still keeps a newcomer from taking it over.
  if (delete_file != 0) {
    char* name = sqlite3_mprintf("%s-shm", f->path);
    if (name != nullptr) ::unlink(name);
    sqlite3_free(name);
  }
  CloseShm(f);
  return SQLITE_OK;
}

// --- Everything else is "unix" --------------------------------------------------------------

int OfdClose(sqlite3_file* file) {
  OfdFile* f = AsOfd(file);
  CloseShm(f);
  if (f->lock_fd >= 0) ::close(f->lock_fd);
  f->lock_fd = -1;
  sqlite3_file* unix_file = f->unix_file;
  const int rc =
      unix_file->pMethods != nullptr ? unix_file->pMethods->xClose(unix_file) : SQLITE_OK;
  f->base.pMethods = nullptr;
  return rc;
}

int OfdRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return Unix(file)->pMethods->xRead(Unix(file), buffer, amount, offset);
}

int OfdWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  return Unix(file)->pMethods->xWrite(Unix(file), buffer, amount, offset);
}

int OfdTruncate(sqlite3_file* file, sqlite3_int64 size) {
  return Unix(file)->pMethods->xTruncate(Unix(file), size);
}

int OfdSync(sqlite3_file* file, int flags) {
  return Unix(file)->pMethods->xSync(Unix(file), flags);
}

int OfdFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Unix(file)->pMethods->xFileSize(Unix(file), size);
}

int OfdFileControl(sqlite3_file* file, int op, void* argument) {
  OfdFile* f = AsOfd(file);
  switch (op) {
    case SQLITE_FCNTL_LOCKSTATE:
      *static_cast<int*>(argument) = f->lock_level;
      return SQLITE_OK;
    case SQLITE_FCNTL_EXTERNAL_READER: {
      // A read lock on one of the reader slots is a transaction open elsewhere.
      int* open_elsewhere = static_cast<int*>(argument);
      *open_elsewhere = 0;
      if (f->shm_fd < 0) return SQLITE_OK;
      const int type = ConflictingLock(f->shm_fd, F_WRLCK, kShmLockBase + 3, SQLITE_SHM_NLOCK - 3);
      if (type < 0) return SQLITE_IOERR_LOCK;
      *open_elsewhere = type != F_UNLCK;
      return SQLITE_OK;
    }
    default:
      return Unix(file)->pMethods->xFileControl(Unix(file), op, argument);
  }
}

int OfdSectorSize(sqlite3_file* file) {
  return Unix(file)->pMethods->xSectorSize(Unix(file));
}

int OfdDeviceCharacteristics(sqlite3_file* file) {
  return Unix(file)->pMethods->xDeviceCharacteristics(Unix(file));
}

int OfdFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer) {
  return Unix(file)->pMethods->xFetch(Unix(file), offset, amount, pointer);
}

int OfdUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
  return Unix(file)->pMethods->xUnfetch(Unix(file), offset, pointer);
}

const sqlite3_io_methods kOfdMethods = {
    3,
    OfdClose,
    OfdRead,
    OfdWrite,
    OfdTruncate,
    OfdSync,
    OfdFileSize,
    OfdLock,
    OfdUnlock,
    OfdCheckReservedLock,
    OfdFileControl,
    OfdSectorSize,
    OfdDeviceCharacteristics,
    OfdShmMap,
    OfdShmLock,
    OfdShmBarrier,
    OfdShmUnmap,
    OfdFetch,
    OfdUnfetch,
};

// The descriptor the locks are taken on: the same file the "unix" one opened (checked by
// inode, in case the name was replaced in between), opened as it was.
int OpenLockDescriptor(OfdFile* f, bool writable) {
  const int fd = ::open(f->path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened;
  struct stat named;
  int moved = 0;
  const bool same = ::fstat(fd, &opened) == 0 && ::stat(f->path, &named) == 0 &&
                    opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
                    f->unix_file->pMethods->xFileControl(f->unix_file, SQLITE_FCNTL_HAS_MOVED,
                                                         &moved) == SQLITE_OK &&
                    moved == 0;
  if (!same) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int OfdOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* unix_vfs = UnixVfs(vfs);
  // Journals, logs and temporary files take no locks of their own: "unix" keeps them whole
  // in this file's memory.
  if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || (flags & SQLITE_OPEN_DELETEONCLOSE) != 0 ||
      name == nullptr) {
    return unix_vfs->xOpen(unix_vfs, name, file, flags, out_flags);
  }
  OfdFile* f = AsOfd(file);
  std::memset(f, 0, sizeof *f);
  f->unix_file = reinterpret_cast<sqlite3_file*>(f + 1);
  f->path = name;
  f->lock_fd = -1;
  f->shm_fd = -1;
  int opened_flags = 0;
  int rc = unix_vfs->xOpen(unix_vfs, name, f->unix_file, flags, &opened_flags);
  if (rc != SQLITE_OK) {
    if (f->unix_file->pMethods != nullptr) f->unix_file->pMethods->xClose(f->unix_file);
    f->base.pMethods = nullptr;
    return rc;
  }
  f->lock_fd = OpenLockDescriptor(f, (opened_flags & SQLITE_OPEN_READWRITE) != 0);
  if (f->lock_fd < 0) {
    f->unix_file->pMethods->xClose(f->unix_file);
    f->base.pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  if (out_flags != nullptr) *out_flags = opened_flags;
  f->base.pMethods = &kOfdMethods;
  return SQLITE_OK;
}

// The VFS functions that are not about one file go to "unix" with its own VFS object.
int OfdDelete(sqlite3_vfs* vfs, const char* name, int sync_directory) {
  return UnixVfs(vfs)->xDelete(UnixVfs(vfs), name, sync_directory);
}
int OfdAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
  return UnixVfs(vfs)->xAccess(UnixVfs(vfs), name, flags, result);
}
int OfdFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return UnixVfs(vfs)->xFullPathname(UnixVfs(vfs), name, size, out);
}
void* OfdDlOpen(sqlite3_vfs* vfs, const char* name) {
  return UnixVfs(vfs)->xDlOpen(UnixVfs(vfs), name);
}
void OfdDlError(sqlite3_vfs* vfs, int size, char* message) {
  UnixVfs(vfs)->xDlError(UnixVfs(vfs), size, message);
}
void (*OfdDlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
  return UnixVfs(vfs)->xDlSym(UnixVfs(vfs), library, symbol);
}
void OfdDlClose(sqlite3_vfs* vfs, void* library) {
  UnixVfs(vfs)->xDlClose(UnixVfs(vfs), library);
}
int OfdRandomness(sqlite3_vfs* vfs, int size, char* out) {
  return UnixVfs(vfs)->xRandomness(UnixVfs(vfs), size, out);
}
int OfdSleep(sqlite3_vfs* vfs, int microseconds) {
  return UnixVfs(vfs)->xSleep(UnixVfs(vfs), microseconds);
}
int OfdCurrentTime(sqlite3_vfs* vfs, double* now) {
  return UnixVfs(vfs)->xCurrentTime(UnixVfs(vfs), now);
}
int OfdGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return UnixVfs(vfs)->xGetLastError(UnixVfs(vfs), size, out);
}
int OfdCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  return UnixVfs(vfs)->xCurrentTimeInt64(UnixVfs(vfs), now);
}

}  // namespace

const char* OfdLockingVfsName() {
  static sqlite3_vfs vfs;
  static bool registered = false;
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* unix_vfs = sqlite3_vfs_find("unix");
    if (unix_vfs == nullptr || unix_vfs->iVersion < 2) return;
    // The "unix" file of a main database lies behind the OfdFile (whose size keeps the
    // alignment of its pointers); any other file takes the space alone.
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(OfdFile)) + unix_vfs->szOsFile;
    vfs.mxPathname = unix_vfs->mxPathname;
    vfs.zName = kVfsName;
    vfs.pAppData = unix_vfs;
    vfs.xOpen = OfdOpen;
    vfs.xDelete = OfdDelete;
    vfs.xAccess = OfdAccess;
    vfs.xFullPathname = OfdFullPathname;
    vfs.xDlOpen = OfdDlOpen;
    vfs.xDlError = OfdDlError;
    vfs.xDlSym = OfdDlSym;
    vfs.xDlClose = OfdDlClose;
    vfs.xRandomness = OfdRandomness;
    vfs.xSleep = OfdSleep;
    vfs.xCurrentTime = OfdCurrentTime;
    vfs.xGetLastError = OfdGetLastError;
    vfs.xCurrentTimeInt64 = OfdCurrentTimeInt64;
    registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  });
  return registered ? kVfsName : nullptr;
}

}  // namespace dactyra
