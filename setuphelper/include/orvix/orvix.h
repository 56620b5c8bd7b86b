/* The setup helper library: what installation scripts call to remove a file and to open a
   file with the desktop's default action. Both functions take three arguments, of which the
   first two are accepted and ignored, and a path in the third. */
#ifndef ORVIX_ORVIX_H
#define ORVIX_ORVIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Deletes one file. 0 when it was deleted, 5 when it was not (missing, a directory,
   access denied: no reason is given). */
int32_t Orvix_DeleteFile(int32_t unused1, int32_t unused2, const char* path);

/* Opens one file: an executable file is started, anything else goes to the desktop's
   default handler (xdg-open). The working directory is the file's folder, when the path
   has one. 0 when the request was accepted, -1 when it was refused. */
int32_t Orvix_Execute(int32_t unused1, int32_t unused2, const char* path);

#ifdef __cplusplus
}
#endif

#endif
