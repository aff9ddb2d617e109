// A sample test file that asks #ifdef _WIN32 and is listed nowhere.
#ifdef _WIN32
int sample = 1;
#endif
