/* A program outside the project: extracts a synthetic print through the installed engine. */
#include <dactyra/engine.h>
#include <stdio.h>

int main(void) {
  static uint8_t pixels[300 * 300];
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) pixels[y * 300 + x] = (uint8_t)(((x + y) / 4) % 2 ? 40 : 220);
  static uint8_t record[DACTYRA_MAX_FEATURES_SIZE];
  int32_t size = 0;
  if (EngineInitialize() != 0) return 1;
  int32_t result = EngineExtract(300, 300, pixels, 500, record, &size, NULL);
  printf("extract %d, %d bytes, validated as %d bytes\n", (int)result, (int)size,
         (int)FeaturesValidate(record, size));
  EngineFinalize();
  return result >= 0 && FeaturesValidate(record, size) == size ? 0 : 1;
}
