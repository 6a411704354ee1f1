/* The kernel work a PACKPKT with an archiver keeps for safety and for other
 * copies of the program, and nothing else: every packet in a folder is handed
 * to `zip -9 -q -j -m`, started as Zelnor starts a program, with the system
 * calls Zelnor makes around that run, in its order and with its arguments.
 *
 *     floor_packpkt [-s spawn|query|status|every] <packet folder> <outbound> <log file>
 *
 * Per packet (be000001.pkt ...), in the order of the names:
 *   - the node's busy flag: a look for the mailer's .csy, then the .bsy made
 *     new (O_EXCL) and closed;
 *   - the record of the line beside the new bundle (made new, written,
 *     closed), which lets a later run write a line a killed run did not;
 *   - the log line "Calling" (pwrite);
 *   - the packet's hold: a second name (link) that keeps it while the
 *     archiver moves it away, that name opened, its look, the share marker
 *     "open for reading" and the look for a deny (F_OFD_SETLK, F_OFD_GETLK);
 *   - the look at the archiver's file (stat), then the run (see -s) with
 *     the working directory set to the packet folder, every signal at its
 *     default and none blocked in the child, and the wait;
 *   - the bundle's look (stat: made, and its size) and the log line "Mail";
 *   - the flow line, now that the bundle is whole: open or create the flow
 *     file (no link followed, no wait on a pipe), its look (fstat), the
 *     outbound's stat through a kept descriptor, the deny-write marker
 *     (F_OFD_SETLK), the look at its size, the line written where the file
 *     ends, the close; then the record and the busy flag unlinked;
 *   - the hold let go and its second name deleted as Zelnor deletes a file
 *     others may hold: the open for writing with the deny-all marker (is
 *     anyone else in it), the looks at the name, the open that marks and
 *     tests it again, the folder's stat before and after the unlink;
 *   - the log line "Creating Attach".
 * Left out: Zelnor's looks that repeat one just made (a second stat of the
 * same name), the relisting of the folders that changed, the search for a
 * free bundle name (the floor's names are known free).
 *
 * -s chooses how the archiver is started, to price the ways:
 *   spawn   as Zelnor starts a program (the default): posix_spawn with
 *           POSIX_SPAWN_SETSIGDEF over every signal (the C library maps a
 *           stack for every start and unmaps it after; its child sets each
 *           of the 64 signals back, one call each);
 *   query   posix_spawn without it (the child asks every signal's state and
 *           sets back those with a handler; ignored ones stay ignored);
 *   status  clone(CLONE_VM | CLONE_VFORK) on a stack kept from one start to
 *           the next; the child sets back to their default the signals that
 *           the kernel's status report (/proc/self/status, read once a
 *           start) names as ignored or caught, then the empty mask, the
 *           directory, execve;
 *   every   the same, but the child sets every signal back (64 calls).
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static const long long kMarkers = 1LL << 62; /* the share markers' first byte */
static const char kZip[] = "/usr/bin/zip";

static int lock(int fd, int cmd, short type, long long start, long long len) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fcntl(fd, cmd, &fl);
}

static int by_name(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

/* -s status and every: what the child needs, and the signals to set back. */
struct Child {
  const char* dir;
  char** argv;
  unsigned long long reset; /* bit n-1 for signal n */
  int error;
};

struct kernel_sigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)(void);
  unsigned long long mask;
};

static int child_main(void* arg) {
  struct Child* c = arg;
  struct kernel_sigaction sa = {SIG_DFL, 0, NULL, 0};
  for (int sig = 1; sig <= 64; ++sig)
    if ((c->reset >> (sig - 1)) & 1) syscall(SYS_rt_sigaction, sig, &sa, NULL, 8);
  const unsigned long long none = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, NULL, 8);
  if (syscall(SYS_chdir, c->dir) == 0) syscall(SYS_execve, c->argv[0], c->argv, environ);
  c->error = errno;
  syscall(SYS_exit, 127);
  return 127;
}

static unsigned long long hex_mask(const char* text) {
  return strtoull(text, NULL, 16);
}

/* The signals the kernel reports as ignored or caught. */
static unsigned long long not_at_default(void) {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ~0ULL;
  char text[4096];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return ~0ULL;
  text[n] = 0;
  const char* ignored = strstr(text, "\nSigIgn:\t");
  const char* caught = strstr(text, "\nSigCgt:\t");
  if (ignored == NULL || caught == NULL) return ~0ULL;
  return hex_mask(ignored + 9) | hex_mask(caught + 9);
}

static int run_own(const char* dir, char** argv, int every) {
  static char* stack = NULL;
  const size_t size = 64 * 1024;
  if (stack == NULL) stack = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  struct Child c = {dir, argv, every ? ~0ULL : not_at_default(), 0};
  const unsigned long long all = ~0ULL;
  unsigned long long old;
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, &old, 8);
  pid_t pid = clone(child_main, stack + size, CLONE_VM | CLONE_VFORK | SIGCHLD, &c);
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &old, NULL, 8);
  if (pid < 0) return errno;
  int status;
  if (c.error != 0) {
    waitpid(pid, &status, 0);
    return c.error;
  }
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return EIO;
  return 0;
}

static int run_spawn(const char* dir, char** argv, int set_defaults) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  if (set_defaults) posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, (set_defaults ? POSIX_SPAWN_SETSIGDEF : 0) | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;
  int status;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return EIO;
  return 0;
}

int main(int argc, char** argv) {
  const char* how = "spawn";
  int opt;
  while ((opt = getopt(argc, argv, "s:")) != -1) {
    if (opt == 's')
      how = optarg;
    else
      optind = argc + 1;
  }
  const int status = strcmp(how, "status") == 0, every = strcmp(how, "every") == 0;
  const int spawn = strcmp(how, "spawn") == 0;
  if (optind + 3 != argc || (!status && !every && !spawn && strcmp(how, "query") != 0)) {
    fprintf(stderr, "usage: floor_packpkt [-s spawn|query|status|every] <packet folder> <outbound> <log file>\n");
    return 2;
  }
  const char* dir = argv[optind];
  const char* outbound = argv[optind + 1];
  const char* log_path = argv[optind + 2];

  DIR* d = opendir(dir);
  if (d == NULL) {
    perror(dir);
    return 1;
  }
  size_t cap = 1024, count = 0;
  char** names = malloc(cap * sizeof *names);
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    size_t len = strlen(e->d_name);
    if (len < 5 || strcasecmp(e->d_name + len - 4, ".pkt") != 0) continue;
    if (count == cap) names = realloc(names, (cap *= 2) * sizeof *names);
    names[count++] = strdup(e->d_name);
  }
  closedir(d);
  qsort(names, count, sizeof *names, by_name);

  int kept_outbound = open(outbound, O_RDONLY | O_DIRECTORY | O_PATH | O_CLOEXEC);
  int log = open(log_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (kept_outbound < 0 || log < 0) {
    perror(log < 0 ? log_path : outbound);
    return 1;
  }
  off_t log_at = lseek(log, 0, SEEK_END);

  char pkt[4096], keep[4200], bundle[4096], flow[4096], flag[4096], line[4200], record[4200];
  struct stat st;
  for (size_t i = 0; i < count; ++i) {
    const size_t stem = strlen(names[i]) - 4;
    snprintf(pkt, sizeof pkt, "%s/%s", dir, names[i]);
    snprintf(keep, sizeof keep, "%s.keep", pkt);
    snprintf(bundle, sizeof bundle, "%.*s.fr0", (int)stem, names[i]);

    /* The node's busy flag, and the record of its line. */
    snprintf(flag, sizeof flag, "%s/%.*s.csy", outbound, (int)stem, names[i]);
    if (stat(flag, &st) == 0) {
      fprintf(stderr, "%s: busy\n", flag);
      return 1;
    }
    snprintf(flag, sizeof flag, "%s/%.*s.bsy", outbound, (int)stem, names[i]);
    int b = open(flag, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (b < 0) {
      perror(flag);
      return 1;
    }
    close(b);
    snprintf(record, sizeof record, "%s/%s.line", dir, bundle);
    int n = snprintf(line, sizeof line, "%08xf#%s/%s\r\n", 0u, dir, bundle);
    int rec = open(record, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (rec < 0 || write(rec, line, n) != n) {
      perror(record);
      return 1;
    }
    close(rec);
    n = snprintf(line, sizeof line, "@ 05:00:00   Calling : zip -9 -q -j -m %s %s\n", bundle, names[i]);
    if (pwrite(log, line, n, log_at) != n) return 1;
    log_at += n;

    /* The packet's hold. */
    if (link(pkt, keep) != 0) {
      perror(keep);
      return 1;
    }
    int hold = open(keep, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    fstat(hold, &st);
    lock(hold, F_OFD_SETLK, F_RDLCK, kMarkers + 1, 1);
    lock(hold, F_OFD_GETLK, F_WRLCK, kMarkers + 3, 1);

    /* The archiver. */
    if (stat(kZip, &st) != 0) {
      perror(kZip);
      return 1;
    }
    char* args[] = {(char*)kZip, "-9", "-q", "-j", "-m", bundle, names[i], NULL};
    int rc = status || every ? run_own(dir, args, every) : run_spawn(dir, args, spawn);
    if (rc != 0) {
      fprintf(stderr, "%s: zip failed: %s\n", names[i], strerror(rc));
      return 1;
    }
    snprintf(line, sizeof line, "%s/%s", dir, bundle);
    if (stat(line, &st) != 0) {
      perror(line);
      return 1;
    }
    n = snprintf(line, sizeof line, "P 05:00:00   Mail : %s -> %s (%ld bytes)\n", names[i], bundle, (long)st.st_size);
    if (pwrite(log, line, n, log_at) != n) return 1;
    log_at += n;

    /* The flow line, the record and the busy flag gone. */
    snprintf(flow, sizeof flow, "%s/%.*s.flo", outbound, (int)stem, names[i]);
    int f = open(flow, O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (f < 0) {
      perror(flow);
      return 1;
    }
    fstat(f, &st);
    fstat(kept_outbound, &st);
    lock(f, F_OFD_SETLK, F_WRLCK, kMarkers + 1, 4);
    fstat(f, &st);
    n = snprintf(line, sizeof line, "#%s/%s\r\n", dir, bundle);
    if (pwrite(f, line, n, st.st_size) != n) return 1;
    close(f);
    unlink(record);
    unlink(flag);

    /* The hold let go, its name deleted. */
    close(hold);
    int w = open(keep, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    fstat(w, &st);
    lock(w, F_OFD_SETLK, F_WRLCK, kMarkers + 1, 4);
    close(w);
    stat(keep, &st);
    lstat(keep, &st);
    int r = open(keep, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    lock(r, F_OFD_SETLK, F_RDLCK, kMarkers + 1, 4);
    lock(r, F_OFD_GETLK, F_WRLCK, kMarkers + 1, 4);
    int folder = open(dir, O_RDONLY | O_DIRECTORY | O_PATH | O_CLOEXEC);
    fstat(folder, &st);
    if (unlink(keep) != 0) {
      perror(keep);
      return 1;
    }
    close(r);
    fstat(folder, &st);
    close(folder);
    n = snprintf(line, sizeof line, "P 05:00:00  Creating Attach : %s\n", bundle);
    if (pwrite(log, line, n, log_at) != n) return 1;
    log_at += n;
  }
  return 0;
}
