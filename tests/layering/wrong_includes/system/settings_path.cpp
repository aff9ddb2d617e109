// POSIX headers in the portable part.
#include <cstdio>
#include <stdio.h>
#include <dirent.h>
