// The clock of Windows.
