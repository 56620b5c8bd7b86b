// Stand-in for the Ethentica kit's common library: the kit's message texts.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) const char* FPMCommon_MessageText(int32_t code) {
  switch (code) {
    case 0:
      return "Success";
    case -2:
      return "Not supported by this sensor";
    case -3:
      return "No such device";
    case -4:
      return "Image size does not match the sensor";
    case -5:
      return "Invalid argument";
    default:
      return "Unknown error";
  }
}
