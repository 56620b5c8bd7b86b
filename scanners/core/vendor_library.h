// A vendor library loaded at run time: "libX.so" from the program's folder, by absolute
// path (never the current directory or the search path), unloaded with the handle.
#pragma once

#include <string>

namespace dactyra::scanners {

class VendorLibrary {
 public:
  VendorLibrary() = default;
  VendorLibrary(const VendorLibrary&) = delete;
  VendorLibrary& operator=(const VendorLibrary&) = delete;
  ~VendorLibrary() { Unload(); }

  // file is a plain name such as "libFPMAPI.so". False when it is missing or fails to load.
  bool Load(const std::string& file);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }

  // The function's address, or null.
  void* Resolve(const char* name) const;
  template <class Function>
  bool Resolve(const char* name, Function*& function) const {
    function = reinterpret_cast<Function*>(Resolve(name));
    return function != nullptr;
  }

 private:
  void* handle_ = nullptr;
};

// The folder vendor libraries are loaded from: the program's folder (from /proc/self/exe)
// unless set; tests point it at a folder of stand-ins of their own.
std::string VendorLibraryFolder();
void SetVendorLibraryFolder(const std::string& folder);

}  // namespace dactyra::scanners
