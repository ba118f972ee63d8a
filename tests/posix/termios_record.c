/* Preloaded into ringsift by the tests: every tcsetattr() on a terminal
 * other than the standard three descriptors is recorded, one line each, in
 * the file $RINGSIFT_TERMIOS_RECORD: its name, the input and control flags
 * and the speeds. A pseudo-terminal keeps the speed it is given but neither the data
 * bits nor the parity, so the tests read here what ringsift asked for. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

typedef int (*SetAttributes)(int, int, const struct termios*);

int tcsetattr(int fd, int actions, const struct termios* modes) {
  static SetAttributes next;
  if (next == 0) next = (SetAttributes)dlsym(RTLD_NEXT, "tcsetattr");
  const char* record = getenv("RINGSIFT_TERMIOS_RECORD");
  char name[64];
  if (record != 0 && fd > 2 && ttyname_r(fd, name, sizeof name) == 0) {
    char line[160];
    const int length = snprintf(line, sizeof line, "%s iflag=%x cflag=%x ispeed=%x ospeed=%x\n",
                                name, (unsigned)modes->c_iflag, (unsigned)modes->c_cflag,
                                (unsigned)cfgetispeed(modes), (unsigned)cfgetospeed(modes));
    const int out = open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out >= 0) {
      if (write(out, line, (size_t)length) != length) { /* the test sees a line missing */
      }
      close(out);
    }
  }
  return next(fd, actions, modes);
}
