// The scripted fake sensor behind every stand-in vendor library. A stand-in reads its
// script from "<library name without .so>.script" beside itself (libFPMAPI.so reads
// libFPMAPI.script), so a test or a demo folder decides what the "hardware" does:
//
//   # a comment
//   device Sensor-1 256 360      sensors present at the start (name, raw width, raw height)
//   hotplug                      the steps after this line play from the library's start:
//   wait 1500
//   unplug Sensor-1              a sensor goes ...
//   plug Sensor-2 256 360        ... and another arrives
//   plug-at-count Sensor-3 256 360
//                                a sensor that arrives inside the library's next count of
//                                its sensors, just after the count is taken, as one plugged
//                                in between a caller's count and its list would (stand-ins
//                                that count their sensors: U.are.U). The script goes on at
//                                once; the arrival's notice follows from the script's own
//                                thread once it has happened, and the script ends only
//                                after it. Several such sensors arrive one per count, in
//                                script order
//   capture                      the steps after this line play while capturing is armed
//   frame print.pgm              the image now on the sensor (binary PGM beside the script)
//   frame none                   nothing on the sensor
//   status 2                     a vendor status for the library's callback
//   presence 80 / coverage 40    values other vendors' stand-ins report
//   wait 150                     milliseconds
//   await touch                  until a file "touch" appears beside the script, which is then
//                                removed (an operator's finger, placed by hand); also a
//                                plug-and-play step (a test's go-ahead)
//   repeat                       play the capture steps again from the top
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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
    kPlug,
    kPlugAtCount,
    kUnplug,
    kAwait
  } kind = kWait;
  int32_t number = 0;  // status, presence, coverage, wait
  Frame frame;         // kFrame; empty for "frame none"
  Device device;       // kPlug, kPlugAtCount; kUnplug names only
  std::string name;    // kAwait: the file beside the script
};

struct Script {
  std::vector<Device> devices;
  std::vector<Step> hotplug;
  std::vector<Step> capture;
};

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
  ~FakeSensor() {
    Stop();
    StopHotplug();
  }

  // Reads the script beside the shared library that contains anchor and starts its
  // plug-and-play steps. Without a readable script the sensor has no devices. False when
  // the script is missing or wrong.
  bool Load(const void* anchor);
  // The same for a script file; frames are read from its folder.
  bool LoadFile(const std::string& path);
  // The sensors attached now.
  std::vector<Device> Devices() const;
  // Called on the plug-and-play thread after each arrival (true) or removal (false); set it
  // before Load.
  void SetHotplugListener(std::function<void(const Device& device, bool added)> listener);
  // Ends the plug-and-play steps (the library stops).
  void StopHotplug();
  // Called by a library right after it has counted its sensors: the first sensor a
  // "plug-at-count" step is holding back arrives now and is returned, so the library lists
  // it before it answers; the listener hears of it afterwards, on the plug-and-play thread.
  std::optional<Device> ArriveAtCount();

  // Plays the capture steps on a thread of its own, handing each step but waits to
  // on_step. Stop ends the play and returns once on_step is no longer running.
  void Play(std::function<void(const Step&)> on_step);
  void Stop();

  // The frame of the last "frame" step played (empty before one and after "frame none").
  Frame CurrentFrame() const;

 private:
  void Run(std::function<void(const Step&)> on_step);
  void RunHotplug(std::vector<Step> steps);
  // Under mutex_.
  bool Attached(const std::string& name) const;
  // Tells the listener of the sensors that arrived at a count, on the plug-and-play thread.
  void NoticeArrivals();
  // After the last plug-and-play step: until every held-back sensor has arrived and been
  // noticed, or the play stops.
  void AwaitArrivals();
  bool Sleep(int32_t ms);
  // Notices arrivals while it sleeps.
  bool SleepHotplug(int32_t ms);
  // Until the file appears (true, the file removed) or the play stops (false); sleep is
  // Sleep or SleepHotplug, the play's own.
  bool Await(const std::string& name, bool (FakeSensor::*sleep)(int32_t));

  mutable std::mutex mutex_;
  std::condition_variable stop_changed_;
  Script script_;
  // The script's folder, where awaited files appear.
  std::string folder_;
  Frame current_;
  bool stop_ = false;
  std::thread player_;
  std::vector<Device> attached_;
  std::function<void(const Device&, bool)> hotplug_listener_;
  bool hotplug_stop_ = false;
  std::thread hotplug_player_;
  std::deque<Device> held_back_;  // "plug-at-count" sensors waiting for a count
  std::deque<Device> arrived_;    // arrived at a count, the listener not yet told
};

}  // namespace dactyra::standins
