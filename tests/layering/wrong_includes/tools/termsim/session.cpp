#include "shared/cp1250.h"
#include "tools/report/transactions.h"
