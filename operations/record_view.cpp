#include "shell/shell.h"

// F3: not built yet; the main screen is drawn again.
void RecordView() { MainScreen(); }
