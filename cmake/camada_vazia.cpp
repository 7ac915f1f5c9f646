// The program of the link check: a folder's library is linked whole beside it.
int main() { return 0; }
