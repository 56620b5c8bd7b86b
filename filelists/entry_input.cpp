#include "filelists/entry_input.h"

#include "base/exception.h"
#include "base/text.h"

namespace dactyra {

std::string EntryFormCaption(uint32_t options) {
  switch (EntryMode(options)) {
    case kEntryModeIdentify:
      return "Identify";
    case kEntryModeEnroll:
      return "Enroll";
    case kEntryModeNew:
    case kEntryModeEdit:
      break;
  }
  const std::string verb = EntryMode(options) == kEntryModeNew ? "New " : "Edit ";
  return verb + ((options & kEntrySeveral) != 0 ? "entries" : "entry");
}

std::string EntryNameText(uint32_t options, const std::string& name) {
  if ((options & kEntrySeveral) == 0) return name;
  return name.empty() ? "..." : name + " ...";
}

std::string DefaultEntryFingerId(uint32_t options) {
  return EntryContext(options) == kScannerContext ? kDefaultScannerFingerId : kDefaultFileFingerId;
}

std::string FingerIdPreview(const std::string& text, const std::string& input,
                            FingerIdContext context) {
  try {
    return EvaluateFingerId(text, input, context);
  } catch (const CException& error) {
    return "Error: " + error.Message();
  }
}

EntryCheck CheckEntryInput(uint32_t options, const std::string& name,
                           const std::string& resolution_text, const std::string& finger_id_text) {
  const bool several = (options & kEntrySeveral) != 0;
  if (name.empty() && !several) return EntryCheck{EntryField::kName, "Please specify file name"};
  EntryCheck check;
  if ((options & kEntryScannerSource) == 0) {
    if (TrimSpaces(resolution_text).empty()) {
      if (!several || (options & kEntryKeepResolution) == 0) {
        return EntryCheck{EntryField::kResolution, "Please specify resolution"};
      }
    } else {
      try {
        check.resolution = StrToInt(resolution_text);
      } catch (const CException&) {
        return EntryCheck{EntryField::kResolution, "Resolution have to be an integer value"};
      }
      if (check.resolution <= 0) {
        return EntryCheck{EntryField::kResolution, "Resolution have to be greater than zero"};
      }
    }
  }
  try {
    ValidateFingerId(finger_id_text, EntryContext(options));
  } catch (const CException& error) {
    return EntryCheck{EntryField::kFingerId, "Error processing finger id:\n" + error.Message()};
  }
  return check;
}

}  // namespace dactyra
