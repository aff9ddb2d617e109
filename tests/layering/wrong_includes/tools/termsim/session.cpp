#include "shared/cp1250.h"
#include "tools/report/transactions.h"
#include "components/ini_file.h"
