/*
 * Dactyra fingerprint engine: the whole public interface.
 *
 * Every entry point returns a signed 32-bit result: negative values are error codes
 * (DACTYRA_E_*), zero or positive values a result. Entry points that work on engine
 * state take an optional context as their last argument; NULL means the global context
 * created by EngineInitialize.
 *
 * Angles are in units of 1.5 degrees: directions 0..239, undirected orientations 0..119,
 * 255 = no value. Feature coordinates are in a 500 dpi frame.
 */
#ifndef DACTYRA_ENGINE_H
#define DACTYRA_ENGINE_H

#include <stdint.h>

#if defined(_WIN32)
#define DACTYRA_API
#elif defined(__GNUC__)
#define DACTYRA_API __attribute__((visibility("default")))
#else
#define DACTYRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. */
#define DACTYRA_E_FAILED (-1)             /* "Failed": similarity below the threshold */
#define DACTYRA_E_OUT_OF_MEMORY (-2)      /* "Out of memory" */
#define DACTYRA_E_NOT_INITIALIZED (-3)    /* "Not initialized" */
#define DACTYRA_E_ARGUMENT_NULL (-4)      /* "Argument null" */
#define DACTYRA_E_INVALID_ARGUMENT (-5)   /* "Invalid argument" */
#define DACTYRA_E_NOT_IMPLEMENTED (-9)    /* "Not implemented" */
#define DACTYRA_E_INVALID_PARAMETER (-10) /* "Invalid parameter" */
#define DACTYRA_E_READ_ONLY (-11)         /* "Parameter is read only" */
#define DACTYRA_E_RESOLUTION (-101)       /* "Illegal image resolution" */
#define DACTYRA_E_IMAGE_SIZE (-102)       /* "Illegal image size" */
#define DACTYRA_E_LOW_QUALITY (-103)      /* "Low quality image" (the record is still written) */
#define DACTYRA_E_INVALID_MODE (-1000)    /* "Invalid mode": wrong identification state */
#define DACTYRA_E_FEATURES_FORMAT (-3000) /* "Invalid features format" */
#define DACTYRA_E_INTERNAL (-9000)        /* "Internal error": a fault inside the engine */

/* Parameter value types, as returned by the type query EngineGetParameter(0, id). */
#define DACTYRA_TYPE_QUERY 0
#define DACTYRA_TYPE_BYTE 1
#define DACTYRA_TYPE_UINT32 5
#define DACTYRA_TYPE_INT32 6
#define DACTYRA_TYPE_BOOL 10
#define DACTYRA_TYPE_TEXT 100
#define DACTYRA_TYPE_INT32_ARRAY 1030
#define DACTYRA_TYPE_TEXT_ARRAY 1124

/* Public parameter ids. */
#define DACTYRA_PARAM_TYPE 0
#define DACTYRA_PARAM_NAME 10
#define DACTYRA_PARAM_VERSION 11
#define DACTYRA_PARAM_VERSION_BUILD 12
#define DACTYRA_PARAM_NOTICE 13
#define DACTYRA_PARAM_EXTRACTION_LEVEL 110
#define DACTYRA_PARAM_MATCHING_THRESHOLD 200
#define DACTYRA_PARAM_MAXIMAL_ROTATION 201
#define DACTYRA_PARAM_MATCHING_LEVEL 210
#define DACTYRA_PARAM_MATCHING_SPEED 220
#define DACTYRA_PARAM_GENERALIZATION_THRESHOLD 300
#define DACTYRA_PARAM_GENERALIZATION_MAXIMAL_ROTATION 301
#define DACTYRA_PARAM_MODE 1000
#define DACTYRA_PARAM_MODE_COUNT 1001
#define DACTYRA_PARAM_MODE_IDS 1002
#define DACTYRA_PARAM_MODE_NAMES 1003
#define DACTYRA_PARAM_RETURNED_IMAGE 10002
#define DACTYRA_PARAM_RAW_SIMILARITY 20001

/* Matching profile (int32, read/write, default DACTYRA_PROFILE_STANDARD). The standard profile
 * extracts and matches as the engine always has. The accurate profile extracts the same record
 * format, always with the blocked orientations, and matches with a matcher of its own that
 * weighs the ridge flows beside the minutiae; its similarity is calibrated to the standard
 * scale, so a threshold means the same false acceptance rate in both. It bounds the turn
 * between prints by parameter 201 and ignores the matching speed. Generalization uses the
 * standard matcher in both profiles. Other values give DACTYRA_E_INVALID_ARGUMENT. */
#define DACTYRA_PARAM_MATCHING_PROFILE 400
#define DACTYRA_PROFILE_STANDARD 0
#define DACTYRA_PROFILE_ACCURATE 1

#define DACTYRA_SPEED_LOW 0
#define DACTYRA_SPEED_HIGH 256
#define DACTYRA_MODE_COUNT 14

/* Minutia types. */
#define DACTYRA_MINUTIA_UNKNOWN 0
#define DACTYRA_MINUTIA_ENDING 1
#define DACTYRA_MINUTIA_BIFURCATION 2

/* Singular point types. */
#define DACTYRA_SINGULAR_OTHER 0
#define DACTYRA_SINGULAR_CORE 1
#define DACTYRA_SINGULAR_WHORL 2
#define DACTYRA_SINGULAR_DELTA 3

/* Record capacities. A buffer of DACTYRA_MAX_FEATURES_SIZE bytes holds any record the
 * engine can write, blocked orientations included. */
#define DACTYRA_MAX_MINUTIAE 1023
#define DACTYRA_MAX_SINGULAR_POINTS 63
#define DACTYRA_MAX_ORIENTATION_SIZE 127
#define DACTYRA_MAX_FEATURES_SIZE 22784

/* One minutia; 16 bytes. */
typedef struct Minutia {
  int32_t x;          /* 500 dpi frame, growing to the right */
  int32_t y;          /* 500 dpi frame, growing downwards */
  int32_t type;       /* DACTYRA_MINUTIA_* */
  uint8_t direction;  /* 0..239, like atan2(dy, dx) with y down */
  uint8_t curvature;  /* 0..254, 255 = not computed */
  uint8_t quality;    /* 0..254, 255 = not computed */
} Minutia;

/* One singular point; 16 bytes. */
typedef struct SingularPoint {
  int32_t x;
  int32_t y;
  int32_t type;       /* DACTYRA_SINGULAR_* */
  uint8_t direction;  /* 0..239, 255 = none */
} SingularPoint;

/* Match details: set size to one of the three layout sizes before the call. */
#define DACTYRA_MATCH_DETAILS_SMALL 20
#define DACTYRA_MATCH_DETAILS_PAIRS 4120
#define DACTYRA_MATCH_DETAILS_FULL 20132
#define DACTYRA_MATCH_MAX_PAIRS 1024
#define DACTYRA_MATCH_MAX_PAIR_MATCHES 1000

#pragma pack(push, 1)
typedef struct PairMatchRecord {
  int16_t probe_first;
  int16_t probe_second;
  int16_t candidate_first;
  int16_t candidate_second;
  uint8_t score;
  uint8_t first_types_equal;
  uint8_t second_types_equal;
  uint8_t first_curvature_difference;
  uint8_t second_curvature_difference;
  uint8_t first_quality_difference;
  uint8_t second_quality_difference;
  uint8_t unused;
} PairMatchRecord;

typedef struct MatchDetails {
  int32_t size;        /* 20, 4120 or 20132: selects how much of this record is filled */
  int32_t similarity;  /* also when below the threshold */
  int32_t rotation;    /* applied to the candidate, 0..239 */
  int32_t dx;          /* translation applied to the candidate after rotation */
  int32_t dy;
  /* size >= 4120 */
  int32_t pair_count; /* matched minutia pairs, at most 1024 */
  int16_t probe_indices[DACTYRA_MATCH_MAX_PAIRS];
  int16_t candidate_indices[DACTYRA_MATCH_MAX_PAIRS];
  /* size == 20132 */
  int32_t pair_match_count; /* at most 1000 */
  PairMatchRecord pair_matches[DACTYRA_MATCH_MAX_PAIR_MATCHES];
  int32_t orientation_similarity;
  int32_t g_difference;
} MatchDetails;
#pragma pack(pop)

typedef struct EngineContext EngineContext;

/* Lifecycle of the global context (reference counted). */
DACTYRA_API int32_t EngineInitialize(void);
DACTYRA_API int32_t EngineFinalize(void);

/* Further contexts, for callers that work on several threads at once: one context per
 * thread. The new context copies the parameters of source (NULL: the global context;
 * defaults when there is none). */
DACTYRA_API int32_t EngineCreateContext(const EngineContext* source, EngineContext** context);
DACTYRA_API int32_t EngineFreeContext(EngineContext* context);

/* Extraction. pixels: width x height bytes, 0 black; overwritten with the returned image
 * when parameter 10002 is not 0. features: a buffer of DACTYRA_MAX_FEATURES_SIZE bytes. */
DACTYRA_API int32_t EngineExtract(int32_t width, int32_t height, uint8_t* pixels,
                                  int32_t resolution, uint8_t* features, int32_t* size,
                                  EngineContext* ctx);

/* Matching. */
DACTYRA_API int32_t EngineVerify(const uint8_t* features1, const uint8_t* features2,
                                 MatchDetails* details, EngineContext* ctx);
DACTYRA_API int32_t EngineIdentifyStart(const uint8_t* probe, EngineContext* ctx);
DACTYRA_API int32_t EngineIdentifyNext(const uint8_t* candidate, MatchDetails* details,
                                       EngineContext* ctx);
DACTYRA_API int32_t EngineIdentifyEnd(EngineContext* ctx);

/* Prepared candidates. Matching a candidate record builds, for every comparison, the pairs of
 * its minutiae; a caller that keeps records (a database) can do that once per record.
 * EnginePrepareCandidate writes a record's prepared block (at most DACTYRA_MAX_PREPARED_SIZE
 * bytes, *size receives its size) for the context's matching parameters; kept beside the
 * record, it is handed to EngineIdentifyNextPrepared with the record, which gives exactly the
 * results of EngineIdentifyNext. A block depends on the pair lengths that the mode and the
 * speed set (under the accurate profile, DACTYRA_PROFILE_ACCURATE, it keeps each minutia's
 * nearest neighbours instead and depends on the profile alone):
 * EnginePreparedIsCurrent answers 1 while it fits the context's parameters and 0
 * once it does not; a block that does not fit still gives the right result, at the cost of
 * EngineIdentifyNext. A block made from another record gives DACTYRA_E_INVALID_ARGUMENT, as
 * does one that is not a prepared block. */
#define DACTYRA_MAX_PREPARED_SIZE 16314
DACTYRA_API int32_t EnginePrepareCandidate(const uint8_t* features, uint8_t* prepared,
                                           int32_t* size, EngineContext* ctx);
DACTYRA_API int32_t EngineIdentifyNextPrepared(const uint8_t* candidate, const uint8_t* prepared,
                                               int32_t prepared_size, MatchDetails* details,
                                               EngineContext* ctx);
DACTYRA_API int32_t EnginePreparedIsCurrent(const uint8_t* prepared, int32_t prepared_size,
                                            EngineContext* ctx);

/* Generalization of three records of one finger; count must be 3. */
DACTYRA_API int32_t EngineGeneralize(int32_t count, const uint8_t* const* records,
                                     uint8_t* features, int32_t* size, EngineContext* ctx);

/* Parameters. For the type query (id 0) value carries the id asked about:
 * EngineGetParameter(0, (void*)(intptr_t)220, NULL). For array parameters the value of
 * EngineSetParameter is a pointer to the array: (intptr_t)values. */
DACTYRA_API int32_t EngineGetParameter(int32_t id, void* value, EngineContext* ctx);
DACTYRA_API int32_t EngineSetParameter(int32_t id, intptr_t value, EngineContext* ctx);

/* Features records. These need no context and no initialization. */
DACTYRA_API int32_t FeaturesCompose(uint8_t g, int32_t minutia_count, const Minutia* minutiae,
                                    int32_t singular_point_count,
                                    const SingularPoint* singular_points,
                                    int32_t orientation_width, int32_t orientation_height,
                                    const uint8_t* orientations, uint8_t* features);
DACTYRA_API int32_t FeaturesGetG(const uint8_t* features);
DACTYRA_API int32_t FeaturesGetMinutiaCount(const uint8_t* features);
DACTYRA_API int32_t FeaturesGetMinutiae(const uint8_t* features, Minutia* minutiae);
DACTYRA_API int32_t FeaturesGetSingularPointCount(const uint8_t* features);
DACTYRA_API int32_t FeaturesGetSingularPoints(const uint8_t* features,
                                              SingularPoint* singular_points);
DACTYRA_API int32_t FeaturesGetBlockedOrientationsSize(const uint8_t* features, int32_t* width,
                                                       int32_t* height);
DACTYRA_API int32_t FeaturesGetBlockedOrientations(const uint8_t* features,
                                                   uint8_t* orientations);

/* Checks a record that came from outside (a database, a file) before any other accessor
 * reads it: the record's size, or DACTYRA_E_FEATURES_FORMAT when decoding it would read
 * past length bytes or it is not a valid record. Reads nothing beyond length. */
DACTYRA_API int32_t FeaturesValidate(const uint8_t* features, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* DACTYRA_ENGINE_H */
