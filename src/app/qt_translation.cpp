// Qt's Brazilian Portuguese translation. The program's own texts are written
// in Portuguese and pass through no translation; this one covers only what
// Qt itself shows (its contexts are Qt's class names).
#include "app/qt_translation.h"

#include "common/console.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

// The texts Qt shows that its own Portuguese file lacks: the kinds of entry
// of Qt's file dialog (its Tipo column), whose context was renamed in Qt 6.
// Asked for from the file list's own thread too: a fixed table, read only.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        struct Entry {
            const char* source;
            const char* text;
        };
        static constexpr Entry ENTRIES[] = {
            {"Drive", "Unidade"},        {"File", "Arquivo"},
            {"Folder", "Pasta"},         {"File Folder", "Pasta de arquivos"},
            {"Shortcut", "Atalho"},      {"Alias", "Apelido"},
            {"Unknown", "Desconhecido"},
        };
        for (const Entry& entry : ENTRIES)
            if (std::strcmp(source, entry.source) == 0)
                return QString::fromUtf8(entry.text);
        return {};
    }
};

} // namespace

bool install_qt_translation(QCoreApplication& app) {
    // Numbers, dates and the file kinds that Qt words after the default
    // locale (a file's kind in the file dialog) read as Brazilian Portuguese
    // too.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Asked after Qt's own file, which comes first once installed.
    QCoreApplication::installTranslator(new MissingQtTexts(&app));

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
