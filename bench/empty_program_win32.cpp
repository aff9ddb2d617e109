// The floor of the start-up figure: a Windows program that does nothing.
int main() { return 0; }
