#include "base/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/exception.h"

namespace dactyra {

CStream::~CStream() = default;

CHandleStream::CHandleStream(int handle, int access) : handle_(handle), access_(access) {}

CHandleStream::~CHandleStream() {
  if (handle_ != -1) ::close(handle_);
}

void CHandleStream::Attach(int handle, int access) {
  Close();
  handle_ = handle;
  access_ = access;
}

void CHandleStream::CheckAccess(int needed_access) const {
  if (handle_ == -1) throw CException("File handle not opened");
  if ((access_ & needed_access) != needed_access) {
    throw CException("File handle opened with access mode that denies the operation");
  }
}

void CHandleStream::Close() {
  if (handle_ == -1) return;
  // Linux releases the descriptor even when close() reports a failure, so the handle is
  // forgotten in every case: keeping it would later close a descriptor reused by someone else.
  const int result = ::close(handle_);
  const int error = errno;
  handle_ = -1;
  access_ = 0;
  if (result != 0 && error != EINTR) throw CException("Can not close file handle");
}

int32_t CHandleStream::Write(const void* data, int32_t count) {
  CheckAccess(kAccessWrite);
  if (count < 0) throw CException("Can not write to file");
  const char* bytes = static_cast<const char*>(data);
  int32_t written = 0;
  while (written < count) {
    const ssize_t n = ::write(handle_, bytes + written, static_cast<size_t>(count - written));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CException("Can not write to file");
    }
    if (n == 0) break;
    written += static_cast<int32_t>(n);
  }
  return written;
}

int32_t CHandleStream::Read(void* buffer, int32_t count) {
  CheckAccess(kAccessRead);
  if (count < 0) throw CException("Can not read from file");
  for (;;) {
    const ssize_t n = ::read(handle_, buffer, static_cast<size_t>(count));
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno != EINTR) throw CException("Can not read from file");
  }
}

int32_t CHandleStream::GetPosition() {
  CheckAccess(0);
  const off_t position = ::lseek(handle_, 0, SEEK_CUR);
  // Positions travel as 32-bit values; a larger one cannot be told to the caller.
  if (position < 0 || position > INT32_MAX) throw CException("Can not retrieve file position");
  return static_cast<int32_t>(position);
}

int32_t CHandleStream::Seek(int32_t offset, int origin) {
  int whence;
  switch (origin) {
    case kSeekBegin:
      whence = SEEK_SET;
      break;
    case kSeekCurrent:
      whence = SEEK_CUR;
      break;
    case kSeekEnd:
      whence = SEEK_END;
      break;
    default:
      throw CException("Invalid seek origin");
  }
  CheckAccess(0);
  const off_t position = ::lseek(handle_, offset, whence);
  if (position < 0 || position > INT32_MAX) throw CException("Can not set file position");
  return static_cast<int32_t>(position);
}

void CHandleStream::Flush() {
  CheckAccess(kAccessWrite);
  // Pipes and terminals have nothing to sync; that is not a failure.
  if (::fsync(handle_) != 0 && errno != EINVAL && errno != EROFS) {
    throw CException("Can not flush file");
  }
}

void CHandleStream::SetEnd(int32_t position) {
  CheckAccess(kAccessWrite);
  Seek(position, kSeekBegin);
  if (::ftruncate(handle_, position) != 0) throw CException("Can not set end of file");
}

void CHandleStream::WriteText(const std::string& text) {
  if (text.size() > static_cast<size_t>(INT32_MAX)) throw CException("Can not write to file");
  const int32_t count = static_cast<int32_t>(text.size());
  if (Write(text.data(), count) < count) throw CException("Can not write to file");
}

void CHandleStream::WriteLine(const std::string& text) {
  WriteText(text + "\r\n");
}

void CFileStream::Open(const std::string& file_name, int access, FileCreation creation) {
  int flags = O_CLOEXEC;
  if ((access & kAccessReadWrite) == kAccessReadWrite) {
    flags |= O_RDWR;
  } else if (access & kAccessWrite) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (creation == kOpenAlways) flags |= O_CREAT;
  if (creation == kCreateAlways) flags |= O_CREAT | O_TRUNC;
  int handle;
  do {
    handle = ::open(file_name.c_str(), flags, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) throw CException("Can not open file \"" + file_name + "\"");
  Attach(handle, access & kAccessReadWrite);
}

}  // namespace dactyra
