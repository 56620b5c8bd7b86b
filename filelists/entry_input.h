// The entry form's rules without a window: its options word, caption, the texts it shows,
// the finger-ID preview, and the checks of what was typed before the form may close.
#pragma once

#include <cstdint>
#include <string>

#include "filelists/finger_id.h"

namespace dactyra {

// The options word passed to and returned by the entry form.
enum EntryModeBits : uint32_t {
  kEntryModeEdit = 0,
  kEntryModeNew = 1,
  kEntryModeEnroll = 2,
  kEntryModeIdentify = 3,
};
constexpr uint32_t kEntryModeMask = 0x3;
constexpr uint32_t kEntrySeveral = 1u << 2;
constexpr uint32_t kEntryScannerSource = 1u << 3;
constexpr uint32_t kEntryKeepResolution = 1u << 16;
constexpr uint32_t kEntryKeepFingerId = 1u << 17;

inline EntryModeBits EntryMode(uint32_t options) {
  return static_cast<EntryModeBits>(options & kEntryModeMask);
}
inline FingerIdContext EntryContext(uint32_t options) {
  return (options & kEntryScannerSource) != 0 ? kScannerContext : kFileContext;
}

// "Identify", "Enroll", "New entry", "Edit entries", ...
std::string EntryFormCaption(uint32_t options);
// The name box's text: with several entries the name followed by " ..." ("..." alone for an
// empty name).
std::string EntryNameText(uint32_t options, const std::string& name);
// Whether the name can be typed: one file entry only.
inline bool IsEntryNameEditable(uint32_t options) {
  return (options & (kEntrySeveral | kEntryScannerSource)) == 0;
}
// The finger-ID text the "&Default" button gives.
std::string DefaultEntryFingerId(uint32_t options);

// The evaluated finger ID for the preview, or "Error: <message>".
std::string FingerIdPreview(const std::string& text, const std::string& input,
                            FingerIdContext context);

// Which box a refused input belongs to, and why.
enum class EntryField { kNone, kName, kResolution, kFingerId };
struct EntryCheck {
  EntryField field = EntryField::kNone;
  std::string message;
  int32_t resolution = 0;  // the typed resolution when it was read
  bool IsOk() const { return field == EntryField::kNone; }
};

// The checks made when OK is pressed, in order: the name, the resolution (skipped for a
// scanner; an empty box passes only with several entries and keep resolution), the
// finger-ID text.
EntryCheck CheckEntryInput(uint32_t options, const std::string& name,
                           const std::string& resolution_text, const std::string& finger_id_text);

}  // namespace dactyra
