/* The setup helper: see orvix/orvix.h. Programs are started with posix_spawn and an
   argument vector, never through a shell, so no character of the path is interpreted. */
#define _GNU_SOURCE
#include "orvix/orvix.h"

#include <errno.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define ORVIX_EXPORT __attribute__((visibility("default")))

extern char** environ;

enum {
  kDeleted = 0,
  kNotDeleted = 5,
  kAccepted = 0,
  kRefused = -1,
  kDirectoryBufferSize = 1024,
  /* How long the default handler may take to say whether it could open the file. A handler
     that is still running then has accepted it (some run the viewer in the foreground). */
  kHandlerVerdictMilliseconds = 5000,
  kPollMilliseconds = 20
};

ORVIX_EXPORT int32_t Orvix_DeleteFile(int32_t unused1, int32_t unused2, const char* path) {
  (void)unused1;
  (void)unused2;
  if (path == NULL) return kNotDeleted;
  return unlink(path) == 0 ? kDeleted : kNotDeleted;
}

/* The folder part of `path` (before its last '/') into `buffer`; false when there is none
   to pass: no '/', only a leading one, or a folder too long for the buffer. */
static int FolderOf(const char* path, char buffer[kDirectoryBufferSize]) {
  memset(buffer, 0, kDirectoryBufferSize);
  const char* slash = strrchr(path, '/');
  if (slash == NULL || slash == path) return 0;
  size_t length = (size_t)(slash - path);
  if (length >= kDirectoryBufferSize) return 0;
  memcpy(buffer, path, length);
  return 1;
}

static int IsExecutableFile(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0;
}

/* Waits for the default handler's verdict: its exit status when it ends in time, accepted
   when it is still running. */
static int32_t HandlerVerdict(pid_t handler) {
  const struct timespec poll = {0, kPollMilliseconds * 1000000L};
  for (int waited = 0; waited < kHandlerVerdictMilliseconds; waited += kPollMilliseconds) {
    int status = 0;
    pid_t ended = waitpid(handler, &status, WNOHANG);
    if (ended == handler)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kAccepted : kRefused;
    if (ended < 0 && errno != EINTR) return kRefused;
    nanosleep(&poll, NULL);
  }
  return kAccepted;
}

/* What the started program is given: an absolute path as it is; a relative one as "./name",
   relative to the folder the child changes to (or the caller's, when there is none), so that
   a name beginning with '-' never reads as an option. */
static const char* TargetPath(const char* path, int changes_folder, char** owned) {
  *owned = NULL;
  if (path[0] == '/') return path;
  const char* name = changes_folder ? strrchr(path, '/') + 1 : path;
  *owned = malloc(strlen(name) + 3);
  if (*owned == NULL) return NULL;
  strcpy(*owned, "./");
  strcat(*owned, name);
  return *owned;
}

ORVIX_EXPORT int32_t Orvix_Execute(int32_t unused1, int32_t unused2, const char* path) {
  (void)unused1;
  (void)unused2;
  if (path == NULL || *path == '\0') return kRefused;

  char folder[kDirectoryBufferSize];
  int changes_folder = FolderOf(path, folder);
  char* owned = NULL;
  const char* target = TargetPath(path, changes_folder, &owned);
  if (target == NULL) return kRefused;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    free(owned);
    return kRefused;
  }

  int32_t result = kRefused;
  pid_t child = 0;
  int ready = !changes_folder || posix_spawn_file_actions_addchdir_np(&actions, folder) == 0;
  if (ready && IsExecutableFile(path)) {
    /* A program is started and not waited for: it stays the caller's child until it ends. */
    char* argv[] = {(char*)target, NULL};
    if (posix_spawn(&child, target, &actions, NULL, argv, environ) == 0) result = kAccepted;
  } else if (ready) {
    char* argv[] = {(char*)"xdg-open", (char*)target, NULL};
    if (posix_spawnp(&child, "xdg-open", &actions, NULL, argv, environ) == 0)
      result = HandlerVerdict(child);
  }
  posix_spawn_file_actions_destroy(&actions);
  free(owned);
  return result;
}
