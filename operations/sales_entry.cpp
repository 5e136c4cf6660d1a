#include "shell/shell.h"

// F4: not built yet; the main screen is drawn again.
void SalesEntry() { MainScreen(); }
