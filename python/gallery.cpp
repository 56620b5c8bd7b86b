#include "python/gallery.h"

#include <fcntl.h>
#include <pybind11/stl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/exception.h"
#include "database/database_file_writer.h"
#include "database/fingerprint_database.h"
#include "matching/parallel_matching.h"
#include "python/errors.h"
#include "python/file_names.h"
#include "python/fingerprint_template.h"
#include "python/verification.h"

namespace py = pybind11;

namespace dactyra::python {
namespace {

// More threads than this would only cost engine contexts.
constexpr int32_t kMaxThreads = 256;

struct Candidate {
  int32_t index;
  std::string finger_id;
  int32_t similarity;
};

struct Record {
  int32_t index;
  std::string finger_id;
  Template features;
};

struct IdentifyOptions {
  bool best = true;  // compare every record (or percent of them) rather than stop at a match
  int32_t top = 1;
  int32_t threads = 0;
  bool use_g = true;
  int32_t percent = 100;
};

// A stored finger ID as Python text. IDs a gallery adds are UTF-8; a database file written by
// another program may hold other bytes, which read as U+FFFD rather than fail the call.
py::str FingerIdText(const std::string& finger_id) {
  PyObject* text =
      PyUnicode_DecodeUTF8(finger_id.data(), static_cast<Py_ssize_t>(finger_id.size()), "replace");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// Keeps the matched records in visiting order.
class MatchedItems : public IIdentificationReport {
 public:
  void Started(int32_t) override {}
  bool Results(const IdentificationItem* items, int32_t count) override {
    for (int32_t k = 0; k < count; ++k) {
      if (items[k].result >= 0) matched.push_back(items[k]);
    }
    return true;
  }
  std::vector<IdentificationItem> matched;
};

// A database file written beside its final name and renamed over it once complete, so that
// a program reading the old file keeps it whole and a failed save leaves nothing behind.
class TemporaryDatabaseFile {
 public:
  explicit TemporaryDatabaseFile(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    folder_ = folder;
    std::string pattern = folder + "/." + name + ".XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) throw FileFailure(errno, folder);
    ::close(descriptor);
    path_ = pattern;
  }
  ~TemporaryDatabaseFile() {
    if (path_.empty()) return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::remove((path_ + suffix).c_str());
    }
  }
  TemporaryDatabaseFile(const TemporaryDatabaseFile&) = delete;
  TemporaryDatabaseFile& operator=(const TemporaryDatabaseFile&) = delete;

  const std::string& Path() const { return path_; }
  void RenameTo(const std::string& target) {
    if (std::rename(path_.c_str(), target.c_str()) != 0) throw FileFailure(errno, target);
    path_.clear();
    // The new name reaches the disk with the folder.
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }

 private:
  std::string folder_;
  std::string path_;
};

class Gallery {
 public:
  int32_t Count() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return store_.GetRecordCount();
  }

  Record Get(int32_t index) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (index < 0) index += store_.GetRecordCount();
    if (index < 0 || index >= store_.GetRecordCount()) {
      throw py::index_error("gallery index out of range");
    }
    const uint8_t* features = store_.GetFeatures(index);
    return Record{
        index, store_.GetFingerId(index),
        Template(std::vector<uint8_t>(features, features + store_.GetFeaturesLength(index)))};
  }

  int32_t Add(const std::string& finger_id, const Template& features) {
    CheckFingerId(finger_id);
    if (features.Features().size() > kMaxFeaturesLength) {
      throw py::value_error(
          "the template's record of " + std::to_string(features.Features().size()) +
          " bytes is longer than the " + std::to_string(kMaxFeaturesLength) + " a gallery stores");
    }
    py::gil_scoped_release released;
    std::unique_lock<std::shared_mutex> lock(mutex_);
    return AddLocked(0, features.Features(), finger_id);
  }

  std::vector<Candidate> Identify(const Template& probe, const MatchingOptions& options,
                                  const IdentifyOptions& identify) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    CallContext context(options);
    IdentificationRequest request;
    request.probe = probe.Features().data();
    request.store = &store_;
    request.use_g = identify.use_g;
    request.percent = identify.percent;
    request.match_all = identify.best;
    request.thread_count = identify.threads;
    request.source = context.Get();
    MatchedItems report;
    const IdentificationOutcome outcome = IdentifyInParallel(request, report);
    if (outcome.result < DACTYRA_E_FAILED) throw EngineFailure(outcome.result);
    // The best first; among equals the earlier in visiting order, as the engine's best is.
    std::stable_sort(report.matched.begin(), report.matched.end(),
                     [](const IdentificationItem& a, const IdentificationItem& b) {
                       return a.similarity > b.similarity;
                     });
    if (report.matched.size() > static_cast<size_t>(identify.top)) {
      report.matched.resize(static_cast<size_t>(identify.top));
    }
    std::vector<Candidate> candidates;
    for (const IdentificationItem& item : report.matched) {
      candidates.push_back({item.index, store_.GetFingerId(item.index), item.similarity});
    }
    return candidates;
  }

  bool AnyMinutiaeOnly() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return minutiae_only_records_ > 0;
  }

  void Save(const std::string& file, bool overwrite) const {
    struct stat status;
    if (!overwrite && ::lstat(file.c_str(), &status) == 0) throw FileFailure(EEXIST, file);
    std::shared_lock<std::shared_mutex> lock(mutex_);
    TemporaryDatabaseFile temporary(file);
    try {
      WriteDatabaseFile(temporary.Path(), store_);
    } catch (const CException& error) {
      throw DatabaseFailure(error.what());
    }
    temporary.RenameTo(file);
  }

  static std::unique_ptr<Gallery> Load(const std::string& file) {
    struct stat status;
    if (::stat(file.c_str(), &status) != 0) throw FileFailure(errno, file);
    if (S_ISDIR(status.st_mode)) throw FileFailure(EISDIR, file);
    auto gallery = std::make_unique<Gallery>();
    try {
      CFingerprintDatabase database;
      database.Open(CFingerprintDatabase::kProvider, file, "", "", nullptr);
      for (int32_t k = 0; k < database.GetRecordCount(); ++k) {
        const uint8_t* features = database.GetFeatures(k);
        gallery->AddLocked(database.GetRecordId(k),
                           std::vector<uint8_t>(features, features + database.GetFeaturesLength(k)),
                           database.GetFingerId(k));
      }
      database.Close();
    } catch (const CException& error) {
      throw DatabaseFailure(error.what());
    }
    return gallery;
  }

 private:
  static void CheckFingerId(const std::string& finger_id) {
    if (finger_id.size() > kMaxFingerIdLength) {
      throw py::value_error("finger ID of " + std::to_string(finger_id.size()) +
                            " bytes: at most " + std::to_string(kMaxFingerIdLength));
    }
  }

  // The caller holds the lock (or owns the gallery alone).
  int32_t AddLocked(int32_t record_id, const std::vector<uint8_t>& features,
                    const std::string& finger_id) {
    const int32_t index =
        store_.AddRecord(record_id, features.data(), static_cast<uint32_t>(features.size()),
                         finger_id.data(), static_cast<uint32_t>(finger_id.size()));
    if (Template(features).MinutiaeOnly()) ++minutiae_only_records_;
    return index;
  }

  // Identifications share the store; adding takes it alone.
  mutable std::shared_mutex mutex_;
  CFingerprintStore store_;
  int32_t minutiae_only_records_ = 0;
};

}  // namespace

void RegisterGallery(py::module_& module) {
  py::class_<Candidate>(module, "Candidate", "One record an identification matched.")
      .def_readonly("index", &Candidate::index, "The record's index in the gallery.")
      .def_property_readonly(
          "finger_id", [](const Candidate& c) { return FingerIdText(c.finger_id); },
          "The record's finger ID.")
      .def_readonly("similarity", &Candidate::similarity, "The similarity of probe and record.")
      .def("__repr__", [](const Candidate& c) {
        return "<dactyra.Candidate: " + std::to_string(c.index) + " " +
               py::repr(FingerIdText(c.finger_id)).cast<std::string>() + ", similarity " +
               std::to_string(c.similarity) + ">";
      });
  py::class_<Record>(module, "Record", "One enrolled template with its finger ID.")
      .def_readonly("index", &Record::index, "The record's index in the gallery.")
      .def_property_readonly(
          "finger_id", [](const Record& r) { return FingerIdText(r.finger_id); },
          "The finger ID it was enrolled under.")
      .def_readonly("template", &Record::features, "The enrolled template.");
  py::class_<Gallery>(module, "Gallery", R"doc(
Enrolled templates under finger IDs, in order of addition, for identification.

``len(g)`` counts them and ``g[i]`` is the Record of index i. A gallery may be used from
several Python threads: identifications run side by side, an addition waits for them.
)doc")
      .def(py::init<>(), "An empty gallery.")
      .def("add", &Gallery::Add, py::arg("finger_id"), py::arg("template"), R"doc(
Enrolls the template under the finger ID (at most 50 bytes of UTF-8) and returns its index.
)doc")
      .def(
          "identify",
          [](const Gallery& gallery, const Template& probe, const std::string& mode,
             std::optional<int32_t> top, int32_t threads, bool use_g, int32_t percent,
             const std::string& profile, const std::string& speed, std::optional<int32_t> threshold,
             std::optional<bool> minutiae_only) {
            IdentifyOptions identify;
            if (mode != "best" && mode != "first") {
              throw py::value_error("unknown mode '" + mode + "': 'best' or 'first'");
            }
            identify.best = mode == "best";
            identify.top = top.value_or(1);
            if (identify.top < 1) throw py::value_error("top must be 1 or more");
            if (!identify.best && top && *top != 1) {
              throw py::value_error("mode 'first' stops at the first match: top must be 1");
            }
            if (threads < 0 || threads > kMaxThreads) {
              throw py::value_error("threads must be 0 (one per core) to " +
                                    std::to_string(kMaxThreads));
            }
            identify.threads = threads;
            if (percent < 1 || percent > 100) throw py::value_error("percent must be 1..100");
            identify.use_g = use_g;
            identify.percent = percent;
            const MatchingOptions options =
                OptionsOf(profile, speed, threshold, minutiae_only,
                          probe.MinutiaeOnly() || gallery.AnyMinutiaeOnly());
            py::gil_scoped_release released;
            return gallery.Identify(probe, options, identify);
          },
          py::arg("probe"), py::kw_only(), py::arg("mode") = "best", py::arg("top") = py::none(),
          py::arg("threads") = 0, py::arg("use_g") = true, py::arg("percent") = 100,
          py::arg("profile") = "standard", py::arg("speed") = "high",
          py::arg("threshold") = py::none(), py::arg("minutiae_only") = py::none(), R"doc(
The records the probe matches, best first, as a list of Candidate.

``mode`` "best" compares every record and returns the ``top`` best matches (default 1);
"first" stops at the first match. ``use_g`` visits the records in order of closeness of their
G to the probe's and, with ``percent``, compares only that share of them (plus one); without
it every record is compared in order of addition. ``threads``: 0 for one per core. The
matching options are verify's. An empty list: no record matched.
)doc")
      .def(
          "save",
          [](const Gallery& gallery, const py::object& path, bool overwrite) {
            const std::string file = FileName(path);
            py::gil_scoped_release released;
            gallery.Save(file, overwrite);
          },
          py::arg("path"), py::kw_only(), py::arg("overwrite") = false, R"doc(
Writes every record to a new fingerprint database file (the format of ``dactyra --db`` and
of the desktop program). The file is written beside ``path`` and renamed over it when
complete. Raises FileExistsError when ``path`` exists and ``overwrite`` is false,
DatabaseError when the file can not be written.
)doc")
      .def_static(
          "load",
          [](const py::object& path) {
            const std::string file = FileName(path);
            py::gil_scoped_release released;
            return Gallery::Load(file);
          },
          py::arg("path"), R"doc(
A gallery of every record of a fingerprint database file, which is read and closed again.
Raises FileNotFoundError for a missing file, DatabaseError for one that is no fingerprint
database or does not read.
)doc")
      .def("__len__", &Gallery::Count)
      .def("__getitem__", &Gallery::Get, py::arg("index"))
      .def("__repr__", [](const Gallery& gallery) {
        return "<dactyra.Gallery: " + std::to_string(gallery.Count()) + " records>";
      });
}

}  // namespace dactyra::python
