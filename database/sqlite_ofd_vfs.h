// The SQLite files of this program lock through their own open file description.
//
// SQLite's "unix" VFS locks the database and its -shm file with POSIX record locks, which
// belong to the process: when anything in the process closes any descriptor of the file (a
// file dialog telling the file's type from its first bytes, an image loader handed the file
// by mistake), the kernel drops them all. The connection then goes on believing it holds its
// locks, and the next program to close the database finds itself alone, checkpoints and
// deletes the write-ahead log this program still writes into; this program's own checkpoint
// later writes its pages over the other's records.
//
// The VFS named here is "unix" for everything but the locks, which are open-file-description
// locks (F_OFD_SETLK) on descriptors only this VFS opens. Closing another descriptor of the
// file leaves them alone, and they conflict with the POSIX locks of other programs (the sqlite3
// shell, an older build of this one) byte for byte as POSIX locks do, so a database shared
// with them stays as safe as before. Connections within the process conflict with each other
// through the kernel too. (A connection of the plain "unix" VFS in this same process would
// still lose its POSIX locks to any descriptor closed here, this VFS's own included: every
// connection of the program goes through this VFS.)
#pragma once

namespace dactyra {

// The VFS's name for sqlite3_open_v2; it is registered on the first call (any thread). Null
// when the system lacks the "unix" VFS it is built on.
const char* OfdLockingVfsName();

}  // namespace dactyra
