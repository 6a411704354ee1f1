/* The least file work a rewriting SCAN needs: list the folder once, then for
 * every *.msg read the file, write the new text (the old one with one more
 * Via line) to a temporary file in the folder and rename it over the
 * message.
 *
 *     floor_rewrite [-n] <folder>
 *
 * -n takes the messages in the order of their numbers (as a walk does)
 * instead of the order the directory lists them in.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kVia[] = "\001Via 2:240/100 @20261217.120000.UTC Floor 1\r";

static int by_number(const void* a, const void* b) {
  long x = atol(*(char* const*)a), y = atol(*(char* const*)b);
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  int numeric = argc == 3 && strcmp(argv[1], "-n") == 0;
  if (argc != 2 + numeric) {
    fprintf(stderr, "usage: floor_rewrite [-n] <folder>\n");
    return 2;
  }
  const char* dir = argv[1 + numeric];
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
  if (numeric) qsort(names, count, sizeof *names, by_number);

  char path[4096], temp[4096];
  snprintf(temp, sizeof temp, "%s/floor.tmp", dir);
  static char buf[1 << 20];
  for (size_t i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, names[i]);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, buf, sizeof buf - sizeof kVia);
    close(fd);
    if (n <= 0) continue;
    if (buf[n - 1] == '\0') --n;
    memcpy(buf + n, kVia, sizeof kVia); /* the Via line and the closing NUL */
    n += sizeof kVia;
    int out = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
      perror(temp);
      return 1;
    }
    if (write(out, buf, (size_t)n) != n || close(out) != 0 || rename(temp, path) != 0) {
      perror(path);
      return 1;
    }
    free(names[i]);
  }
  free(names);
  return 0;
}
