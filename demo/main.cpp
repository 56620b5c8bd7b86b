// DactyraDemo: enroll, verify and identify fingerprints from image files and scanners.
#include "demo/arc_demo_app.h"

int main(int argc, char** argv) {
  return dactyra::RunDemo(argc, argv);
}
