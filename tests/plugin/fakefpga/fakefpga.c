/*
 * Stand-in of the scanner's FPGA driver for tests: interposes open, ioctl,
 * mmap, munmap, write and close, and answers for "/dev/fpga", "/dev/mem" and
 * the driver's action file from the description file named by
 * FAKE_FPGA_CONFIG (re-read on every request, so a test may change it between
 * calls). Without FAKE_FPGA_CONFIG the three paths do not exist, and every
 * other call goes to the C library: a test never reaches the machine's own
 * /dev/mem.
 *
 * Description, one "key=value" a line:
 *   fpga=present|absent   mem=present|absent   action=present|absent|fail_write
 *   magic=60  params_errno=0  phys=0x10000000  shm_size=  slots=  frame_size=  write_index=
 *   ring=PATH (the ring's bytes; mapped at phys)   xml=PATH (descriptor text; none: the request fails)
 *   regs_magic=60  regs_errno=0   action_log=PATH ("O", "W <hex>", "C" lines per open, write, close)
 *
 * The ring is followed by an inaccessible guard page, so a read past the
 * mapping faults at once. FAKE_FPGA_CLOCK=manual gives the process a manual
 * monotonic clock (see the end of this file).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAKE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FAKE_ASAN 1
#endif
#ifdef FAKE_ASAN
#include <sanitizer/asan_interface.h>
#endif

#define REQUEST_USER_PARAMS 0x40043C1BUL
#define REQUEST_XML_DESCRIPTOR 0x40043C1AUL
#define REQUEST_REGS_CS0 0x40043C19UL
/* The caller must put this size into the record's first word. The text starts at byte 16, so at
   most 131056 bytes of it fit. */
#define XML_RECORD 0x20000u
#define XML_TEXT 16u
#define REGS_RECORD 8200u

/* KIND_NONE must stay 0: the zero-initialised g_kind then marks every descriptor as not ours until
   fake_open says otherwise. */
enum { KIND_NONE, KIND_FPGA, KIND_MEM, KIND_ACTION };
#define MAX_FD 4096
/* Indexed by descriptor number. fake_open sets an entry and close clears it; write, ioctl and mmap
   look here to decide whether to answer themselves or pass the call on. */
static _Atomic unsigned char g_kind[MAX_FD];

/* One parsed reading of the description file. load fills a fresh one on the caller's stack for
   each request, so no setting is carried from one call to the next. */
struct description {
  int fpga, mem, action; /* 0 absent, 1 present, 2 fail_write (action) */
  uint32_t magic, phys, shm_size, slots, frame_size, write_index, regs_magic;
  int params_errno, regs_errno;
  /* An empty string means the key was not given. Paths longer than 511 characters are cut by
     copy_value. */
  char ring[512], xml[512], action_log[512];
};

/* The next definitions behind this library's own. Code in here that calls plain open or close
   would land in the interposed versions again. */
static int (*real_open)(const char*, int, ...);
static int (*real_close)(int);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_read)(int, void*, size_t);
static int (*real_ioctl)(int, unsigned long, ...);
static void* (*real_mmap)(void*, size_t, int, int, int, off_t);
static int (*real_munmap)(void*, size_t);

/* real_open doubles as the mark that the lookup is done, which is why it is assigned last. Set
   earlier, it would let a second thread return while other pointers are still null. */
static void resolve(void) {
  if (real_open) return;
  real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  real_mmap = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
  real_munmap = (int (*)(void*, size_t))dlsym(RTLD_NEXT, "munmap");
  real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
}

/* Numbers outside the table count as not ours, so an anonymous mmap with descriptor -1 goes on to
   the C library. */
static unsigned kind_of(int fd) { return fd >= 0 && fd < MAX_FD ? g_kind[fd] : KIND_NONE; }

static void copy_value(char* to, size_t size, const char* value) {
  snprintf(to, size, "%s", value);
}

/* Any word but the two tested means present. The value 2 makes a difference only in write; the
   checks in fake_open treat it like 1. */
static int presence(const char* value) {
  if (strcmp(value, "absent") == 0) return 0;
  if (strcmp(value, "fail_write") == 0) return 2;
  return 1;
}

/* 0 without a description: the call is not ours. */
static int load(struct description* d) {
  const char* path = getenv("FAKE_FPGA_CONFIG");
  if (!path || !*path) return 0;
  resolve();
  /* Defaults for keys the file leaves out. Numbers without a default stay 0, so a description
     without "slots" reports a ring of no slots. */
  memset(d, 0, sizeof *d);
  d->fpga = d->mem = d->action = 1;
  d->magic = d->regs_magic = 60;
  d->phys = 0x10000000u;

  /* Up to 8191 bytes are read and the rest is ignored: once the buffer is full, read is asked for
     0 bytes, returns 0 and ends the loop. The spared byte holds the terminator. */
  char text[8192];
  size_t used = 0;
  int fd = real_open(path, O_RDONLY | O_CLOEXEC);
  /* A description that is named but cannot be opened still counts as one: the devices exist, with
     the defaults above. */
  if (fd < 0) return 1;
  for (;;) {
    ssize_t n = real_read(fd, text + used, sizeof text - 1 - used);
    if (n <= 0) break;
    used += (size_t)n;
  }
  real_close(fd);
  text[used] = 0;

  char* rest = NULL;
  for (char* line = strtok_r(text, "\n", &rest); line; line = strtok_r(NULL, "\n", &rest)) {
    /* The first '=' splits the line, so a value may itself contain one. Lines without it and lines
       starting with '#' are skipped. */
    char* eq = strchr(line, '=');
    if (!eq || line[0] == '#') continue;
    *eq = 0;
    const char* key = line;
    const char* value = eq + 1;
    /* Base 0 takes decimal and 0x notation, and reads a leading 0 as octal. The conversion is done
       for text values too, where the result goes unused. */
    uint32_t number = (uint32_t)strtoul(value, NULL, 0);
    /* Unknown keys are ignored, and of a repeated key the last line wins. */
    if (!strcmp(key, "fpga")) d->fpga = presence(value);
    else if (!strcmp(key, "mem")) d->mem = presence(value);
    else if (!strcmp(key, "action")) d->action = presence(value);
    else if (!strcmp(key, "magic")) d->magic = number;
    else if (!strcmp(key, "params_errno")) d->params_errno = (int)number;
    else if (!strcmp(key, "phys")) d->phys = number;
    else if (!strcmp(key, "shm_size")) d->shm_size = number;
    else if (!strcmp(key, "slots")) d->slots = number;
    else if (!strcmp(key, "frame_size")) d->frame_size = number;
    else if (!strcmp(key, "write_index")) d->write_index = number;
    else if (!strcmp(key, "regs_magic")) d->regs_magic = number;
    else if (!strcmp(key, "regs_errno")) d->regs_errno = (int)number;
    else if (!strcmp(key, "ring")) copy_value(d->ring, sizeof d->ring, value);
    else if (!strcmp(key, "xml")) copy_value(d->xml, sizeof d->xml, value);
    else if (!strcmp(key, "action_log")) copy_value(d->action_log, sizeof d->action_log, value);
  }
  return 1;
}

/* The log is opened and closed for each line, so a test can read what has been logged so far while
   the action file is still open. */
static void action_log(const struct description* d, const char* line) {
  if (!d->action_log[0]) return;
  int fd = real_open(d->action_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  real_write(fd, line, strlen(line));
  real_close(fd);
}

/* A descriptor of our own: a real one on /dev/null keeps its number taken. */
static int fake_open(const char* path, int flags, mode_t mode) {
  struct description d;
  unsigned kind = KIND_NONE;
  if (path) {
    if (!strcmp(path, "/dev/fpga")) kind = KIND_FPGA;
    else if (!strcmp(path, "/dev/mem")) kind = KIND_MEM;
    else if (!strcmp(path, "/sys/class/Keldra/fpga/action")) kind = KIND_ACTION;
  }
  resolve();
  if (kind == KIND_NONE) return real_open(path, flags, mode);
  if (!load(&d)) {
    errno = ENOENT;
    return -1;
  }
  /* The description is consulted at open only for presence. A device switched to absent later
     keeps answering on descriptors that are already open. */
  if ((kind == KIND_FPGA && !d.fpga) || (kind == KIND_MEM && !d.mem) || (kind == KIND_ACTION && !d.action)) {
    errno = ENOENT;
    return -1;
  }
  int fd = real_open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0 || fd >= MAX_FD) return -1;
  /* From here on the other interposed calls recognise this number as ours. */
  g_kind[fd] = (unsigned char)kind;
  if (kind == KIND_ACTION) action_log(&d, "O\n");
  return fd;
}

/* The variadic mode may be read only if the flags say the caller passed one. O_TMPFILE shares a
   bit with O_DIRECTORY, so all of its bits are compared; a plain test would take a directory open
   for one with a mode. */
static mode_t mode_arg(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_arg(flags, args);
  va_end(args);
  return fake_open(path, flags, mode);
}

/* Programs built with large-file support call the 64 names, so these need an entry of their own. */
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_arg(flags, args);
  va_end(args);
  return fake_open(path, flags, mode);
}

/* glibc's fortified headers turn some two-argument opens into these calls. They carry no mode,
   hence the 0. */
int __open_2(const char* path, int flags) { return fake_open(path, flags, 0); }
int __open64_2(const char* path, int flags) { return fake_open(path, flags, 0); }

int close(int fd) {
  resolve();
  unsigned kind = kind_of(fd);
  if (kind != KIND_NONE) {
    /* Cleared before the real close. Afterwards the number is free, and another thread could
       already have been given it by fake_open; clearing then would wipe the new mark. */
    g_kind[fd] = KIND_NONE;
    struct description d;
    if (kind == KIND_ACTION && load(&d)) action_log(&d, "C\n");
  }
  return real_close(fd);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  resolve();
  struct description d;
  if (kind_of(fd) != KIND_ACTION || !load(&d)) return real_write(fd, bytes, count);
  /* The failing write leaves no "W" line, while the open and close around it are still logged. */
  if (d.action == 2) {
    errno = EIO;
    return -1;
  }
  /* Two hex digits a byte, plus "W ", the newline and the terminator. The bytes 01 AB become "W
     01ab". */
  char* line = malloc(count * 2 + 8);
  if (!line) return -1;
  char* at = line + sprintf(line, "W ");
  for (size_t i = 0; i < count; ++i) at += sprintf(at, "%02x", ((const unsigned char*)bytes)[i]);
  strcpy(at, "\n");
  action_log(&d, line);
  free(line);
  /* The full count is reported, so the caller sees no short write and has nothing to repeat. */
  return (ssize_t)count;
}

/* put and get go through memcpy, so the record needs no particular alignment. Words are in the
   host's byte order. */
static void put(void* record, unsigned offset, uint32_t value) { memcpy((char*)record + offset, &value, 4); }
static uint32_t get(const void* record, unsigned offset) {
  uint32_t value;
  memcpy(&value, (const char*)record + offset, 4);
  return value;
}

static int fail(int error) {
  errno = error;
  return -1;
}

/* Plays the driver's side of ioctl. The caller states the record's size in its first word; a wrong
   size gives EINVAL before any configured error is considered. */
static int answer(unsigned long request, void* record) {
  struct description d;
  if (!record) return fail(EFAULT);
  if (!load(&d)) return fail(ENODEV);
  switch (request) {
    case REQUEST_USER_PARAMS:
      if (get(record, 0) != 128) return fail(EINVAL);
      if (d.params_errno) return fail(d.params_errno);
      /* The magic overwrites the size word, so a record used again needs its size set anew before
         the next request. */
      put(record, 0, d.magic);
      put(record, 4, d.phys);
      put(record, 8, d.shm_size);
      put(record, 12, d.slots);
      put(record, 16, d.frame_size);
      put(record, 20, d.write_index);
      return 0;
    case REQUEST_XML_DESCRIPTOR: {
      /* Unlike the other two requests, this one leaves the header words as the caller set them and
         fills in only the text. */
      if (get(record, 0) != XML_RECORD || get(record, 8) != 0) return fail(EINVAL);
      if (!d.xml[0]) return fail(ENODATA);
      int fd = real_open(d.xml, O_RDONLY | O_CLOEXEC);
      if (fd < 0) return fail(ENODATA);
      char* text = (char*)record + XML_TEXT;
      size_t used = 0;
      for (;;) {
        ssize_t n = real_read(fd, text + used, XML_RECORD - XML_TEXT - used);
        if (n <= 0) break;
        used += (size_t)n;
      }
      real_close(fd);
      /* Terminated only if there is room: a text that fills all 131056 bytes has no terminator,
         and the reader must go by the length. */
      if (used < XML_RECORD - XML_TEXT) text[used] = 0;
      return 0;
    }
    case REQUEST_REGS_CS0:
      if (get(record, 0) != REGS_RECORD || get(record, 4) != 0) return fail(EINVAL);
      if (d.regs_errno) return fail(d.regs_errno);
      put(record, 0, d.regs_magic);
      /* A fixed pattern a test can compute for itself: register byte i is i * 7 + 3 modulo 256, so
         byte 0 is 3, byte 1 is 10 and byte 36 is 255, after which byte 37 wraps to 6. */
      for (unsigned i = 0; i < REGS_RECORD - 8; ++i) ((unsigned char*)record)[8 + i] = (unsigned char)(i * 7 + 3);
      return 0;
    default:
      return fail(ENOTTY);
  }
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* record = va_arg(args, void*);
  va_end(args);
  resolve();
  if (kind_of(fd) == KIND_FPGA) return answer(request, record);
  return real_ioctl(fd, request, record);
}

/* Mappings of the ring, each with the guard page behind it. */
struct reservation {
  /* Null marks a free entry. */
  void* at;
  size_t length;      /* what the caller mapped */
  size_t reserved;    /* with the page tail and the guard page */
};
static struct reservation g_reservations[32];
static pthread_mutex_t g_reservations_lock = PTHREAD_MUTEX_INITIALIZER;

/* Serves an mmap of /dev/mem. The caller's offset is a physical address, and its distance from
   phys is the position in the ring file. The address hint is not passed in, so the place is chosen
   here. */
static void* map_ring(size_t length, int prot, int flags, off_t offset) {
  struct description d;
  if (!load(&d) || !d.ring[0] || offset < (off_t)d.phys) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  /* mmap wants page-aligned offsets, and the check keeps that rule for physical addresses: with
     4096-byte pages, 0x10000010 leaves 16 and is refused. */
  if (offset % (off_t)page) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  /* With 4096-byte pages a length of 5000 is rounded to 8192, and 12288 bytes are reserved. */
  size_t rounded = (length + page - 1) / page * page;
  /* The whole range is reserved as inaccessible first and the ring is then laid over its front.
     The last page stays as it was, and no other mapping can end up directly behind the ring. */
  void* base = real_mmap(NULL, rounded + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return MAP_FAILED;
  /* Opened read-only, so a shared mapping that asks for write access fails. */
  int fd = real_open(d.ring, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    real_munmap(base, rounded + page);
    errno = ENXIO;
    return MAP_FAILED;
  }
  /* MAP_FIXED replaces the front of the reservation. MAP_FIXED_NOREPLACE is taken out because it
     refuses a range that is already mapped, as this one is. */
  void* ring = real_mmap(base, length, prot, (flags & ~MAP_FIXED_NOREPLACE) | MAP_FIXED, fd, offset - (off_t)d.phys);
  real_close(fd);
  if (ring == MAP_FAILED) {
    real_munmap(base, rounded + page);
    return MAP_FAILED;
  }
#ifdef FAKE_ASAN
  /* The guard page starts only at the next page boundary. Poisoning the tail lets the sanitizer
     report reads between the two: for a length of 5000, the 3192 bytes up to 8192. */
  ASAN_POISON_MEMORY_REGION((char*)ring + length, rounded - length);
#endif
  pthread_mutex_lock(&g_reservations_lock);
  for (size_t i = 0; i < sizeof g_reservations / sizeof g_reservations[0]; ++i) {
    if (!g_reservations[i].at) {
      g_reservations[i].at = ring;
      g_reservations[i].length = length;
      g_reservations[i].reserved = rounded + page;
      break;
    }
  }
  pthread_mutex_unlock(&g_reservations_lock);
  return ring;
}

void* mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset) {
  resolve();
  if (kind_of(fd) == KIND_MEM) return map_ring(length, prot, flags, offset);
  return real_mmap(address, length, prot, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int prot, int flags, int fd, off_t offset) {
  return mmap(address, length, prot, flags, fd, offset);
}

int munmap(void* address, size_t length) {
  resolve();
  pthread_mutex_lock(&g_reservations_lock);
  for (size_t i = 0; i < sizeof g_reservations / sizeof g_reservations[0]; ++i) {
    /* Free entries hold null, so without the second test a null address would match one of them. */
    if (g_reservations[i].at == address && address) {
      /* The caller knows only its own length; the recorded one takes the page tail and the guard
         page along. */
      length = g_reservations[i].reserved;
#ifdef FAKE_ASAN
      /* Poison outlasts the mapping, so a later one at the same address would be reported falsely. */
      ASAN_UNPOISON_MEMORY_REGION(address, length);
#endif
      /* Released before the range is unmapped and under the lock, so that a new ring placed at the
         same address cannot meet this stale entry. */
      g_reservations[i].at = NULL;
      break;
    }
  }
  pthread_mutex_unlock(&g_reservations_lock);
  return real_munmap(address, length);
}

/*
 * With FAKE_FPGA_CLOCK=manual (read once) the monotonic clock is the
 * stand-in's own: it stands still until a sleep moves it on by the time
 * asked, and the sleep returns at once. A host's wait for a frame that never
 * comes then costs no real time, and the clock shows how long it waited.
 */
static _Atomic int64_t g_manual_ns = 1000000000;
static _Atomic int g_clock_mode = -1; /* -1 unread, 0 real, 1 manual */
static int (*real_clock_gettime)(clockid_t, struct timespec*);
static int (*real_nanosleep)(const struct timespec*, struct timespec*);
static int (*real_clock_nanosleep)(clockid_t, int, const struct timespec*, struct timespec*);

/* The environment is read on the first call only; changing the variable later has no effect. */
static int manual_clock(void) {
  if (g_clock_mode < 0) {
    const char* mode = getenv("FAKE_FPGA_CLOCK");
    g_clock_mode = mode && !strcmp(mode, "manual");
  }
  return g_clock_mode;
}

static int64_t nanoseconds(const struct timespec* t) { return (int64_t)t->tv_sec * 1000000000 + t->tv_nsec; }

/* Only these clocks are replaced. CLOCK_REALTIME keeps running, so under the manual clock the two
   drift apart. */
static int monotonic(clockid_t id) { return id == CLOCK_MONOTONIC || id == CLOCK_MONOTONIC_RAW; }

int clock_gettime(clockid_t id, struct timespec* to) {
  if (manual_clock() && monotonic(id)) {
    const int64_t now = g_manual_ns;
    to->tv_sec = (time_t)(now / 1000000000);
    to->tv_nsec = (long)(now % 1000000000);
    return 0;
  }
  if (!real_clock_gettime) {
    real_clock_gettime = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  }
  return real_clock_gettime(id, to);
}

/* The manual sleep is never interrupted, so remaining is left untouched. */
int nanosleep(const struct timespec* request, struct timespec* remaining) {
  if (manual_clock()) {
    g_manual_ns += nanoseconds(request);
    return 0;
  }
  if (!real_nanosleep) {
    real_nanosleep = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
  }
  return real_nanosleep(request, remaining);
}

/* Sleeps on clocks other than the monotonic ones really wait, even in manual mode. Errors come
   back as the return value, not in errno, so 0 means success. */
int clock_nanosleep(clockid_t id, int flags, const struct timespec* request, struct timespec* remaining) {
  if (manual_clock() && monotonic(id)) {
    if (!(flags & TIMER_ABSTIME)) {
      g_manual_ns += nanoseconds(request);
    } else if (nanoseconds(request) > g_manual_ns) {
      g_manual_ns = nanoseconds(request);
    }
    return 0;
  }
  if (!real_clock_nanosleep) {
    typedef int (*ClockNanosleep)(clockid_t, int, const struct timespec*, struct timespec*);
    real_clock_nanosleep = (ClockNanosleep)dlsym(RTLD_NEXT, "clock_nanosleep");
  }
  return real_clock_nanosleep(id, flags, request, remaining);
}
