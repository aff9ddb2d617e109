#include <QTimer>
#include <sys/stat.h>
