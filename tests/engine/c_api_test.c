/* Exercises every entry point of the engine's C API from a C program that links nothing but
 * libdactyra.a: compile-time C compatibility of the header and the observable behaviour of
 * the frame, the parameters and the features record functions. */
#include <dactyra/engine.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK_EQ(actual, expected)                                                    \
  do {                                                                                \
    long long a_ = (long long)(actual), e_ = (long long)(expected);                   \
    if (a_ != e_) {                                                                   \
      fprintf(stderr, "%s:%d: %s is %lld, expected %lld\n", __FILE__, __LINE__,      \
              #actual, a_, e_);                                                       \
      ++failures;                                                                     \
    }                                                                                 \
  } while (0)

static int32_t get_int(int32_t id) {
  int32_t value = -12345;
  CHECK_EQ(EngineGetParameter(id, &value, NULL), 0);
  return value;
}

static void* id_arg(int32_t id) { return (void*)(intptr_t)id; }

static void test_lifecycle(void) {
  EngineContext* ctx = NULL;
  int32_t value = 0;
  CHECK_EQ(EngineFinalize(), DACTYRA_E_NOT_INITIALIZED);
  CHECK_EQ(EngineGetParameter(200, &value, NULL), DACTYRA_E_NOT_INITIALIZED);
  CHECK_EQ(EngineSetParameter(200, 30, NULL), DACTYRA_E_NOT_INITIALIZED);
  CHECK_EQ(EngineIdentifyEnd(NULL), DACTYRA_E_NOT_INITIALIZED);
  /* Ids below 100 need no context. */
  CHECK_EQ(EngineGetParameter(0, id_arg(220), NULL), DACTYRA_TYPE_INT32);
  CHECK_EQ(EngineGetParameter(10, NULL, NULL), 11);

  CHECK_EQ(EngineInitialize(), 0);
  CHECK_EQ(EngineSetParameter(200, 30, NULL), 0);
  CHECK_EQ(EngineInitialize(), 1);
  CHECK_EQ(get_int(200), 30); /* the second initialization keeps the context */
  CHECK_EQ(EngineFinalize(), 1);
  CHECK_EQ(get_int(200), 30);

  /* A context of the caller's own copies the global parameters and lives apart. */
  CHECK_EQ(EngineCreateContext(NULL, &ctx), 0);
  CHECK_EQ(EngineGetParameter(200, &value, ctx), 0);
  CHECK_EQ(value, 30);
  CHECK_EQ(EngineSetParameter(200, 12, ctx), 0);
  CHECK_EQ(get_int(200), 30);
  CHECK_EQ(EngineFreeContext(ctx), 0);

  CHECK_EQ(EngineFinalize(), 0);
  CHECK_EQ(EngineFinalize(), DACTYRA_E_NOT_INITIALIZED);
  /* A new initialization starts from the defaults again. */
  CHECK_EQ(EngineInitialize(), 0);
  CHECK_EQ(get_int(200), 48);
  CHECK_EQ(EngineFinalize(), 0);
}

static void test_type_queries(void) {
  static const int32_t cases[][2] = {
      {0, 0},     {10, 100},   {11, 5},      {12, 5},      {13, 100},    {110, 6},
      {200, 6},   {201, 6},    {210, 6},     {220, 6},     {300, 6},     {301, 6},
      {1000, 6},  {1001, 6},   {1002, 1030}, {1003, 1124}, {10100, 10},  {10101, 1},
      {10212, 6}, {10011, 1},  {19004, 10},  {10002, 6},   {20101, 6},   {20301, 1030},
      {20302, 1030}, {29005, 10}, {20001, 10}, {12345, -5}, {30000, -5}, {-1, -5}};
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    CHECK_EQ(EngineGetParameter(0, id_arg(cases[i][0]), NULL), cases[i][1]);
  }
}

static void test_parameters(void) {
  char text[256];
  uint32_t version = 0;
  int32_t ids[DACTYRA_MODE_COUNT];
  char* names[DACTYRA_MODE_COUNT];
  char first_name[64];
  int32_t factors[8];
  int32_t final_factors[4] = {1, 2, 3, 4};
  uint8_t byte = 0;
  int32_t value = 0;
  int i;

  CHECK_EQ(EngineGetParameter(12345, &value, NULL), DACTYRA_E_INVALID_PARAMETER);
  CHECK_EQ(EngineGetParameter(30000, &value, NULL), DACTYRA_E_INVALID_PARAMETER);
  CHECK_EQ(EngineGetParameter(-3, &value, NULL), DACTYRA_E_INVALID_PARAMETER);
  CHECK_EQ(EngineGetParameter(10, text, NULL), 11);
  CHECK_EQ(strcmp(text, "Dactyra 1.2"), 0);
  CHECK_EQ(EngineGetParameter(13, NULL, NULL) > 0, 1);
  CHECK_EQ(EngineGetParameter(11, &version, NULL), 0);
  CHECK_EQ(version, 0x00010002);
  CHECK_EQ(EngineGetParameter(12, &version, NULL), 0);
  CHECK_EQ(version, 0x00010000);
  CHECK_EQ(EngineGetParameter(200, NULL, NULL), DACTYRA_E_ARGUMENT_NULL);

  /* Defaults. */
  CHECK_EQ(get_int(110), 1);
  CHECK_EQ(get_int(200), 48);
  CHECK_EQ(get_int(201), 120);
  CHECK_EQ(get_int(210), 1);
  CHECK_EQ(get_int(220), 256);
  CHECK_EQ(get_int(300), 60);
  CHECK_EQ(get_int(301), 120);
  CHECK_EQ(get_int(1000), 0);
  CHECK_EQ(get_int(1001), 14);
  CHECK_EQ(get_int(20101), 60);
  CHECK_EQ(get_int(20111), 150);
  CHECK_EQ(get_int(20112), 300);
  CHECK_EQ(get_int(10099), 1024);
  CHECK_EQ(EngineGetParameter(10502, &byte, NULL), 0);
  CHECK_EQ(byte, 70);

  /* Setter rules. */
  CHECK_EQ(EngineSetParameter(201, 500, NULL), 0);
  CHECK_EQ(get_int(201), 120);
  CHECK_EQ(EngineSetParameter(201, -7, NULL), 0);
  CHECK_EQ(get_int(201), 0);
  CHECK_EQ(EngineSetParameter(200, -7, NULL), 0);
  CHECK_EQ(get_int(200), 0);
  CHECK_EQ(EngineSetParameter(300, -1, NULL), 0);
  CHECK_EQ(get_int(300), 0);
  CHECK_EQ(EngineSetParameter(220, 100, NULL), DACTYRA_E_INVALID_ARGUMENT);
  CHECK_EQ(get_int(220), 256);
  CHECK_EQ(EngineSetParameter(1000, 7, NULL), DACTYRA_E_INVALID_ARGUMENT);
  CHECK_EQ(EngineSetParameter(110, 3, NULL), DACTYRA_E_INVALID_ARGUMENT);
  CHECK_EQ(EngineSetParameter(10, 0, NULL), DACTYRA_E_READ_ONLY);
  CHECK_EQ(EngineSetParameter(0, 0, NULL), DACTYRA_E_READ_ONLY);
  CHECK_EQ(EngineSetParameter(1002, 0, NULL), DACTYRA_E_READ_ONLY);
  CHECK_EQ(EngineSetParameter(5, 0, NULL), DACTYRA_E_INVALID_PARAMETER);
  CHECK_EQ(EngineSetParameter(12345, 0, NULL), DACTYRA_E_INVALID_PARAMETER);
  CHECK_EQ(EngineSetParameter(10502, 0x1234, NULL), 0); /* a byte keeps its low byte */
  CHECK_EQ(EngineGetParameter(10502, &byte, NULL), 0);
  CHECK_EQ(byte, 0x34);
  CHECK_EQ(EngineSetParameter(10401, -4, NULL), 0);
  CHECK_EQ(get_int(10401), 0);
  CHECK_EQ(EngineSetParameter(10212, -4, NULL), 0); /* stored unchanged */
  CHECK_EQ(get_int(10212), -4);
  CHECK_EQ(EngineSetParameter(10002, 9, NULL), 0);
  CHECK_EQ(get_int(10002), 2);
  CHECK_EQ(EngineSetParameter(20401, -1, NULL), 0);
  CHECK_EQ(get_int(20401), 0);
  CHECK_EQ(EngineSetParameter(20500, 5, NULL), 0);
  CHECK_EQ(get_int(20500), 1);

  /* Levels read back from their switches. */
  CHECK_EQ(EngineSetParameter(110, 0, NULL), 0);
  CHECK_EQ(get_int(110), 0);
  CHECK_EQ(get_int(19001), 1);
  CHECK_EQ(EngineSetParameter(19003, 0, NULL), 0);
  CHECK_EQ(get_int(110), 2);
  CHECK_EQ(EngineSetParameter(210, 0, NULL), 0);
  CHECK_EQ(get_int(29004), 1);
  CHECK_EQ(get_int(210), 0);
  CHECK_EQ(EngineSetParameter(210, 2, NULL), 0);
  CHECK_EQ(get_int(29002), 0);

  /* Arrays. */
  CHECK_EQ(EngineGetParameter(1002, NULL, NULL), 14);
  CHECK_EQ(EngineGetParameter(1002, ids, NULL), 0);
  CHECK_EQ(ids[0], 0);
  CHECK_EQ(ids[2], 200401);
  CHECK_EQ(ids[13], 1100);
  for (i = 0; i < DACTYRA_MODE_COUNT; ++i) names[i] = NULL;
  names[0] = first_name;
  CHECK_EQ(EngineGetParameter(1003, names, NULL), 14);
  CHECK_EQ(strcmp(first_name, "General"), 0);
  CHECK_EQ((intptr_t)names[1], (intptr_t)strlen("General Old"));
  CHECK_EQ(EngineGetParameter(1003, NULL, NULL), 14);
  CHECK_EQ(EngineGetParameter(20301, NULL, NULL), 8);
  CHECK_EQ(EngineGetParameter(20302, NULL, NULL), 4);
  CHECK_EQ(EngineSetParameter(20302, (intptr_t)final_factors, NULL), 4);
  CHECK_EQ(EngineSetParameter(20302, (intptr_t)NULL, NULL), 4);
  CHECK_EQ(EngineGetParameter(20302, final_factors, NULL), 4);
  CHECK_EQ(final_factors[3], 4);

  /* Modes. */
  CHECK_EQ(EngineSetParameter(1000, 200402, NULL), 0);
  CHECK_EQ(get_int(10210), 1);
  CHECK_EQ(get_int(10501), 8);
  CHECK_EQ(get_int(20101), 150);
  CHECK_EQ(get_int(20200), 1);
  CHECK_EQ(get_int(20211), 1400);
  CHECK_EQ(EngineSetParameter(220, 0, NULL), 0);
  CHECK_EQ(get_int(20101), 150);
  CHECK_EQ(get_int(20111), 700);
  CHECK_EQ(EngineSetParameter(1000, 0, NULL), 0);
  CHECK_EQ(get_int(10210), 0);
  CHECK_EQ(get_int(20200), 0);
  CHECK_EQ(get_int(20101), 120);
  CHECK_EQ(get_int(20112), 1400);
  CHECK_EQ(EngineGetParameter(20301, factors, NULL), 8);
  CHECK_EQ(factors[0], 265);
  CHECK_EQ(factors[7], 425);
  CHECK_EQ(EngineSetParameter(220, 256, NULL), 0);
  CHECK_EQ(get_int(20101), 60);
  CHECK_EQ(EngineGetParameter(20302, final_factors, NULL), 4);
  CHECK_EQ(final_factors[0], 982);
  /* Setting the mode resets its tunables but not the switches. */
  CHECK_EQ(EngineSetParameter(10401, 9, NULL), 0);
  CHECK_EQ(EngineSetParameter(19002, 1, NULL), 0);
  CHECK_EQ(EngineSetParameter(1000, 1100, NULL), 0);
  CHECK_EQ(get_int(10401), 2);
  CHECK_EQ(get_int(19002), 1);
  CHECK_EQ(get_int(20202), 11);
  CHECK_EQ(EngineGetParameter(10512, &byte, NULL), 0);
  CHECK_EQ(byte, 80);
}

static void make_record(uint8_t* record, int32_t* size) {
  Minutia minutiae[3];
  SingularPoint point;
  uint8_t orientations[4 * 3];
  int i;
  memset(minutiae, 0, sizeof minutiae);
  for (i = 0; i < 3; ++i) {
    minutiae[i].x = 100 + 40 * i;
    minutiae[i].y = 200 - 30 * i;
    minutiae[i].type = 1 + i % 2;
    minutiae[i].direction = (uint8_t)(10 * i);
    minutiae[i].curvature = 255;
    minutiae[i].quality = (uint8_t)(50 + i);
  }
  memset(&point, 0, sizeof point);
  point.x = 150;
  point.y = 150;
  point.type = 3;
  point.direction = 255;
  for (i = 0; i < 12; ++i) orientations[i] = (uint8_t)(i < 4 ? 255 : 10 + i);
  *size = FeaturesCompose(77, 3, minutiae, 1, &point, 4, 3, orientations, record);
}

static void test_features(void) {
  uint8_t record[DACTYRA_MAX_FEATURES_SIZE];
  Minutia minutiae[1024];
  SingularPoint points[64];
  uint8_t orientations[128 * 128];
  int32_t size = 0, width = -1, height = -1;
  static const uint8_t empty[7] = {0, 9, 0x00, 0x08, 0x80, 0, 0};
  Minutia bad;

  CHECK_EQ(FeaturesCompose(9, 0, NULL, 0, NULL, 0, 0, NULL, record), 7);
  CHECK_EQ(memcmp(record, empty, 7), 0);
  CHECK_EQ(FeaturesCompose(9, 0, NULL, 0, NULL, 0, 0, NULL, NULL), DACTYRA_E_ARGUMENT_NULL);
  CHECK_EQ(FeaturesCompose(9, 1024, minutiae, 0, NULL, 0, 0, NULL, record),
           DACTYRA_E_INVALID_ARGUMENT);
  CHECK_EQ(FeaturesCompose(9, 0, NULL, 64, points, 0, 0, NULL, record), DACTYRA_E_INVALID_ARGUMENT);
  CHECK_EQ(FeaturesCompose(9, 0, NULL, 0, NULL, 128, 1, orientations, record),
           DACTYRA_E_INVALID_ARGUMENT);
  CHECK_EQ(FeaturesCompose(9, 1, NULL, 0, NULL, 0, 0, NULL, record), DACTYRA_E_ARGUMENT_NULL);
  CHECK_EQ(FeaturesCompose(9, 0, NULL, 0, NULL, 2, 2, NULL, record), DACTYRA_E_ARGUMENT_NULL);

  make_record(record, &size);
  CHECK_EQ(size > 7, 1);
  CHECK_EQ(FeaturesValidate(record, size), size);
  CHECK_EQ(FeaturesValidate(record, size - 1), DACTYRA_E_FEATURES_FORMAT);
  CHECK_EQ(FeaturesGetG(record), 77);
  CHECK_EQ(FeaturesGetMinutiaCount(record), 3);
  CHECK_EQ(FeaturesGetSingularPointCount(record), 1);
  CHECK_EQ(FeaturesGetBlockedOrientationsSize(record, &width, &height), 0);
  CHECK_EQ(width, 4);
  CHECK_EQ(height, 3);
  CHECK_EQ(FeaturesGetMinutiae(record, minutiae), 0);
  CHECK_EQ(minutiae[2].x, 180);
  CHECK_EQ(minutiae[2].y, 140);
  CHECK_EQ(minutiae[1].type, 2);
  CHECK_EQ(minutiae[1].direction, 10);
  CHECK_EQ(minutiae[1].curvature, 255);
  CHECK_EQ(minutiae[1].quality, 51);
  CHECK_EQ(FeaturesGetSingularPoints(record, points), 0);
  CHECK_EQ(points[0].type, 3);
  CHECK_EQ(points[0].direction, 255);
  CHECK_EQ(FeaturesGetBlockedOrientations(record, orientations), 0);
  CHECK_EQ(orientations[0], 255);
  CHECK_EQ(orientations[4], 14);
  CHECK_EQ(orientations[11], 21);

  CHECK_EQ(FeaturesGetG(NULL), DACTYRA_E_ARGUMENT_NULL);
  CHECK_EQ(FeaturesGetMinutiae(record, NULL), DACTYRA_E_ARGUMENT_NULL);
  CHECK_EQ(FeaturesGetBlockedOrientationsSize(record, NULL, &height), DACTYRA_E_ARGUMENT_NULL);
  CHECK_EQ(FeaturesValidate(NULL, 10), DACTYRA_E_ARGUMENT_NULL);
  record[0] = 0x20;
  CHECK_EQ(FeaturesGetG(record), DACTYRA_E_FEATURES_FORMAT);
  CHECK_EQ(FeaturesGetMinutiaCount(record), DACTYRA_E_FEATURES_FORMAT);
  CHECK_EQ(FeaturesGetSingularPointCount(record), DACTYRA_E_FEATURES_FORMAT);
  CHECK_EQ(FeaturesGetBlockedOrientationsSize(record, &width, &height), DACTYRA_E_FEATURES_FORMAT);
  CHECK_EQ(FeaturesGetMinutiae(record, minutiae), DACTYRA_E_FEATURES_FORMAT);
  CHECK_EQ(FeaturesGetSingularPoints(record, points), DACTYRA_E_FEATURES_FORMAT);
  CHECK_EQ(FeaturesGetBlockedOrientations(record, orientations), DACTYRA_E_FEATURES_FORMAT);

  /* A minutia type the format cannot carry is refused rather than written. */
  memset(&bad, 0, sizeof bad);
  bad.type = 3;
  CHECK_EQ(FeaturesCompose(0, 1, &bad, 0, NULL, 0, 0, NULL, record), DACTYRA_E_INVALID_ARGUMENT);
}

static void test_identification_state(void) {
  uint8_t record[DACTYRA_MAX_FEATURES_SIZE];
  uint8_t out[DACTYRA_MAX_FEATURES_SIZE];
  const uint8_t* three[3];
  MatchDetails details;
  int32_t size = 0, start;
  uint8_t pixels[64 * 64];

  make_record(record, &size);
  three[0] = three[1] = three[2] = record;
  CHECK_EQ(EngineIdentifyNext(record, NULL, NULL), DACTYRA_E_INVALID_MODE);
  CHECK_EQ(EngineIdentifyEnd(NULL), DACTYRA_E_INVALID_MODE);
  CHECK_EQ(EngineExtract(64, 64, pixels, 500, out, NULL, NULL), DACTYRA_E_ARGUMENT_NULL);
  CHECK_EQ(EngineGeneralize(2, three, out, &size, NULL), DACTYRA_E_INVALID_ARGUMENT);
  CHECK_EQ(EngineGeneralize(3, NULL, out, &size, NULL), DACTYRA_E_ARGUMENT_NULL);
  CHECK_EQ(EngineGeneralize(3, three, out, NULL, NULL), DACTYRA_E_ARGUMENT_NULL);

  start = EngineIdentifyStart(record, NULL);
  if (start == DACTYRA_E_NOT_IMPLEMENTED) return; /* matcher not built in */
  CHECK_EQ(start, 0);
  CHECK_EQ(EngineIdentifyStart(record, NULL), DACTYRA_E_INVALID_MODE);
  CHECK_EQ(EngineVerify(record, record, NULL, NULL), DACTYRA_E_INVALID_MODE);
  CHECK_EQ(EngineGeneralize(3, three, out, &size, NULL), DACTYRA_E_INVALID_MODE);
  CHECK_EQ(EngineSetParameter(200, 40, NULL), DACTYRA_E_INVALID_MODE);
  CHECK_EQ(EngineSetParameter(10, 0, NULL), DACTYRA_E_READ_ONLY);
  CHECK_EQ(get_int(200), 48); /* reading is always allowed */
  details.size = DACTYRA_MATCH_DETAILS_SMALL;
  CHECK_EQ(EngineIdentifyNext(record, &details, NULL) >= -1, 1);
  CHECK_EQ(EngineIdentifyEnd(NULL), 0);
  CHECK_EQ(EngineIdentifyEnd(NULL), DACTYRA_E_INVALID_MODE);
  CHECK_EQ(EngineSetParameter(200, 40, NULL), 0);
  /* A failed start leaves the state clear. */
  record[0] = 0x40;
  CHECK_EQ(EngineIdentifyStart(record, NULL), DACTYRA_E_FEATURES_FORMAT);
  CHECK_EQ(EngineIdentifyEnd(NULL), DACTYRA_E_INVALID_MODE);
}

int main(void) {
  test_lifecycle();
  test_type_queries();
  CHECK_EQ(EngineInitialize(), 0);
  test_parameters();
  CHECK_EQ(EngineFinalize(), 0);
  CHECK_EQ(EngineInitialize(), 0);
  test_features();
  test_identification_state();
  CHECK_EQ(EngineFinalize(), 0);
  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("C API checks passed\n");
  return 0;
}
