#include <QApplication>
#include <benchmark/benchmark.h>
#include <poll.h>
