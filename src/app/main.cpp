// Entry point of trelliq_load. The main window comes with the GUI work; until then
// the program stops after option parsing.
int main() { return 0; }
