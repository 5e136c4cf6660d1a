#include "operations/payout.h"

// Not built yet: F7 writes nothing.
void WritePayoutStatement() {}
