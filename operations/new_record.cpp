#include "shell/shell.h"

// F2: not built yet; the main screen is drawn again.
void NewRecord() { MainScreen(); }
