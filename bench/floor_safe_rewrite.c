/* The kernel work a rewriting SCAN keeps for crash safety and for other
 * copies of the program, and nothing else: floor_rewrite.c's read, write and
 * rename, plus per message the system calls Zelnor makes around them, in its
 * order and with its arguments.
 *
 *     floor_safe_rewrite [-r] <folder> <log file>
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
 * lookups cost.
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
  int relative = argc == 4 && strcmp(argv[1], "-r") == 0;
  if (argc != 3 + relative) {
    fprintf(stderr, "usage: floor_safe_rewrite [-r] <folder> <log file>\n");
    return 2;
  }
  const char* dir = argv[1 + relative];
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
  int log = open(argv[2 + relative], O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) {
    perror(argv[2 + relative]);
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
    fcntl(hold, F_OFD_GETLK, &wish);

    int fd = openat(at, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    lock(fd, F_OFD_SETLK, F_RDLCK, kMarkers + 1, 1);
    lock(fd, F_OFD_SETLK, F_RDLCK, kMarkers + 8, 1);
    lock(fd, F_OFD_GETLK, F_WRLCK, kMarkers + 3, 6);
    struct stat st;
    fstat(fd, &st);
    ssize_t n = read(fd, buf, sizeof buf - sizeof kVia);
    lock(fd, F_OFD_SETLK, F_UNLCK, kMarkers, 5);
    if (n <= 0) {
      close(fd);
      continue;
    }
    if (buf[n - 1] == '\0') --n;
    memcpy(buf + n, kVia, sizeof kVia);
    n += sizeof kVia;

    struct stat folder;
    if (relative)
      fstat(kept, &folder);
    else
      stat(dir, &folder);
    int out = openat(at, temp_name, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      perror(temp);
      return 1;
    }
    lock(out, F_OFD_SETLK, F_WRLCK, kMarkers + 1, 4);
    if (write(out, buf, (size_t)n) != n) {
      perror(temp);
      return 1;
    }
    lock(fd, F_OFD_SETLK, F_RDLCK, kMarkers + 1, 4);
    lock(fd, F_OFD_GETLK, F_WRLCK, kMarkers + 1, 4);
    struct stat now;
    if (fstatat(at, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != st.st_ino) {
      fprintf(stderr, "%s changed\n", path);
      return 1;
    }
    mode_t mode = (now.st_mode & 07777) | S_IWUSR;
    if (mode != temp_mode) fchmod(out, mode);
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec &= ~(time_t)1; /* the two-second step of a stored stamp */
    times[1].tv_nsec = 0;
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    futimens(out, times);
    if (close(out) != 0 || renameat(at, temp_name, at, name) != 0) {
      perror(path);
      return 1;
    }
    fstat(kept, &folder);
    int len = snprintf(line, sizeof line, "\" 08:23:19  %s Point %zu (2:240/%zu) to Bench Sysop (2:240/100)\n",
                       names[i], i, i);
    log_at += pwrite(log, line, (size_t)len, log_at);
    len = snprintf(line, sizeof line, "U 08:23:19     %s updated in NETMAIL\n", names[i]);
    log_at += pwrite(log, line, (size_t)len, log_at);
    close(fd);
    free(names[i]);
  }
  free(names);
  close(log);
  close(kept);
  close(hold);
  return 0;
}
