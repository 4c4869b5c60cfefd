#pragma once

#include "platform/core/FileChooser.h"

namespace platform::widgets {

// The program's file chooser: the desktop's "open file" dialog over the active window, starting in the
// folder of the last file chosen. Answers an empty text when the operator cancels.
FileChooser fileDialogChooser();

} // namespace platform::widgets
