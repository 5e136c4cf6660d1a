// F7 in the record view: the payout statement print.txt and the balance reset.
#pragma once

class PaidView;

// Whether F7 may pay out the record State.recordFile is bound to. False for the
// TempFile left behind in the records directory: no operation rewrites the
// file it reads. The view then shows "CHYBA! Soubor nelze otevrit !" and ends.
bool PayoutAllowed();

// Pays out the record State.recordFile is bound to (closed); on return the record
// holds its new content and print.txt the statement, and `view` what the record
// view is drawn from after it (operations/paid_view.h). Does nothing when
// PayoutAllowed() is false. Every failure ends the program through ErrorStop,
// before print.txt is created when the record cannot be replaced.
void WritePayoutStatement(PaidView& view);
