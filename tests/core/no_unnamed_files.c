/* Preloaded into a test run, this makes every request for an unnamed file fail the way it does on
 * file systems that have none (FAT on a USB stick, older NFS, some FUSE mounts), so atomic writes
 * take their named-temporary way. Every other open goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>

typedef int (*OpenFunction)(const char*, int, ...);

/* open or open64 (`symbol`) of the next library in line, or the refusal; `args` holds the mode
 * where the flags ask for one. Opens without a mode (fortified builds' __open_2) cannot ask for an
 * unnamed file, so they need no stand-in. */
static int Open(const char* symbol, const char* path, int flags, va_list args) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
  OpenFunction next = (OpenFunction)dlsym(RTLD_NEXT, symbol);
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return next(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = Open("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = Open("open64", path, flags, args);
  va_end(args);
  return fd;
}
