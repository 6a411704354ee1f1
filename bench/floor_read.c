/* The least file work a SCAN that changes nothing needs: list the folder
 * once, then open, read and close every *.msg.
 *
 *     floor_read [-n] <folder>
 *
 * -n takes the messages in the order of their numbers (as a walk does)
 * instead of the order the directory lists them in.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int by_number(const void* a, const void* b) {
  long x = atol(*(char* const*)a), y = atol(*(char* const*)b);
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  int numeric = argc == 3 && strcmp(argv[1], "-n") == 0;
  if (argc != 2 + numeric) {
    fprintf(stderr, "usage: floor_read [-n] <folder>\n");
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
  int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  static char buf[1 << 16];
  unsigned long long total = 0;
  for (size_t i = 0; i < count; ++i) {
    int fd = openat(dfd, names[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) total += (unsigned long long)n;
    close(fd);
    free(names[i]);
  }
  free(names);
  close(dfd);
  return total == 0 && count > 0;
}
