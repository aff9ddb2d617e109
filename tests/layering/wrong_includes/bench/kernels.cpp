#include <benchmark/benchmark.h>
#include <QApplication>
#include <poll.h>
