/* The C halves of bench/tcp_roundtrip.py: a bare echo peer, the least a
 * server written in C does, and a client that times round trips one after the
 * other, so the script's own costs stay out of both figures.
 *
 *   tcp_rt peer                               prints its port, then serves
 *   tcp_rt client HOST PORT COUNT REQUEST     prints "p50_ms p99_ms"
 *   tcp_rt server                             prints "tcp_port udp_port", then serves
 *   tcp_rt paced HOST RATE SECONDS REQUEST ENDPOINT...
 *                                             prints "count lost p50_ms p99_ms"
 *
 * The peer reads a header ending with "/>" and echoes it; the client sends the
 * request and reads one reply (a header, and DATALEN bytes after it).
 * 20 round trips of warm-up come before the COUNT that are timed.
 *
 * The server is the bare blocking server of the paced run: a thread per TCP
 * connection, each blocked in recv() until a header is in and echoing it, and
 * one thread echoing each UDP datagram to its sender. The paced client asks
 * RATE requests a second in all, spread evenly over its endpoints, one thread
 * and one request at a time each: "t:PORT" over TCP, "u:PORT:REPLYPORT" over
 * UDP with the replies on REPLYPORT (0: on the sending socket). A reply that
 * does not come within a second is lost.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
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

/* The bare blocking server. --------------------------------------------- */

static void* serveConnection(void* arg) {
  int fd = (int)(intptr_t)arg;
  char own[4096];
  size_t have = 0;
  noDelay(fd);
  for (;;) {
    char* end = memmem(own, have, "/>", 2);
    if (end) {
      size_t header = (size_t)(end + 2 - own);
      if (sendAll(fd, own, header) != 0) break;
      memmove(own, own + header, have - header);
      have -= header;
      continue;
    }
    if (have == sizeof own) break;
    ssize_t n = recv(fd, own + have, sizeof own - have, 0);
    if (n <= 0) break;
    have += (size_t)n;
  }
  close(fd);
  return NULL;
}

static void* serveDatagrams(void* arg) {
  int fd = (int)(intptr_t)arg;
  char own[65536];
  for (;;) {
    struct sockaddr_in from;
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(fd, own, sizeof own, 0, (struct sockaddr*)&from, &length);
    if (n > 0) sendto(fd, own, (size_t)n, 0, (struct sockaddr*)&from, length);
  }
  return NULL;
}

static int bound(int type, struct sockaddr_in* address) {
  int fd = socket(AF_INET, type, 0);
  socklen_t length = sizeof *address;
  if (fd < 0 || bind(fd, (struct sockaddr*)address, sizeof *address) != 0 ||
      getsockname(fd, (struct sockaddr*)address, &length) != 0) {
    perror("server");
    exit(1);
  }
  return fd;
}

static int server(void) {
  struct sockaddr_in tcp = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
  struct sockaddr_in udp = tcp;
  int listener = bound(SOCK_STREAM, &tcp);
  int datagrams = bound(SOCK_DGRAM, &udp);
  if (listen(listener, 16) != 0) return 1;
  pthread_t thread;
  pthread_create(&thread, NULL, serveDatagrams, (void*)(intptr_t)datagrams);
  printf("%d %d\n", ntohs(tcp.sin_port), ntohs(udp.sin_port));
  fflush(stdout);
  for (;;) {
    int fd = accept(listener, NULL, NULL);
    if (fd < 0) continue;
    pthread_create(&thread, NULL, serveConnection, (void*)(intptr_t)fd);
    pthread_detach(thread);
  }
}

/* The paced client. ------------------------------------------------------ */

struct Endpoint {
  struct sockaddr_in address;
  int udp;
  int replyPort;  /* UDP: 0 replies on the sending socket */
  double first;   /* the first request's time */
  double period;
  double until;
  const char* request;
  double* times;  /* round trips, ms */
  int count;
  int lost;
};

static void sleepUntil(double when) {
  struct timespec t = {(time_t)when, (long)((when - (time_t)when) * 1e9)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0) {
  }
}

static int readReplyOn(int fd, char* own, size_t size) {
  size_t have = 0;
  for (;;) {
    char* end = memmem(own, have, "/>", 2);
    if (end) return 0;
    if (have == size) return -1;
    ssize_t n = recv(fd, own + have, size - have, 0);
    if (n <= 0) return -1;
    have += (size_t)n;
  }
}

static void* pacedEndpoint(void* arg) {
  struct Endpoint* e = arg;
  char own[4096];
  const size_t size = strlen(e->request);
  struct timeval second = {1, 0};
  int fd = socket(AF_INET, e->udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  int replies = fd;
  if (!e->udp) {
    if (connect(fd, (struct sockaddr*)&e->address, sizeof e->address) != 0) {
      perror("paced");
      exit(1);
    }
    noDelay(fd);
  } else if (e->replyPort != 0) {
    int one = 1;
    struct sockaddr_in any = {.sin_family = AF_INET, .sin_port = htons((uint16_t)e->replyPort)};
    replies = socket(AF_INET, SOCK_DGRAM, 0);
    setsockopt(replies, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(replies, (struct sockaddr*)&any, sizeof any) != 0) {
      perror("paced reply port");
      exit(1);
    }
  }
  setsockopt(replies, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
  for (double next = e->first; next < e->until; next += e->period) {
    sleepUntil(next);
    double start = now();
    int failed;
    if (e->udp) {
      failed = sendto(fd, e->request, size, 0, (struct sockaddr*)&e->address, sizeof e->address) < 0 ||
               recv(replies, own, sizeof own, 0) <= 0;
    } else {
      failed = sendAll(fd, e->request, size) != 0 || readReplyOn(fd, own, sizeof own) != 0;
    }
    if (failed) {
      ++e->lost;
      if (!e->udp) break;
      continue;
    }
    e->times[e->count++] = (now() - start) * 1000;
  }
  close(fd);
  if (replies != fd) close(replies);
  return NULL;
}

static int paced(int argc, char** argv) {
  const char* host = argv[2];
  double rate = atof(argv[3]);
  double seconds = atof(argv[4]);
  const char* request = argv[5];
  int n = argc - 6;
  struct Endpoint* endpoints = calloc((size_t)n, sizeof *endpoints);
  pthread_t* threads = calloc((size_t)n, sizeof *threads);
  const double start = now() + 0.2;
  const double period = n / rate;
  const int most = (int)(seconds * rate / n) + 2;
  for (int i = 0; i < n; ++i) {
    struct Endpoint* e = &endpoints[i];
    const char* endpoint = argv[6 + i];
    e->udp = endpoint[0] == 'u';
    e->address.sin_family = AF_INET;
    inet_pton(AF_INET, host, &e->address.sin_addr);
    e->address.sin_port = htons((uint16_t)atoi(endpoint + 2));
    if (e->udp) {
      const char* colon = strchr(endpoint + 2, ':');
      e->replyPort = colon ? atoi(colon + 1) : 0;
    }
    e->period = period;
    e->first = start + period * i / n;  /* evenly apart */
    e->until = start + seconds;
    e->request = request;
    e->times = malloc(sizeof(double) * (size_t)most);
    pthread_create(&threads[i], NULL, pacedEndpoint, e);
  }
  int count = 0, lost = 0;
  for (int i = 0; i < n; ++i) {
    pthread_join(threads[i], NULL);
    count += endpoints[i].count;
    lost += endpoints[i].lost;
  }
  double* all = malloc(sizeof(double) * (size_t)(count > 0 ? count : 1));
  int k = 0;
  for (int i = 0; i < n; ++i) {
    memcpy(all + k, endpoints[i].times, sizeof(double) * (size_t)endpoints[i].count);
    k += endpoints[i].count;
  }
  if (count == 0) {
    printf("0 %d 0 0\n", lost);
    return 1;
  }
  qsort(all, (size_t)count, sizeof(double), compare);
  printf("%d %d %.4f %.4f\n", count, lost, all[count / 2], all[(count * 99) / 100]);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "peer") == 0) return peer();
  if (argc == 2 && strcmp(argv[1], "server") == 0) return server();
  if (argc >= 7 && strcmp(argv[1], "paced") == 0) return paced(argc, argv);
  if (argc == 6 && strcmp(argv[1], "client") == 0) {
    return client(argv[2], atoi(argv[3]), atoi(argv[4]), argv[5]);
  }
  fprintf(stderr,
          "usage: tcp_rt peer | tcp_rt client HOST PORT COUNT REQUEST | tcp_rt server |\n"
          "       tcp_rt paced HOST RATE SECONDS REQUEST t:PORT|u:PORT:REPLYPORT...\n");
  return 2;
}
