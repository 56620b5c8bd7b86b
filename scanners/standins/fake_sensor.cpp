#include "scanners/standins/fake_sensor.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace dactyra::standins {
namespace {

constexpr int32_t kMaxFrameSide = 4096;

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  bytes = text.str();
  return true;
}

bool ParseNumber(const std::string& word, int32_t low, int32_t high, int32_t& value) {
  if (word.empty() || word.size() > 9) return false;
  int64_t number = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number < low || number > high) return false;
  value = static_cast<int32_t>(number);
  return true;
}

bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Next header field of a PGM: skips white space and comments.
bool PgmField(const std::string& bytes, size_t& at, int32_t& value) {
  while (at < bytes.size()) {
    if (bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    } else if (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n') {
      ++at;
    } else {
      break;
    }
  }
  const size_t start = at;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
  return ParseNumber(bytes.substr(start, at - start), 0, 65535, value);
}

enum class Section { kSetup, kHotplug, kCapture };

bool ParseDevice(const std::vector<std::string>& words, Device& device, std::string& error) {
  if (words.size() != 4 || !ParseNumber(words[2], 1, kMaxFrameSide, device.width) ||
      !ParseNumber(words[3], 1, kMaxFrameSide, device.height)) {
    error = words[0] + " needs a name, a width and a height";
    return false;
  }
  device.name = words[1];
  return true;
}

// A plug-and-play step; false on error.
bool ParseHotplugLine(const std::vector<std::string>& words, Script& script, std::string& error) {
  Step step;
  const std::string& verb = words[0];
  if (verb == "plug" || verb == "plug-at-count") {
    step.kind = verb == "plug" ? Step::kPlug : Step::kPlugAtCount;
    if (!ParseDevice(words, step.device, error)) return false;
  } else if (verb == "await" && words.size() == 2 && PlainFileName(words[1])) {
    step.kind = Step::kAwait;
    step.name = words[1];
  } else if (verb == "unplug" && words.size() == 2) {
    step.kind = Step::kUnplug;
    step.device.name = words[1];
  } else if (verb == "wait" && words.size() == 2 && ParseNumber(words[1], 0, 60000, step.number)) {
    step.kind = Step::kWait;
  } else if (verb == "repeat" && words.size() == 1) {
    step.kind = Step::kRepeat;
  } else {
    error = "unknown or malformed plug-and-play step \"" + verb + "\"";
    return false;
  }
  script.hotplug.push_back(std::move(step));
  return true;
}

// One script line into a step or a device; false on error.
bool ParseLine(const std::vector<std::string>& words, Section section,
               const std::function<bool(const std::string&, Frame&)>& read_frame, Script& script,
               std::string& error) {
  const std::string& verb = words[0];
  Step step;
  if (verb == "device" && section == Section::kSetup) {
    Device device;
    if (!ParseDevice(words, device, error)) return false;
    script.devices.push_back(device);
    return true;
  }
  if (section == Section::kHotplug) return ParseHotplugLine(words, script, error);
  if (section != Section::kCapture) {
    error = "\"" + verb + "\" belongs after \"capture\" or \"hotplug\"";
    return false;
  }
  if (verb == "frame" && words.size() == 2) {
    step.kind = Step::kFrame;
    if (words[1] != "none" && (!PlainFileName(words[1]) || !read_frame(words[1], step.frame))) {
      error = "can not read frame \"" + words[1] + "\"";
      return false;
    }
  } else if (verb == "repeat" && words.size() == 1) {
    step.kind = Step::kRepeat;
  } else if (verb == "await" && words.size() == 2 && PlainFileName(words[1])) {
    step.kind = Step::kAwait;
    step.name = words[1];
  } else {
    static const struct {
      const char* verb;
      Step::Kind kind;
      int32_t low, high;
    } kNumbered[] = {{"status", Step::kStatus, 0, 1000000},
                     {"presence", Step::kPresence, 0, 255},
                     {"coverage", Step::kCoverage, 0, 100},
                     {"wait", Step::kWait, 0, 60000}};
    bool known = false;
    for (const auto& numbered : kNumbered) {
      if (verb != numbered.verb) continue;
      known = words.size() == 2 && ParseNumber(words[1], numbered.low, numbered.high, step.number);
      step.kind = numbered.kind;
    }
    if (!known) {
      error = "unknown or malformed step \"" + verb + "\"";
      return false;
    }
  }
  script.capture.push_back(std::move(step));
  return true;
}

}  // namespace

bool ParsePgm(const std::string& bytes, Frame& frame) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') return false;
  size_t at = 2;
  int32_t width, height, maximum;
  if (!PgmField(bytes, at, width) || !PgmField(bytes, at, height) ||
      !PgmField(bytes, at, maximum)) {
    return false;
  }
  if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide ||
      maximum != 255 || at >= bytes.size()) {
    return false;
  }
  ++at;  // the single white space after the header
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (bytes.size() - at < size) return false;
  frame.width = width;
  frame.height = height;
  frame.pixels.assign(bytes.begin() + static_cast<ptrdiff_t>(at),
                      bytes.begin() + static_cast<ptrdiff_t>(at + size));
  return true;
}

bool ParseScript(const std::string& text,
                 const std::function<bool(const std::string& name, Frame& frame)>& read_frame,
                 Script& script, std::string& error) {
  script = Script();
  std::istringstream lines(text);
  std::string line;
  Section section = Section::kSetup;
  for (int32_t number = 1; std::getline(lines, line); ++number) {
    const size_t comment = line.find('#');
    if (comment != std::string::npos) line.erase(comment);
    std::istringstream wordstream(line);
    std::vector<std::string> words;
    for (std::string word; wordstream >> word;) words.push_back(word);
    if (words.empty()) continue;
    std::string line_error;
    if (words[0] == "hotplug" && words.size() == 1 && section == Section::kSetup) {
      section = Section::kHotplug;
    } else if (words[0] == "capture" && words.size() == 1 && section != Section::kCapture) {
      section = Section::kCapture;
    } else if (!ParseLine(words, section, read_frame, script, line_error)) {
      error = "line " + std::to_string(number) + ": " + line_error;
      return false;
    }
  }
  return true;
}

bool FakeSensor::Load(const void* anchor) {
  Dl_info info;
  if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return LoadFile(std::string());
  const std::string library = info.dli_fname;
  const size_t slash = library.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : library.substr(0, slash);
  std::string name = library.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t suffix = name.find(".so");
  if (suffix != std::string::npos) name.erase(suffix);
  return LoadFile(folder + "/" + name + ".script");
}

bool FakeSensor::LoadFile(const std::string& path) {
  Stop();
  StopHotplug();
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = Script();
  current_ = Frame();
  attached_.clear();
  held_back_.clear();
  arrived_.clear();
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string text;
  if (path.empty() || !ReadFile(path, text)) return false;
  std::string error;
  Script parsed;
  const bool ok = ParseScript(
      text,
      [&](const std::string& frame_name, Frame& frame) {
        std::string bytes;
        return ReadFile(folder + "/" + frame_name, bytes) && ParsePgm(bytes, frame);
      },
      parsed, error);
  if (!ok) return false;
  script_ = std::move(parsed);
  folder_ = folder;
  attached_ = script_.devices;
  if (!script_.hotplug.empty()) {
    hotplug_stop_ = false;
    hotplug_player_ = std::thread([this, steps = script_.hotplug] { RunHotplug(steps); });
  }
  return true;
}

std::vector<Device> FakeSensor::Devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return attached_;
}

void FakeSensor::SetHotplugListener(std::function<void(const Device&, bool)> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  hotplug_listener_ = std::move(listener);
}

void FakeSensor::StopHotplug() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hotplug_stop_ = true;
  }
  stop_changed_.notify_all();
  if (hotplug_player_.joinable() && hotplug_player_.get_id() != std::this_thread::get_id()) {
    hotplug_player_.join();
  }
}

std::optional<Device> FakeSensor::ArriveAtCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!held_back_.empty() && !hotplug_stop_) {
    Device device = std::move(held_back_.front());
    held_back_.pop_front();
    if (Attached(device.name)) continue;  // plugged meanwhile: this arrival has happened
    attached_.push_back(device);
    arrived_.push_back(device);
    stop_changed_.notify_all();
    return device;
  }
  return std::nullopt;
}

bool FakeSensor::Attached(const std::string& name) const {
  for (const Device& device : attached_) {
    if (device.name == name) return true;
  }
  return false;
}

void FakeSensor::NoticeArrivals() {
  for (;;) {
    Device device;
    std::function<void(const Device&, bool)> listener;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (arrived_.empty() || hotplug_stop_) return;
      device = std::move(arrived_.front());
      arrived_.pop_front();
      listener = hotplug_listener_;
    }
    if (listener) listener(device, true);
  }
}

void FakeSensor::AwaitArrivals() {
  for (;;) {
    NoticeArrivals();
    std::unique_lock<std::mutex> lock(mutex_);
    stop_changed_.wait(lock,
                       [&] { return hotplug_stop_ || !arrived_.empty() || held_back_.empty(); });
    if (hotplug_stop_ || (arrived_.empty() && held_back_.empty())) return;
  }
}

bool FakeSensor::SleepHotplug(int32_t ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    NoticeArrivals();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!stop_changed_.wait_until(lock, until,
                                  [&] { return hotplug_stop_ || !arrived_.empty(); })) {
      return true;
    }
    if (hotplug_stop_) return false;
  }
}

// Arrivals of attached sensors and removals of absent ones change nothing.
void FakeSensor::RunHotplug(std::vector<Step> steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.kind == Step::kWait || step.kind == Step::kRepeat) {
      if (!SleepHotplug(step.kind == Step::kWait ? step.number : 0)) return;
      if (step.kind == Step::kRepeat) i = static_cast<size_t>(-1);
      continue;
    }
    if (step.kind == Step::kAwait) {
      if (!Await(step.name, &FakeSensor::SleepHotplug)) return;
      continue;
    }
    NoticeArrivals();
    std::function<void(const Device&, bool)> listener;
    Device changed = step.device;
    bool happened = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (hotplug_stop_) return;
      auto found = attached_.begin();
      while (found != attached_.end() && found->name != step.device.name) ++found;
      if (step.kind == Step::kPlugAtCount) {
        if (found == attached_.end()) held_back_.push_back(step.device);
        continue;
      }
      if (step.kind == Step::kPlug && found == attached_.end()) {
        attached_.push_back(step.device);
        happened = true;
      } else if (step.kind == Step::kUnplug && found != attached_.end()) {
        changed = *found;
        attached_.erase(found);
        happened = true;
      }
      listener = hotplug_listener_;
    }
    if (happened && listener) listener(changed, step.kind == Step::kPlug);
  }
  AwaitArrivals();
}

void FakeSensor::Play(std::function<void(const Step&)> on_step) {
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = false;
  player_ = std::thread([this, on_step = std::move(on_step)] { Run(on_step); });
}

void FakeSensor::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stop_changed_.notify_all();
  if (player_.joinable() && player_.get_id() != std::this_thread::get_id()) player_.join();
}

Frame FakeSensor::CurrentFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

bool FakeSensor::Sleep(int32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stop_changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_; });
}

bool FakeSensor::Await(const std::string& name, bool (FakeSensor::*sleep)(int32_t)) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path = folder_ + "/" + name;
  }
  constexpr int32_t kPollMs = 20;
  while (::access(path.c_str(), F_OK) != 0) {
    if (!(this->*sleep)(kPollMs)) return false;
  }
  ::unlink(path.c_str());
  return true;
}

void FakeSensor::Run(std::function<void(const Step&)> on_step) {
  std::vector<Step> steps;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps = script_.capture;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.kind == Step::kWait) {
      if (!Sleep(step.number)) return;
      continue;
    }
    if (step.kind == Step::kRepeat) {
      if (!Sleep(0)) return;
      i = static_cast<size_t>(-1);
      continue;
    }
    if (step.kind == Step::kAwait) {
      if (!Await(step.name, &FakeSensor::Sleep)) return;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      if (step.kind == Step::kFrame) current_ = step.frame;
    }
    on_step(step);
  }
}

}  // namespace dactyra::standins
