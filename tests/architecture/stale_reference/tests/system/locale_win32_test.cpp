// A sample test of one system, without a counterpart, listed nowhere.
int sample = 2;
