// The end of the connection to the X server: the desktop session ended, or
// the X server went away. The toolkit then ends the program on the spot; a
// program that keeps state for the next run gets to save it first.
#pragma once

namespace displayloss {

/// From now on, when the connection to the program's X server is lost,
/// `save` runs (on the window thread, inside the call that found the loss:
/// it must not ask anything of the display), and the program then ends as
/// the toolkit ends it, with status 1. Nothing happens when the program
/// does not run on an X server.
void SaveOnLoss(void (*save)());

}  // namespace displayloss
