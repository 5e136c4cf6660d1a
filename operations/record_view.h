// F3: one record on the screen until ENTER; F7 inside it pays the authors out.
#pragma once

// The chooser, then the view of the chosen record. Always ends on the main screen.
void RecordView();
