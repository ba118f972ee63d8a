/* The floor of a countdown on a terminal: "##.##" drawn at a fixed place
 * once a BIOS tick (65536 / 1193182 s), each frame one write, the wait
 * between them one ppoll() on standard input. Runs for argv[1] seconds. */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char **argv) {
  const long long tick = 65536LL * 1000000000LL / 1193182;
  const double seconds = argc > 1 ? atof(argv[1]) : 30;
  const long long start = now_ns();
  long long next = start;
  write(1, "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l", 21);
  for (;;) {
    const long long at = now_ns();
    const double left = seconds - (at - start) / 1e9;
    if (left < 0) break;
    char frame[32];
    const int n = snprintf(frame, sizeof frame, "\x1b[22;47H%5.2f", left);
    write(1, frame, (size_t)n);
    next += tick;
    long long wait = next - now_ns();
    if (wait < 0) wait = 0;
    struct timespec timeout = {wait / 1000000000LL, wait % 1000000000LL};
    struct pollfd in = {0, POLLIN, 0};
    ppoll(&in, 1, &timeout, NULL);
  }
  write(1, "\x1b[?25h\x1b[?1049l", 14);
  return 0;
}
