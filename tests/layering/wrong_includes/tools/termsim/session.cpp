#include "components/ini_file.h"
#include "shared/cp1250.h"
#include "tools/report/transactions.h"
