// Laid out against .clang-format on purpose: the test format.FindsDrift
// expects scripts/format --check to name this file.
int   Twice( int x ){return x*2;}
