// The application's French: Qt's own texts (file dialogs, message box buttons, context menus) in
// French whatever the user's locale, like everything else the program says.
#pragma once

class QCoreApplication;

namespace jumelor {

// Installs Qt's French translations into `app` and makes French the default locale (dates and sizes in
// the file dialogs). Answers false when Qt's translations are not installed on this system.
bool UseFrench(QCoreApplication& app);

}  // namespace jumelor
