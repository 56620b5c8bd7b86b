/*
 * Sensiq scanner manager: the whole public interface.
 *
 * Sensiq finds the fingerprint scanners attached to the computer through its vendor
 * modules, names each by a scanner id, runs one capture per scanner and hands every image
 * (8-bit gray, 500 dpi, top row first, no row padding) and every finger-down / finger-up
 * event to the application on the application's own thread.
 *
 * Every entry point returns a signed 32-bit result: negative values are the SENSIQ_E_*
 * codes. Use the interface from one thread, the application's thread; image, event and
 * monitor callbacks run on that thread too, through the dispatcher (see
 * SensiqSetDispatcher). Scanner ids are 8-bit texts valid only during a callback.
 */
#ifndef DACTYRA_SENSIQ_H
#define DACTYRA_SENSIQ_H

#include <stdint.h>

#if defined(__GNUC__)
#define SENSIQ_API __attribute__((visibility("default")))
#else
#define SENSIQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define SENSIQ_E_FAILED (-1)              /* "Failed" */
#define SENSIQ_E_OUT_OF_MEMORY (-2)       /* "Out of memory" */
#define SENSIQ_E_NOT_INITIALIZED (-3)     /* "Not initialized" */
#define SENSIQ_E_ARGUMENT_NULL (-4)       /* "Argument null" */
#define SENSIQ_E_INVALID_ARGUMENT (-5)    /* "Invalid argument" */
#define SENSIQ_E_INVALID_PARAMETER (-10)  /* "Invalid parameter" */
#define SENSIQ_E_READ_ONLY (-11)          /* "Parameter is read only" */
#define SENSIQ_E_NOT_CAPTURING (-100)     /* "Not capturing" */
#define SENSIQ_E_ALREADY_CAPTURING (-101) /* "Already capturing" */

/* Library parameters (SensiqGetParameter with handle 0). */
#define SENSIQ_PARAM_TYPE 0           /* type query: the value pointer carries the id asked about */
#define SENSIQ_PARAM_NAME 10          /* text: "Sensiq" */
#define SENSIQ_PARAM_VERSION 11       /* uint32: major << 16 | minor */
#define SENSIQ_PARAM_VERSION_BUILD 12 /* uint32: build << 16 | revision */
#define SENSIQ_PARAM_NOTICE 13        /* text: one line */
/* text: why scanners that need a marker of this user's (a sensor kept to one program, a
 * scanner in use elsewhere) are refused, "Can not use the lock folder FOLDER: REASON"; empty
 * when nothing keeps them */
#define SENSIQ_PARAM_LOCK_FOLDER_PROBLEM 20

#define SENSIQ_TYPE_QUERY 0
#define SENSIQ_TYPE_UINT32 5
#define SENSIQ_TYPE_TEXT 100

/* Event codes of SensiqEventCallback. */
#define SENSIQ_FINGER_PLACED 1
#define SENSIQ_FINGER_REMOVED 2

/* Change codes of SensiqMonitorCallback. */
#define SENSIQ_SCANNER_PLUGGED 1
#define SENSIQ_SCANNER_UNPLUGGED 2
#define SENSIQ_SCANNER_ERROR 3

typedef void (*SensiqImageCallback)(const char* id, int32_t width, int32_t height,
                                    const uint8_t* pixels, int32_t resolution, void* context);
typedef void (*SensiqEventCallback)(const char* id, int32_t code, void* context);
typedef void (*SensiqMonitorCallback)(const char* id, int32_t code, void* context);

/* Reference-counted start: the count before this call (0 on the first), or -1. */
SENSIQ_API int32_t SensiqInitialize(void);
/* The count after this call; at 0 every capture is stopped and the library torn down. */
SENSIQ_API int32_t SensiqFinalize(void);

/* handle must be 0 (the library itself). Text parameters: a null value returns the
 * length without the terminator, otherwise the text is copied with its terminator. */
SENSIQ_API int32_t SensiqGetParameter(intptr_t handle, int32_t id, void* value);

/* Number of attached scanners, or -1. */
SENSIQ_API int32_t SensiqGetScannerCount(void);
/* Null buffer: the id's length + 1. Otherwise copies at most size bytes (with a terminator
 * when it fits) and returns the number of id bytes copied. */
SENSIQ_API int32_t SensiqGetScannerId(int32_t index, char* buffer, int32_t size);

/* Plug-and-play changes: callback (id, SENSIQ_SCANNER_*, context) on the application's
 * thread. */
SENSIQ_API int32_t SensiqSetMonitor(SensiqMonitorCallback callback, void* context);
SENSIQ_API int32_t SensiqClearMonitor(void);

/* One capture per scanner id; images arrive at 500 dpi, one per placing of the finger.
 * Either callback may be null. */
SENSIQ_API int32_t SensiqStartCapturing(const char* id, SensiqImageCallback image_callback,
                                        SensiqEventCallback event_callback, void* context);
/* A null id stops every capture. May be called from inside a callback. */
SENSIQ_API int32_t SensiqStopCapturing(const char* id);

/*
 * Delivery to the application's thread.
 *
 * The library posts each delivery (image, finger event, monitor change) as a task. By
 * default tasks wait in the library's own queue, and the application runs them by calling
 * SensiqDispatch on its thread (as a message loop would). An application with an event
 * loop of its own installs a post function instead: it must queue the task and later, on
 * its thread, call task(task_data, 1) exactly once, or task(task_data, 0) to discard it
 * without running it (at shutdown). A post function returning non-zero refuses the task,
 * which the library then discards itself. A null post function restores the library's
 * queue.
 */
typedef void (*SensiqTask)(void* task_data, int32_t run);
typedef int32_t (*SensiqPostFunction)(SensiqTask task, void* task_data, void* context);
SENSIQ_API int32_t SensiqSetDispatcher(SensiqPostFunction post, void* context);
/* Runs the queued tasks of the library's queue, waiting at most timeout_ms for the first;
 * returns the number run. */
SENSIQ_API int32_t SensiqDispatch(int32_t timeout_ms);

/* Trace lines ("-----> ..."), for debugging only; null discards them (the default). The
 * sink may be called from any of the library's threads, one line at a time. Callable
 * whether or not the library is started. */
typedef void (*SensiqTraceSink)(const char* line, void* context);
SENSIQ_API int32_t SensiqSetTraceSink(SensiqTraceSink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif /* DACTYRA_SENSIQ_H */
