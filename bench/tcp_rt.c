/* The C halves of bench/tcp_roundtrip.py: a bare echo peer, the least a
 * server written in C does, and a client that times round trips one after the
 * other, so the script's own costs stay out of both figures.
 *
 *   tcp_rt peer                               prints its port, then serves
 *   tcp_rt client HOST PORT COUNT REQUEST     prints "p50_ms p99_ms"
 *
 * The peer reads a header ending with "/>" and echoes it; the client sends the
 * request and reads one reply (a header, and DATALEN bytes after it).
 * 20 round trips of warm-up come before the COUNT that are timed.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kWarmUp = 20, kBuffer = 1 << 16 };

static char buffer[kBuffer];

static int sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

/* Reads until the header's "/>"; the length of the header, -1 at the end. */
static ssize_t readHeader(int fd, size_t* have) {
  for (;;) {
    char* end = memmem(buffer, *have, "/>", 2);
    if (end) return end + 2 - buffer;
    if (*have == kBuffer) return -1;
    ssize_t n = recv(fd, buffer + *have, kBuffer - *have, 0);
    if (n <= 0) return -1;
    *have += (size_t)n;
  }
}

static int noDelay(int fd) {
  int one = 1;
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

static int peer(void) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 8) != 0 || getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
    perror("peer");
    return 1;
  }
  printf("%d\n", ntohs(address.sin_port));
  fflush(stdout);
  for (;;) {
    int fd = accept(listener, NULL, NULL);
    if (fd < 0) continue;
    noDelay(fd);
    size_t have = 0;
    ssize_t header;
    while ((header = readHeader(fd, &have)) > 0) {
      if (sendAll(fd, buffer, (size_t)header) != 0) break;
      memmove(buffer, buffer + header, have - (size_t)header);
      have -= (size_t)header;
    }
    close(fd);
  }
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* One reply: its header and the DATALEN bytes after it. */
static int readReply(int fd) {
  size_t have = 0;
  ssize_t header = readHeader(fd, &have);
  if (header < 0) return -1;
  size_t total = (size_t)header;
  char* marker = memmem(buffer, (size_t)header, "DATALEN=\"", 9);
  if (marker) total += strtoul(marker + 9, NULL, 10);
  while (have < total) {
    ssize_t n = recv(fd, buffer, kBuffer, 0);
    if (n <= 0) return -1;
    have += (size_t)n;
  }
  return 0;
}

static int client(const char* host, int port, int count, const char* request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
  inet_pton(AF_INET, host, &address.sin_addr);
  if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
    perror("client");
    return 1;
  }
  noDelay(fd);
  double* times = malloc(sizeof(double) * (size_t)count);
  const size_t size = strlen(request);
  for (int i = 0; i < count + kWarmUp; ++i) {
    double start = now();
    if (sendAll(fd, request, size) != 0 || readReply(fd) != 0) {
      fprintf(stderr, "client: connection ended after %d requests\n", i);
      return 1;
    }
    if (i >= kWarmUp) times[i - kWarmUp] = (now() - start) * 1000;
  }
  close(fd);
  qsort(times, (size_t)count, sizeof(double), compare);
  printf("%.4f %.4f\n", times[count / 2], times[(count * 99) / 100]);
  free(times);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "peer") == 0) return peer();
  if (argc == 6 && strcmp(argv[1], "client") == 0) {
    return client(argv[2], atoi(argv[3]), atoi(argv[4]), argv[5]);
  }
  fprintf(stderr, "usage: tcp_rt peer | tcp_rt client HOST PORT COUNT REQUEST\n");
  return 2;
}
