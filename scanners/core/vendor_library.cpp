#include "vendor_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>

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

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  const std::string program(path, static_cast<size_t>(length));
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// The folders of the system's packages and installs, as the program's files tell them apart
// from a self-built program's (base/program_paths.h; the scanner manager links nothing of the
// program's own).
bool IsSystemFolder(const std::string& folder) {
  for (const std::string root : {"/usr", "/bin", "/sbin"}) {
    if (folder.compare(0, root.size(), root) == 0 &&
        (folder.size() == root.size() || folder[root.size()] == '/')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string VendorLibraryFolderOf(const std::string& program_folder) {
  if (!IsSystemFolder(program_folder)) return program_folder;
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
