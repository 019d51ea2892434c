// Qt's own texts (the standard buttons of message boxes, the file dialogs,
// the context menus of edit fields) in Brazilian Portuguese, as every text of
// the program is, whatever language the system is set to.
#pragma once

class QCoreApplication;

// Makes Brazilian Portuguese the default locale, loads Qt's Brazilian
// Portuguese translation from Qt's translations folder and installs it on
// `app`, which owns it from then on, with the few texts of Qt's that the
// translation lacks. Returns false, after a console line, when the
// translation isn't there: Qt's texts stay English but for those few.
bool install_qt_translation(QCoreApplication& app);
