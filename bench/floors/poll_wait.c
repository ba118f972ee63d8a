/* The floor of waiting: the serial line argv[1] opened as a watch opens it
 * and one poll() without a timeout on it and on standard input, until
 * either has something. */
#include <fcntl.h>
#include <poll.h>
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
  struct pollfd fds[2] = {{line, POLLIN, 0}, {0, POLLIN, 0}};
  poll(fds, 2, -1);
  return 0;
}
