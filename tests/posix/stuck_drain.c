/* Preloaded into ringsift by the tests: a serial line whose output never
 * drains. ioctl(TIOCOUTQ) reports bytes still queued for ever; every other
 * call goes to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <sys/ioctl.h>

typedef int (*IoctlFunction)(int, unsigned long, void*);

int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (request == TIOCOUTQ) {
    *(int*)argument = 64;
    return 0;
  }
  static IoctlFunction next;
  if (next == 0) next = (IoctlFunction)dlsym(RTLD_NEXT, "ioctl");
  return next(fd, request, argument);
}
