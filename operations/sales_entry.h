// F4: sold pieces added to a record.
#pragma once

// The chooser, the number of pieces, then the record rewritten with the sale.
// Always ends on the main screen, or through ErrorStop.
void SalesEntry();
