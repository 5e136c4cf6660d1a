// F7 in the record view: the payout statement print.txt and the balance reset.
#pragma once

// Pays out the record RecordFile is bound to (closed); on return the record
// holds its new content and print.txt the statement.
void WritePayoutStatement();
