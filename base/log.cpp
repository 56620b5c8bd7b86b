#include "base/log.h"

#include <cstdarg>

#include "base/text.h"

namespace dactyra {

CLog::~CLog() = default;

void CLog::Clear() {
  if (file_.IsOpen()) file_.Truncate();
}

void CLog::PutLine(const std::string& text) {
  if (file_.IsOpen()) file_.WriteText(text + "\r\n");
}

void CLog::PutText(const std::string& text) {
  if (file_.IsOpen()) file_.WriteText(text);
}

void CLog::WriteLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  WriteLine(text);
}

void CLog::WriteLine(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PutLine(text);
  current_line_.clear();
}

void CLog::EndLine() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PutLine("");
  current_line_.clear();
}

void CLog::WriteText(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PutText(text);
  current_line_ += text;
}

void CLog::WriteFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  WriteText(text);
}

std::string CLog::GetCurrentLine() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return current_line_;
}

void CLog::ClearLog() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Clear();
  current_line_.clear();
}

CGUILog::~CGUILog() = default;

void CGUILog::SetControl(ILogOutput* output) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  output_ = output;
}

void CGUILog::Clear() {
  CLog::Clear();
  if (output_ != nullptr) output_->Clear();
}

void CGUILog::PutLine(const std::string& text) {
  CLog::PutLine(text);
  if (output_ != nullptr) output_->PutLine(text);
}

void CGUILog::PutText(const std::string& text) {
  CLog::PutText(text);
  if (output_ != nullptr) output_->PutText(text);
}

void CConsoleLogOutput::Clear() {
  if (line_open_) std::fputc('\n', stream_);
  line_open_ = false;
  std::fflush(stream_);
}

void CConsoleLogOutput::PutLine(const std::string& raw) {
  // Log lines carry file names and finger IDs from outside.
  const std::string text = EscapeControlCharacters(raw, true);
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fputc('\n', stream_);
  line_open_ = false;
  std::fflush(stream_);
}

void CConsoleLogOutput::PutText(const std::string& raw) {
  const std::string text = EscapeControlCharacters(raw, true);
  std::fwrite(text.data(), 1, text.size(), stream_);
  if (!text.empty()) line_open_ = true;
  std::fflush(stream_);
}

}  // namespace dactyra
