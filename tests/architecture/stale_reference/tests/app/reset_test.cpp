// A sample test file: the case left out by name is not here.
int sample = 3;
