// Byte streams over operating-system file handles. The log keeps one as its optional file
// output; every failure raises CException with a fixed message.
#pragma once

#include <cstdint>
#include <string>

namespace dactyra {

// Seek origins.
enum SeekOrigin { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Access bits a handle was opened with.
enum StreamAccess { kAccessRead = 1, kAccessWrite = 2, kAccessReadWrite = 3 };

// The abstract stream.
class CStream {
 public:
  CStream() = default;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;
  virtual ~CStream();

  virtual void Close() = 0;
  // Returns the number of bytes written (all of them unless the device refuses more).
  virtual int32_t Write(const void* data, int32_t count) = 0;
  // Returns the number of bytes read; 0 at the end of the file.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t GetPosition() = 0;
  virtual int32_t Seek(int32_t offset, int origin) = 0;
  virtual void Flush() = 0;
};

// A stream on a POSIX file descriptor that checks every operation against the access the
// descriptor was opened with. The stream owns the descriptor.
class CHandleStream : public CStream {
 public:
  // Closed stream.
  CHandleStream() = default;
  // Takes over an open descriptor (-1 for none).
  CHandleStream(int handle, int access);
  // Closes an open descriptor; a failing close is not reported here (destructors must not
  // throw), call Close first to see it.
  ~CHandleStream() override;

  void Close() override;
  int32_t Write(const void* data, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t GetPosition() override;
  int32_t Seek(int32_t offset, int origin) override;
  void Flush() override;

  bool IsOpen() const { return handle_ != -1; }
  int Handle() const { return handle_; }
  int Access() const { return access_; }

  // Seeks to position and cuts the file there.
  void SetEnd(int32_t position);
  void Truncate() { SetEnd(0); }
  void WriteText(const std::string& text);
  // The text followed by CR LF.
  void WriteLine(const std::string& text);

 protected:
  // Closes what is open and takes over the descriptor.
  void Attach(int handle, int access);
  // Raises unless the stream is open with every bit of needed_access.
  void CheckAccess(int needed_access) const;

 private:
  int handle_ = -1;
  int access_ = 0;
};

// How CFileStream::Open treats an existing or missing file.
enum FileCreation {
  kOpenExisting,  // fails when the file is missing
  kOpenAlways,    // opens, creating a missing file
  kCreateAlways,  // creates, or truncates an existing file
};

// The stream the log owns; created closed.
class CFileStream : public CHandleStream {
 public:
  CFileStream() = default;
  // Opens the named file; raises "Can not open file \"%s\"" on failure. The position starts
  // at 0 (the log seeks to the end itself when it appends).
  void Open(const std::string& file_name, int access, FileCreation creation);
};

}  // namespace dactyra
