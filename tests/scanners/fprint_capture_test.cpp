// Readers of libfprint through its virtual_image reader: the test plays the finger, sending
// one image per connection to the reader's socket, and gets every image back pixel for
// pixel with its finger events, through the flat interface and through dactyra capture.
// Skipped where libfprint or its virtual reader is missing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "dactyra/sensiq.h"
#include "imaging/gray_image.h"
#include "imaging/image_format.h"
#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/sensiq_session.h"

// GLib keeps its type system and caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libfprint-2.so\n";
}

namespace dactyra::scanners::testing {
namespace {

// Sends one image on one connection, waiting for the reader's socket to accept.
bool SendImage(const std::string& socket_path, const CGrayImage& image) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const int32_t header[2] = {image.Width(), image.Height()};
      bool sent = write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
      size_t done = 0;
      while (sent && done < static_cast<size_t>(image.Size())) {
        const ssize_t n = write(fd, image.Pixels() + done, image.Size() - done);
        sent = n > 0;
        done += sent ? static_cast<size_t>(n) : 0;
      }
      close(fd);
      return sent;
    }
    close(fd);
    usleep(50000);
  }
  return false;
}

class FPrintCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    socket_ = folder_.Path() + "/virtual-image.socket";
    setenv("FP_VIRTUAL_IMAGE", socket_.c_str(), 1);
    setenv("FP_DRIVERS_WHITELIST", "virtual_image", 1);
    folder_.Use();
    for (const char* name : {"101_1.png", "101_2.png", "101_3.png"}) {
      CGrayImage& image = images_.emplace_back();
      ASSERT_NE(LoadImageFile(image, std::string(DACTYRA_TEST_DATA) + "/app/" + name), nullptr);
    }
  }
  void TearDown() override {
    while (SensiqFinalize() > 0) {
    }
    unsetenv("FP_VIRTUAL_IMAGE");
    unsetenv("FP_DRIVERS_WHITELIST");
  }

  // The virtual reader's id, or empty.
  static std::string VirtualReader() {
    std::vector<char> id(256);
    for (int32_t i = 0; i < SensiqGetScannerCount(); ++i) {
      if (SensiqGetScannerId(i, id.data(), static_cast<int32_t>(id.size())) > 0 &&
          std::string(id.data()).rfind("FPrint\\virtual_image", 0) == 0) {
        return id.data();
      }
    }
    return std::string();
  }

  ScannerFolder folder_;
  std::string socket_;
  std::vector<CGrayImage> images_;
};

TEST_F(FPrintCaptureTest, ThreeImagesComeBackPixelForPixelWithFingerEvents) {
  ASSERT_EQ(SensiqInitialize(), 0);
  const std::string id = VirtualReader();
  if (id.empty()) GTEST_SKIP() << "libfprint's virtual_image reader is not available";

  Recorder recorder;
  std::atomic<int> received{0};
  recorder.after_image = [&](const char*) { ++received; };
  ASSERT_EQ(SensiqStartCapturing(id.c_str(), Recorder::OnImage, Recorder::OnEvent, &recorder), 0);
  std::atomic<bool> sent_all{true};
  std::thread finger([&] {
    for (int k = 0; k < 3; ++k) {
      while (received.load() < k) usleep(10000);  // one image per touch
      if (!SendImage(socket_, images_[static_cast<size_t>(k)])) sent_all = false;
    }
  });
  const bool done = PumpUntil([&] { return recorder.images == 3; }, std::chrono::seconds(60));
  if (!done) received = 3;  // lets the finger thread end
  finger.join();
  ASSERT_TRUE(sent_all.load());
  ASSERT_TRUE(done);
  // The last finger-up follows the last image; a busy machine may take its time.
  const auto removals = [&] {
    int count = 0;
    for (const Delivery& d : recorder.deliveries) {
      count += d.kind == Delivery::kEvent && d.code == SENSIQ_FINGER_REMOVED;
    }
    return count;
  };
  PumpUntil([&] { return removals() == 3; }, std::chrono::seconds(10));
  ASSERT_EQ(SensiqStopCapturing(id.c_str()), 0);

  int placed = 0, removed = 0, image_index = 0;
  for (const Delivery& d : recorder.deliveries) {
    if (d.kind == Delivery::kEvent) {
      placed += d.code == SENSIQ_FINGER_PLACED;
      removed += d.code == SENSIQ_FINGER_REMOVED;
      continue;
    }
    const CGrayImage& sent = images_[static_cast<size_t>(image_index++)];
    EXPECT_EQ(d.id, id);
    EXPECT_EQ(d.resolution, 500);
    ASSERT_EQ(d.width, sent.Width());
    ASSERT_EQ(d.height, sent.Height());
    EXPECT_EQ(0, std::memcmp(d.pixels.data(), sent.Pixels(), static_cast<size_t>(sent.Size())));
  }
  EXPECT_EQ(placed, 3);
  EXPECT_EQ(removed, 3);
}

TEST_F(FPrintCaptureTest, CaptureCommandSavesTheImages) {
  ASSERT_EQ(SensiqInitialize(), 0);
  const std::string id = VirtualReader();
  ASSERT_EQ(SensiqFinalize(), 0);
  if (id.empty()) GTEST_SKIP() << "libfprint's virtual_image reader is not available";
  for (const char* file : {DACTYRA_CLI, DACTYRA_SENSIQ_LIBRARY}) {
    const std::filesystem::path source(file);
    std::filesystem::copy_file(source, folder_.Path() + "/" + source.filename().string());
  }
  const std::string out = folder_.Path() + "/images";
  std::atomic<bool> finished{false};
  std::thread finger([&] {
    for (int k = 0; k < 3 && !finished; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "/capture-%03d.png", k);
      while (k > 0 && !finished && !std::filesystem::exists(out + name)) usleep(20000);
      SendImage(socket_, images_[static_cast<size_t>(k)]);
    }
  });
  // The same GLib caches in the program, when it is built with AddressSanitizer.
  folder_.WriteText("lsan.supp", __lsan_default_suppressions());
  const std::string command = "LSAN_OPTIONS=suppressions=" + folder_.Path() + "/lsan.supp " +
                              folder_.ProgramEnvironment() + folder_.Path() +
                              "/dactyra capture --scanner '" + id +
                              "' --count 3 --timeout 60 --out " + out;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
  const int status = pclose(pipe);
  finished = true;
  finger.join();
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Finger placed onto " + id), std::string::npos) << output;
  for (int k = 0; k < 3; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/capture-%03d.png", k + 1);
    CGrayImage saved;
    ASSERT_NE(LoadImageFile(saved, out + name), nullptr) << name;
    const CGrayImage& sent = images_[static_cast<size_t>(k)];
    ASSERT_EQ(saved.Width(), sent.Width());
    ASSERT_EQ(saved.Height(), sent.Height());
    EXPECT_EQ(0, std::memcmp(saved.Pixels(), sent.Pixels(), static_cast<size_t>(sent.Size())));
  }
}

}  // namespace
}  // namespace dactyra::scanners::testing
