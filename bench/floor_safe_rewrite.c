/* The kernel work a rewriting SCAN keeps for crash safety and for other
 * copies of the program, and nothing else: floor_rewrite.c's read, write and
 * rename, plus per message the system calls Zelnor makes around them, in its
 * order and with its arguments.
 *
 *     floor_safe_rewrite [-r] [-w GROUPS] <folder> <log file>
 *
 * The walk holds the folder shared (flock on a descriptor of the directory)
 * from start to end. Per message, in the order of the numbers:
 *   - the look for a renumbering's wish (F_OFD_GETLK on the directory);
 *   - the open (no link followed, no wait on a pipe), the share marker
 *     "open for reading" and the claim (two F_OFD_SETLK), one look for other
 *     holders (F_OFD_GETLK), the look at the open file (fstat), the read,
 *     and the markers dropped when the reading ends (F_OFD_SETLK unlock);
 *   - the folder's stat before the create (does the temporary name exist in
 *     another case: the listing answers when the folder is unchanged);
 *   - the exclusive create of the temporary file (mode 0600), its deny-all
 *     marker (F_OFD_SETLK), the write;
 *   - the hold of the old file on the reading descriptor (deny-all marker
 *     and its test, two fcntl), the look that the name still leads to it
 *     (lstat), the old file's mode on the new one (fchmod where it differs
 *     from what the create gave), the time stamp (futimens), the close, the
 *     rename over the message, the folder's stat after it (fstat of a kept
 *     descriptor of the directory);
 *   - the two log lines (pwrite each) and the close of the reading
 *     descriptor, which ends the claim.
 * -r names every file relative to the directory's descriptor (openat,
 * fstatat, renameat) instead of by its whole path, to show what the path
 * lookups cost. -w leaves groups of calls out, to show what each costs:
 *   l  the locks between copies: the wish, the claim and its look, the
 *      markers of the reading open and their drop, the hold and its test;
 *   t  the temporary file's deny-all marker;
 *   m  its mode and time (fchmod, futimens);
 *   f  the folder's two stats;
 *   n  the look that the name still leads to the message (lstat), and the
 *      look at the open file (fstat);
 *   g  the two log lines.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char kVia[] = "\001Via 2:240/100 @20261217.120000.UTC Floor 1\r";
static const long long kMarkers = 1LL << 62; /* the share markers' first byte */

static int by_number(const void* a, const void* b) {
  long x = atol(*(char* const*)a), y = atol(*(char* const*)b);
  return x < y ? -1 : x > y;
}

static int lock(int fd, int cmd, short type, long long start, long long len) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fcntl(fd, cmd, &fl);
}

int main(int argc, char** argv) {
  int relative = 0;
  const char* without = "";
  int opt;
  while ((opt = getopt(argc, argv, "rw:")) != -1) {
    if (opt == 'r')
      relative = 1;
    else if (opt == 'w')
      without = optarg;
    else
      optind = argc + 1;
  }
  if (optind + 2 != argc) {
    fprintf(stderr, "usage: floor_safe_rewrite [-r] [-w GROUPS] <folder> <log file>\n");
    return 2;
  }
  const int locks = strchr(without, 'l') == NULL, temp_mark = strchr(without, 't') == NULL,
            mode_time = strchr(without, 'm') == NULL, stats = strchr(without, 'f') == NULL,
            looks = strchr(without, 'n') == NULL, log_lines = strchr(without, 'g') == NULL;
  const char* dir = argv[optind];
  const char* log_path = argv[optind + 1];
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
    if (len < 5 || strcasecmp(e->d_name + len - 4, ".msg") != 0) continue;
    if (count == cap) names = realloc(names, (cap *= 2) * sizeof *names);
    names[count++] = strdup(e->d_name);
  }
  closedir(d);
  qsort(names, count, sizeof *names, by_number);

  /* The folder's lock and the listing's kept descriptor. */
  int hold = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int kept = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (hold < 0 || kept < 0 || flock(hold, LOCK_SH | LOCK_NB) != 0) {
    perror(dir);
    return 1;
  }
  int log = open(log_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) {
    perror(log_path);
    return 1;
  }
  off_t log_at = lseek(log, 0, SEEK_END);
  mode_t mask = umask(0);
  umask(mask);
  const mode_t temp_mode = 0600 & ~mask;

  char path[4096], temp[4096], line[256];
  snprintf(temp, sizeof temp, "%s/zlnrtmp.0", dir);
  static char buf[1 << 15];
  for (size_t i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, names[i]);
    const char* name = relative ? names[i] : path;
    const char* temp_name = relative ? "zlnrtmp.0" : temp;
    int at = relative ? kept : AT_FDCWD;
    struct flock wish;
    memset(&wish, 0, sizeof wish);
    wish.l_type = F_WRLCK;
    wish.l_whence = SEEK_SET;
    wish.l_start = 1;
    wish.l_len = 1;
    if (locks) fcntl(hold, F_OFD_GETLK, &wish);

    int fd = openat(at, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (locks) {
      lock(fd, F_OFD_SETLK, F_RDLCK, kMarkers + 1, 1);
      lock(fd, F_OFD_SETLK, F_RDLCK, kMarkers + 8, 1);
      lock(fd, F_OFD_GETLK, F_WRLCK, kMarkers + 3, 6);
    }
    struct stat st;
    if (looks) fstat(fd, &st);
    ssize_t n = read(fd, buf, sizeof buf - sizeof kVia);
    if (locks) lock(fd, F_OFD_SETLK, F_UNLCK, kMarkers, 5);
    if (n <= 0) {
      close(fd);
      continue;
    }
    if (buf[n - 1] == '\0') --n;
    memcpy(buf + n, kVia, sizeof kVia);
    n += sizeof kVia;

    struct stat folder;
    if (stats && relative)
      fstat(kept, &folder);
    else if (stats)
      stat(dir, &folder);
    int out = openat(at, temp_name, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      perror(temp);
      return 1;
    }
    if (temp_mark) lock(out, F_OFD_SETLK, F_WRLCK, kMarkers + 1, 4);
    if (write(out, buf, (size_t)n) != n) {
      perror(temp);
      return 1;
    }
    if (locks) {
      lock(fd, F_OFD_SETLK, F_RDLCK, kMarkers + 1, 4);
      lock(fd, F_OFD_GETLK, F_WRLCK, kMarkers + 1, 4);
    }
    struct stat now;
    if (looks && (fstatat(at, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != st.st_ino)) {
      fprintf(stderr, "%s changed\n", path);
      return 1;
    }
    mode_t mode = (looks ? now.st_mode & 07777 : 0644) | S_IWUSR;
    if (mode_time && mode != temp_mode) fchmod(out, mode);
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec &= ~(time_t)1; /* the two-second step of a stored stamp */
    times[1].tv_nsec = 0;
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    if (mode_time) futimens(out, times);
    if (close(out) != 0 || renameat(at, temp_name, at, name) != 0) {
      perror(path);
      return 1;
    }
    if (stats) fstat(kept, &folder);
    int len = snprintf(line, sizeof line, "\" 08:23:19  %s Point %zu (2:240/%zu) to Bench Sysop (2:240/100)\n",
                       names[i], i, i);
    if (log_lines) log_at += pwrite(log, line, (size_t)len, log_at);
    len = snprintf(line, sizeof line, "U 08:23:19     %s updated in NETMAIL\n", names[i]);
    if (log_lines) log_at += pwrite(log, line, (size_t)len, log_at);
    close(fd);
    free(names[i]);
  }
  free(names);
  close(log);
  close(kept);
  close(hold);
  return 0;
}
