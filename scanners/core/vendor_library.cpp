#include "scanners/core/vendor_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "base/exception.h"
#include "base/program_paths.h"

namespace dactyra::scanners {
namespace {

std::mutex& FolderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& FolderOverride() {
  static std::string folder;
  return folder;
}

// Empty when the program's file can not be read.
std::string ProgramFolder() {
  try {
    return ProgramDirectory();
  } catch (const CException&) {
    return std::string();
  }
}

}  // namespace

std::string VendorLibraryFolderOf(const std::string& program_folder) {
  if (!IsSystemDirectory(program_folder)) return program_folder;
  // DACTYRA_PRIVATE_FOLDER_FROM_PROGRAMS: the private library folder relative to the
  // programs' folder of the install tree ("../lib/x86_64-linux-gnu/dactyrademo").
  const std::filesystem::path folder =
      std::filesystem::path(program_folder) / DACTYRA_PRIVATE_FOLDER_FROM_PROGRAMS;
  std::string normal = folder.lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string VendorLibraryFolder() {
  std::lock_guard<std::mutex> lock(FolderMutex());
  if (!FolderOverride().empty()) return FolderOverride();
  const std::string program_folder = ProgramFolder();
  return program_folder.empty() ? program_folder : VendorLibraryFolderOf(program_folder);
}

void SetVendorLibraryFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  FolderOverride() = folder;
}

bool VendorLibrary::Load(const std::string& file) {
  Unload();
  const std::string folder = VendorLibraryFolder();
  if (folder.empty() || folder[0] != '/' || file.find('/') != std::string::npos) return false;
  const std::string path = folder + "/" + file;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void VendorLibrary::Unload() {
  if (handle_ == nullptr) return;
  dlclose(handle_);
  handle_ = nullptr;
}

void* VendorLibrary::Resolve(const char* name) const {
  return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

bool ResolveFunctions(const VendorLibrary& library, const VendorFunction* functions, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    void* address = library.Resolve(functions[i].Name());
    functions[i].Store(address);
    if (address == nullptr && functions[i].Required()) return false;
  }
  return true;
}

void ClearFunctions(const VendorFunction* functions, size_t count) {
  for (size_t i = 0; i < count; ++i) functions[i].Store(nullptr);
}

}  // namespace dactyra::scanners
