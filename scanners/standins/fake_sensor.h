// The scripted fake sensor behind every stand-in vendor library. A stand-in reads its
// script from "<library name without .so>.script" beside itself (libFPMAPI.so reads
// libFPMAPI.script), so a test or a demo folder decides what the "hardware" does:
//
//   # a comment
//   device Sensor-1 256 360      sensors present (name, raw width, raw height)
//   capture                      the steps after this line play while capturing is armed
//   frame print.pgm              the image now on the sensor (binary PGM beside the script)
//   frame none                   nothing on the sensor
//   status 2                     a vendor status for the library's callback
//   presence 80 / coverage 40    values other vendors' stand-ins report
//   wait 150                     milliseconds
//   repeat                       play the capture steps again from the top
//   hotplug                      the steps after this line play from the library's start
//   arrive Sensor-2              a sensor plugged in (hotplug steps)
//   remove Sensor-2              a sensor unplugged (hotplug steps)
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dactyra::standins {

struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  bool Empty() const { return pixels.empty(); }
};

struct Device {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
};

struct Step {
  enum Kind {
    kFrame,
    kStatus,
    kPresence,
    kCoverage,
    kWait,
    kRepeat,
    kArrive,
    kRemove
  } kind = kWait;
  int32_t number = 0;  // status, presence, coverage, wait
  Frame frame;         // kFrame; empty for "frame none"
  std::string name;    // kArrive, kRemove
};

struct Script {
  std::vector<Device> devices;
  std::vector<Step> capture;
  std::vector<Step> hotplug;
};

// Which steps a sensor plays.
enum class Section { kCapture, kHotplug };

// Parses a script; frames are read through read_frame (a plain file name beside the
// script). False with a message naming the line on the first error.
bool ParseScript(const std::string& text,
                 const std::function<bool(const std::string& name, Frame& frame)>& read_frame,
                 Script& script, std::string& error);

// Reads a binary PGM (P5, maximum value 255). False for anything else.
bool ParsePgm(const std::string& bytes, Frame& frame);

class FakeSensor {
 public:
  FakeSensor() = default;
  FakeSensor(const FakeSensor&) = delete;
  FakeSensor& operator=(const FakeSensor&) = delete;
  ~FakeSensor() { Stop(); }

  // Reads the script beside the shared library that contains anchor. Without a readable
  // script the sensor has no devices. False when the script is missing or wrong.
  bool Load(const void* anchor);
  std::vector<Device> Devices() const;

  // Plays the capture steps on a thread of its own, handing each step but waits to
  // on_step. Stop ends the play and returns once on_step is no longer running.
  void Play(std::function<void(const Step&)> on_step, Section section = Section::kCapture);
  void Stop();

  // The frame of the last "frame" step played (empty before one and after "frame none").
  Frame CurrentFrame() const;

 private:
  void Run(std::function<void(const Step&)> on_step, Section section);
  bool Sleep(int32_t ms);

  mutable std::mutex mutex_;
  std::condition_variable stop_changed_;
  Script script_;
  Frame current_;
  bool stop_ = false;
  std::thread player_;
};

}  // namespace dactyra::standins
