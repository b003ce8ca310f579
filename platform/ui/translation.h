// The toolkit's own texts (the buttons of message boxes and button rows, the
// file dialogs) in the desktop's language, as other programs of the desktop
// show them.
#pragma once

namespace platform::ui {

// Loads the toolkit's translation for the desktop's language (the system
// locale: LC_ALL, LC_MESSAGES, LANG, LANGUAGE) from the toolkit's translation
// folder and installs it into the application object. Only a program that
// owns its application object calls this; a library never does. Once per
// application object: later calls change nothing. False when there is no
// application object or no translation for the language; the texts then
// stay English.
bool install_qt_translation();

}  // namespace platform::ui
