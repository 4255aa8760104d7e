// stub-empty: does nothing; its main returns 0 at once.
int main(int, char *[]) { return 0; }
