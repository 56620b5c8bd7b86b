// Logs: the program's progress and result messages as lines of text, written to an optional
// file and, for CGUILog, to a view. Any thread may write; the log's lock keeps lines whole.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "base/stream.h"

namespace dactyra {

// A plain log. Lines carry no time stamp or level: the text is what the caller formats.
class CLog {
 public:
  CLog() = default;
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;
  virtual ~CLog();

  // Formats, then ends the current line with the text.
  void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Ends the current line with the text as it is (no formatting).
  void WriteLine(const std::string& text);
  // Ends a line begun with WriteText.
  void EndLine();
  // Adds to the current line.
  void WriteText(const std::string& text);
  void WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::string GetCurrentLine();
  void ClearLog();

  // The file output; while it is not open, file output is skipped. Open and close it before
  // other threads write.
  CFileStream& File() { return file_; }

 protected:
  // Called under the lock.
  virtual void Clear();
  virtual void PutLine(const std::string& text);
  virtual void PutText(const std::string& text);

  // Serialises the public operations; recursive so that an output may log while it writes.
  std::recursive_mutex lock_;

 private:
  CFileStream file_;
  std::string current_line_;
};

// Where a CGUILog shows its lines: the log view of the front end, or the console.
// Calls arrive under the log's lock, from whichever thread writes.
class ILogOutput {
 public:
  virtual ~ILogOutput() = default;
  // Empties the view.
  virtual void Clear() = 0;
  // Completes the view's last line with the text and begins a new, empty last line.
  virtual void PutLine(const std::string& text) = 0;
  // Appends the text to the view's last line.
  virtual void PutText(const std::string& text) = 0;
};

// A log that also shows its lines in an output (not owned; null for none).
class CGUILog : public CLog {
 public:
  CGUILog() = default;
  ~CGUILog() override;

  // The output must outlive every write; the owner stops its writer threads before it
  // replaces or destroys the output.
  void SetControl(ILogOutput* output);

 protected:
  void Clear() override;
  void PutLine(const std::string& text) override;
  void PutText(const std::string& text) override;

 private:
  ILogOutput* output_ = nullptr;
};

// Writes a log's lines to a stdio stream (stdout for the command-line tool).
// Writes to a console stream, control characters shown as escapes (EscapeControlCharacters).
class CConsoleLogOutput : public ILogOutput {
 public:
  explicit CConsoleLogOutput(std::FILE* stream = stdout) : stream_(stream) {}

  // A console cannot take back what it printed: an unfinished line is ended, nothing else.
  void Clear() override;
  void PutLine(const std::string& text) override;
  void PutText(const std::string& text) override;

 private:
  std::FILE* stream_;
  bool line_open_ = false;
};

}  // namespace dactyra
