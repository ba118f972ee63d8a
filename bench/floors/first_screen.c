/* The floor of starting up: the serial line argv[1] opened and set raw as
 * a watch does, then a whole 80 x 25 screen written in one write() on the
 * alternate screen, ending with the marks ringsift's first frame ends
 * with; then it waits in poll() for standard input. */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const int line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (line < 0) return 2;
  struct termios mode;
  tcgetattr(line, &mode);
  cfmakeraw(&mode);
  tcsetattr(line, TCSANOW, &mode);
  static char screen[16384];
  size_t n = 0;
  n += (size_t)snprintf(screen + n, sizeof screen - n, "\x1b[?1049h\x1b[H\x1b[2J\x1b[37;40m");
  for (int row = 1; row <= 25; ++row) {
    n += (size_t)snprintf(screen + n, sizeof screen - n, "\x1b[%d;1H", row);
    for (int column = 1; column <= 80; ++column) {
      const char *glyph = column == 1 || column == 80 ? "\xe2\x95\x91" : " ";
      memcpy(screen + n, glyph, strlen(glyph));
      n += strlen(glyph);
    }
  }
  n += (size_t)snprintf(screen + n, sizeof screen - n, "\x1b[21;27H\xe2\x96\xba");
  write(1, screen, n);
  struct pollfd in = {0, POLLIN, 0};
  poll(&in, 1, -1);
  return 0;
}
