// dactyra filelist make|show: builds file lists from image files and directory trees, and
// prints lists.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/paths.h"
#include "base/text.h"
#include "cli/command.h"
#include "filelists/file_list.h"
#include "filelists/finger_id.h"
#include "imaging/image_format.h"

namespace dactyra::cli {
namespace {

int MakeFileList(const std::vector<std::string>& args) {
  const Arguments arguments(args, {"--recursive"}, {"--dpi", "--finger-id", "--out"});
  if (arguments.Positional().empty()) throw UsageError{"no directory or image file given"};
  const int32_t dpi = CheckedResolution(arguments);
  const std::string finger_id = arguments.Value("--finger-id", kDefaultFileFingerId);
  try {
    ValidateFingerId(finger_id, kFileContext);
  } catch (const CException& error) {
    throw UsageError{std::string("Error processing finger id:\n") + error.what()};
  }
  const bool recursive = arguments.Has("--recursive");

  const std::string masks = ReadableImageMasks();
  CFileList list;
  for (const std::string& argument : arguments.Positional()) {
    // Entries hold full paths, so that the list works from any directory.
    const std::string input = MakeAbsolutePath(argument);
    struct stat info;
    if (::stat(input.c_str(), &info) != 0) {
      std::fprintf(stderr, "dactyra: Can not find \"%s\"\n",
                   EscapeControlCharacters(input).c_str());
      return kExitFailure;
    }
    if (S_ISDIR(info.st_mode)) {
      AddDirectory(list, input, masks, dpi, finger_id, recursive);
    } else {
      AddFile(list, input, dpi, finger_id);
    }
  }
  if (list.Count() == 0) std::fprintf(stderr, "dactyra: no image files found\n");

  if (arguments.Has("--out")) {
    const std::string out = arguments.Value("--out");
    if (!SaveFileList(out, list)) {
      std::fprintf(stderr, "dactyra: Can not save to file \"%s\"\n",
                   EscapeControlCharacters(out).c_str());
      return kExitFailure;
    }
    return kExitSuccess;
  }
  // Every line is checked before anything is printed. A terminal is shown the lines with
  // their control characters escaped; a file or pipe receives them as they are.
  std::string text;
  for (int32_t i = 0; i < list.Count(); ++i) text += FileListLine(list[i]) + "\n";
  if (isatty(STDOUT_FILENO) != 0) text = EscapeControlCharacters(text, true);
  std::fputs(text.c_str(), stdout);
  return kExitSuccess;
}

int ShowFileList(const std::vector<std::string>& args) {
  const Arguments arguments(args, {}, {});
  if (arguments.Positional().size() != 1) throw UsageError{"give one file list"};
  const std::string& file_name = arguments.Positional()[0];
  CFileList list;
  std::string why;
  if (!LoadFileList(file_name, list, &why)) {
    std::fprintf(stderr, "dactyra: Can not load from file \"%s\": %s\n",
                 EscapeControlCharacters(file_name).c_str(), why.c_str());
    return kExitFailure;
  }
  for (int32_t i = 0; i < list.Count(); ++i) {
    std::printf("%6d  %5d dpi  \"%s\"  %s\n", i + 1, list[i].resolution,
                EscapeControlCharacters(list[i].finger_id).c_str(),
                EscapeControlCharacters(list[i].file_name).c_str());
  }
  std::printf("%d %s\n", list.Count(), list.Count() == 1 ? "entry" : "entries");
  return kExitSuccess;
}

const CommandRegistration kMake({
    {"filelist", "make"},
    "build a file list from image files and directories",
    "usage: dactyra filelist make DIR|FILES... [--dpi N] [--finger-id TEMPLATE] [--recursive]\n"
    "                             [--out LIST]\n"
    "\n"
    "Lists the images of each directory in a format the program reads (BMP, PNG, WSQ, TIFF,\n"
    "JPEG 2000, JPEG; in name order; with --recursive also those of its subdirectories) and\n"
    "each image file given, with the resolution --dpi (50..5000, default 500) and a finger\n"
    "ID made by the finger-ID template (default \"$(NameNoExt)\", for example\n"
    "'$(Left(NameNoExt, 3))'). The list goes to the file --out, or to standard output: one\n"
    "\"file TAB resolution TAB finger ID\" line per image.\n",
    MakeFileList,
});

const CommandRegistration kShow({
    {"filelist", "show"},
    "print the entries of a file list",
    "usage: dactyra filelist show LIST\n"
    "\n"
    "Prints each entry of the file list: its number, resolution, finger ID and file name.\n",
    ShowFileList,
});

}  // namespace
}  // namespace dactyra::cli
