// POSIX headers in the portable part.
#include <cstdio>
#include <dirent.h>
#include <stdio.h>
