/* What the kernel alone costs to store N new messages in a folder, in the
 * ways a tosser may do it; no parsing, no bookkeeping.
 *
 *   floor_create direct  DIR N   open(O_CREAT|O_EXCL), write, close: what
 *                                crashmail does (a half-written file
 *                                carries a number)
 *   floor_create unnamed DIR N   open(O_TMPFILE), write, linkat(AT_EMPTY_PATH),
 *                                close: a file appears only when whole
 *   floor_create calls   DIR N   unnamed, plus the calls Zelnor makes per
 *                                message beside them: fstat of the file,
 *                                a stat of the folder before the link and
 *                                an fstat of it after, three log lines and
 *                                the gone mark in the packet (pwrite)
 *
 * Every message is 1,400 bytes. Built by bench/toss_crashmail.py.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: floor_create direct|unnamed|calls DIR N\n");
    return 2;
  }
  const char* mode = argv[1];
  const char* dir = argv[2];
  const long n = atol(argv[3]);
  const int direct = strcmp(mode, "direct") == 0;
  const int calls = strcmp(mode, "calls") == 0;
  char text[1400];
  memset(text, 'x', sizeof text);
  char path[4096];
  int dirfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  snprintf(path, sizeof path, "%s/floor.log", dir);
  int log = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  snprintf(path, sizeof path, "%s/floor.pkt", dir);
  int pkt = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (dirfd < 0 || log < 0 || pkt < 0) {
    perror(dir);
    return 1;
  }
  for (long i = 1; i <= n; ++i) {
    snprintf(path, sizeof path, "%s/%ld.msg", dir, i);
    int fd = direct ? open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                    : open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, text, sizeof text) != (ssize_t)sizeof text) {
      perror(path);
      return 1;
    }
    struct stat st;
    if (calls) {
      fstat(fd, &st);
      stat(dir, &st);
    }
    if (!direct && linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) != 0) {
      perror(path);
      return 1;
    }
    if (calls) fstat(dirfd, &st);
    close(fd);
    if (calls) {
      for (int k = 0; k < 3; ++k)
        if (write(log, "W 05:00:00     1 created in NETMAIL\n", 36) != 36) return 1;
      if (pwrite(pkt, "\336", 1, i) != 1) return 1;
    }
  }
  return 0;
}
