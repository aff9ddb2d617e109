// This process's id, for the log line that opens an unattended run.
#pragma once

unsigned long CurrentProcessId();
