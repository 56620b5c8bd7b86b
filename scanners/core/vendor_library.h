// A vendor library loaded at run time: "libX.so" from the vendor library folder (the program's
// folder, or the package's private folder for an installed program), by absolute path (never
// the current directory or the search path), unloaded with the handle.
#pragma once

#include <cstddef>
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

 private:
  void* handle_ = nullptr;
};

// One function of a vendor library that a binding looks up by name: the pointer its
// address goes to (none for a function only checked for) and whether the library is
// unusable without it.
// A binding keeps its table beside the pointers the table fills; the binding holds its
// VendorLibrary, which can be neither copied nor moved, so the table never points into a
// copy.
class VendorFunction {
 public:
  enum Need { kRequired, kOptional };

  // Checked for only.
  constexpr VendorFunction(const char* name, Need need = kRequired) : name_(name), need_(need) {}
  template <class Function>
  VendorFunction(const char* name, Function*& slot, Need need = kRequired)
      : name_(name), need_(need), slot_(&slot), store_(&StoreAs<Function>) {}

  const char* Name() const { return name_; }
  bool Required() const { return need_ == kRequired; }
  // Sets the pointer to address (null clears it); nothing for an entry without one.
  void Store(void* address) const {
    if (store_ != nullptr) store_(slot_, address);
  }

 private:
  template <class Function>
  static void StoreAs(void* slot, void* address) {
    *static_cast<Function**>(slot) = reinterpret_cast<Function*>(address);
  }

  const char* name_;
  Need need_;
  void* slot_ = nullptr;
  void (*store_)(void* slot, void* address) = nullptr;
};

// Looks the functions up in the table's order and sets each pointer. False at the first
// required function the library lacks, looking no further (the pointers of the entries
// after it are left as they are); an optional one that is missing leaves its pointer null.
bool ResolveFunctions(const VendorLibrary& library, const VendorFunction* functions, size_t count);
// Sets every pointer of the table to null.
void ClearFunctions(const VendorFunction* functions, size_t count);

template <size_t N>
bool ResolveFunctions(const VendorLibrary& library, const VendorFunction (&functions)[N]) {
  return ResolveFunctions(library, functions, N);
}
template <size_t N>
void ClearFunctions(const VendorFunction (&functions)[N]) {
  ClearFunctions(functions, N);
}

// The folder vendor libraries are loaded from: VendorLibraryFolderOf the program's folder
// (from /proc/self/exe) unless set; tests point it at a folder of stand-ins of their own.
std::string VendorLibraryFolder();
void SetVendorLibraryFolder(const std::string& folder);

// Where a program in program_folder finds vendor libraries: beside itself (a build tree, an
// unpacked program), except for an installed program in one of the system's folders (/usr
// and below, /bin, /sbin), whose package keeps them in its private library folder
// (/usr/lib/<multiarch>/dactyrademo for /usr/bin), never in the programs' folder.
std::string VendorLibraryFolderOf(const std::string& program_folder);

}  // namespace dactyra::scanners
