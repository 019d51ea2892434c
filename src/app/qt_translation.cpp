// Qt's Brazilian Portuguese translation. The program's own texts are written
// in Portuguese and pass through no translation; this one covers only what
// Qt itself shows (its contexts are Qt's class names).
#include "app/qt_translation.h"

#include "common/console.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool install_qt_translation(QCoreApplication& app) {
    // qtbase holds the texts of Core, Gui and Widgets; the file is mapped,
    // not read, so loading it costs next to nothing at start-up.
    const QString name = QStringLiteral("qtbase_pt_BR");
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (!translator->load(name, folder)) {
        delete translator;
        console_line(QStringLiteral("Tradução do Qt não encontrada: %1/%2.qm").arg(folder, name));
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
