// Writes a sample document for the independent readers' check.
int main() { return 0; }
