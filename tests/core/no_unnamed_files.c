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

static int Refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

static int Forward(const char* symbol, const char* path, int flags, mode_t mode) {
  OpenFunction next = (OpenFunction)dlsym(RTLD_NEXT, symbol);
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return next(path, flags, mode);
}

static mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Refused(flags) ? -1 : Forward("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Refused(flags) ? -1 : Forward("open64", path, flags, mode);
}

/* What fortified builds call when no mode is given. */
int __open_2(const char* path, int flags) { return Refused(flags) ? -1 : Forward("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return Refused(flags) ? -1 : Forward("open64", path, flags, 0); }
