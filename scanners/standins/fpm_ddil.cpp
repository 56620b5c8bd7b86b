// Stand-in for the Ethentica kit's device layer: the fake sensor of the script beside
// libFPMAPI.so. The API library drives the sensor through these calls.
#include <cstdint>

#include "scanners/standins/fake_sensor.h"

namespace {

dactyra::standins::FakeSensor& Sensor() {
  static dactyra::standins::FakeSensor sensor;
  return sensor;
}

}  // namespace

#define FPM_DDIL_EXPORT extern "C" __attribute__((visibility("default")))

FPM_DDIL_EXPORT dactyra::standins::FakeSensor* FPMDdil_Sensor() {
  return &Sensor();
}
