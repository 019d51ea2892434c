// Qt's own texts in Portuguese beside the program's: the standard buttons of
// the close question and the file dialogs' captions, in the window that the
// real start-up built. ctest runs this under LANG=C and LANG=pt_BR.UTF-8; the
// texts are the same under both.
#include "app/file_dialogs.h"
#include "app/startup.h"
#include "app/zorvex_connect.h"
#include "support/captions.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/test_ports.h"
#include "support/window_fixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include <mutex>
#include <set>
#include <string>

// Holds the window from main() and reads its widgets through ui_. The dialog tests share one
// pattern: triggering an action does not return until its modal dialog ends, so a timer or an
// answerer set up beforehand reads the dialog from inside and then closes it. The tests share one
// window, so each has to leave it open and without a pending question for the next. The last test
// is defined further down, because it needs the probe and the helpers between.
class TestQtTranslation : public QObject {
    Q_OBJECT

public:
    explicit TestQtTranslation(MainWindow& window) : window_(window), ui_(window) {}

private slots:
    void initTestCase() {
        stop_supervision(window_);
        // A failure in initTestCase makes QtTest skip the test functions, so none of them works on
        // a window that is not on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }

    // The run is under the locale its ctest entry names.
    void system_locale_is_the_environments() {
        const QString lang = qEnvironmentVariable("LANG");
        QVERIFY(!lang.isEmpty());
        // Asks QLocale::system() and not the default locale, which must be pt_BR in both runs.
        // LANG=pt_BR.UTF-8 is cut at the dot to pt_BR, the form that name() returns.
        QCOMPARE(QLocale::system().name(),
                 lang == QLatin1String("C") ? QStringLiteral("C") : lang.section(u'.', 0, 0));
    }

    // The window's own captions pass through no translation.
    void own_texts_as_written() {
        QCOMPARE(window_.windowTitle(), QStringLiteral("Zorvex Connect"));
        QCOMPARE(ui_.label_PagesNumber->text(), QStringLiteral("Páginas:"));
        QCOMPARE(ui_.pushButton_ConfigParameters->text(), QStringLiteral("Configurar Parâmetros"));
        QCOMPARE(without_mnemonic(ui_.menuArquivo->title()), QStringLiteral("Arquivo"));
        QCOMPARE(without_mnemonic(ui_.actionSalvar_Como->text()), QStringLiteral("Salvar Como"));
        QCOMPARE(ui_.label_DeviceConnected->text(), QStringLiteral("Desconectado"));
    }

    // Opens the question by closing a window marked unsaved, copies the button captions while the
    // box is still open, and answers Cancel.
    void close_question_buttons() {
        DialogAnswerer answerer;
        QStringList buttons;
        // The captions must be copied here, as the box is gone once close() returns. A missing
        // button leaves "-" in its place, so the comparison shows which one it was.
        answerer.set_inspector([&](QMessageBox* box) {
            for (const QMessageBox::StandardButton role :
                 {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                buttons << (box->button(role) ? box->button(role)->text() : QStringLiteral("-"));
        });
        // Cancel makes close() return false and keeps the window open, which the later tests
        // depend on.
        answerer.push_button(QMessageBox::Cancel);
        window_.mark_dirty();
        QVERIFY(!window_.close());
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("Alterações não salvas"));
        // Compared with the ampersands, so the keyboard mnemonics of Qt's translation are checked
        // as well.
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Sim"), QStringLiteral("&Não"),
                                       QStringLiteral("Cancelar")}));
        QVERIFY(window_.isVisible());
        // Abrir would ask the same question for the setup left unsaved.
        window_.document().is_dirty = false;
    }

    // A row holds the object name of the action, the dialog's caption and the caption of its
    // accept button, which is the one text that depends on opening or saving.
    void file_dialog_texts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("accept");
        QTest::newRow("Abrir") << "actionAbrir"
                               << "Abrir arquivo"
                               << "&Abrir";
        QTest::newRow("Salvar Como") << "actionSalvar_Como"
                                     << "Salvar como"
                                     << "&Salvar";
    }
    // Triggers the action and expects six texts in a fixed order: title, three labels, accept
    // button, Cancel. They are collected by the timer while trigger() is still running the dialog.
    void file_dialog_texts() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(QString, accept);
        QStringList seen;
        QTimer look;
        // The lambda holds references to local variables. The timer is declared after the list it
        // fills, so it is destroyed first and cannot fire into a dead list.
        connect(&look, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The timer keeps firing, so the early ticks find no dialog or one not yet visible and
            // leave. Once something is in seen, later ticks do nothing.
            if (!dialog || !dialog->isVisible() || !seen.isEmpty())
                return;
            seen << dialog->windowTitle();
            // These are the object names inside Qt's own widget dialog. A label that is not found
            // gives "-" and fails the comparison instead of dereferencing null.
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
                auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
                seen << (label ? label->text() : QStringLiteral("-"));
            }
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            // A dialog has either Open or Save, and the missing one is skipped without a trace, so
            // the accept caption lands just before Cancel in both rows.
            for (const QDialogButtonBox::StandardButton role :
                 {QDialogButtonBox::Open, QDialogButtonBox::Save, QDialogButtonBox::Cancel})
                if (QPushButton* button = box ? box->button(role) : nullptr)
                    seen << button->text();
            // Ends the dialog with nothing chosen, which lets trigger() return.
            dialog->reject();
        });
        look.start(5);
        window_.findChild<QAction*>(action)->trigger();
        QCOMPARE(
            seen,
            (QStringList{title, QStringLiteral("Procurar em:"), QStringLiteral("&Nome do arquivo:"),
                         QStringLiteral("Arquivos do tipo:"), accept, QStringLiteral("Cancelar")}));
    }

    void file_dialog_has_no_english_left_data();
    void file_dialog_has_no_english_left();

private:
    // Only referenced: the window belongs to the start-up code that passed it to main()'s
    // callback.
    MainWindow& window_;
    FormView ui_;
};

namespace {

// Records every text Qt asks to have translated while it is installed, and
// translates none of them (the translators installed before it answer).
// Qt's file list asks from a thread of its own.
class TranslationProbe : public QTranslator {
public:
    // The defaulted comparison orders by context, then source, then disambiguation, as std::set
    // needs. A text asked for many times is kept once.
    struct Asked {
        std::string context, source, disambiguation;
        auto operator<=>(const Asked&) const = default;
    };

    // A QTranslator without loaded data reports itself empty, and this one loads none, so the
    // answer is overridden.
    bool isEmpty() const override { return false; }
    // Qt asks the translator installed last first, so the probe sees a lookup before any other
    // translator can answer it. The method is const in Qt, hence the mutable members.
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int) const override {
        // Null or empty sources are left out. A null disambiguation is stored as an empty string
        // and turned back into null when the lookups are repeated.
        if (context && source && *source) {
            const std::lock_guard lock(mutex_);
            asked_.insert({context, source, disambiguation ? disambiguation : ""});
        }
        // A null string tells Qt to go on to the next translator.
        return {};
    }
    // Returns a copy made under the lock, so the caller can loop over it while other threads still
    // ask.
    std::set<Asked> asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::set<Asked> asked_;
};

// Captions and sources may differ only in their mnemonic: "&Abrir" and "Abrir" both become
// "Abrir".
QString without_ampersands(QString text) {
    return text.remove(u'&');
}

// Every text the dialog shows or says: captions, tips, names for screen
// readers, entries of its lists and menus, its file list's cells and headers.
QStringList texts_of(QFileDialog& dialog) {
    QStringList out{dialog.windowTitle()};
    // The search is recursive, so widgets nested inside the dialog's panels are included.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        out << widget->toolTip() << widget->whatsThis() << widget->statusTip()
            << widget->accessibleName() << widget->accessibleDescription();
        if (auto* label = qobject_cast<QLabel*>(widget))
            out << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            out << button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            out << edit->placeholderText();
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            // Only the rows under the view's root are read, which for a file list is the folder on
            // show and not the whole file system model.
            const QModelIndex root = view->rootIndex();
            for (int column = 0; column < model->columnCount(root); ++column)
                out << model->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < model->rowCount(root); ++row)
                for (int column = 0; column < model->columnCount(root); ++column) {
                    const QModelIndex index = model->index(row, column, root);
                    out << index.data().toString() << index.data(Qt::ToolTipRole).toString();
                }
        }
    }
    // Actions are not widgets, so the loop above does not meet them.
    for (QAction* action : dialog.findChildren<QAction*>())
        out << action->text() << action->toolTip() << action->statusTip();
    // Most widgets have no tip or description. A null QString equals an empty one, so this call
    // drops both kinds.
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}

// The row of `name` in the dialog's detailed file list: name, size, kind,
// date.
QStringList row_of(QFileDialog& dialog, const QString& name) {
    // Returns an empty list while the tree or the row is missing. The test below polls it until
    // the list has four cells.
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return {};
    const QModelIndex root = tree->rootIndex();
    for (int row = 0; row < tree->model()->rowCount(root); ++row) {
        if (tree->model()->index(row, 0, root).data().toString() != name)
            continue;
        QStringList cells;
        // A found row gives four entries even if a cell is still blank, so a size of 4 means that
        // the row exists and not that it is filled.
        for (int column = 0; column < 4; ++column)
            cells << tree->model()->index(row, column, root).data().toString();
        return cells;
    }
    return {};
}

} // namespace

// The third action opens the picture dialog, which lists other files than the two setup dialogs.
void TestQtTranslation::file_dialog_has_no_english_left_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Abrir") << "actionAbrir";
    QTest::newRow("Salvar Como") << "actionSalvar_Como";
    QTest::newRow("Alterar foto") << "actionAlterar_foto";
}

// Qt's own dialog, with every entry of its list in view: any text Qt asked
// to be translated that no translation has, and that the dialog shows, is
// English left on the screen; the sizes and dates read as Brazilian
// Portuguese writes them, whatever the system's locale.
void TestQtTranslation::file_dialog_has_no_english_left() {
    QFETCH(QString, action);
    QCOMPARE(QLocale().name(), QStringLiteral("pt_BR"));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("pasta")));
    // Noise, so that the picture's size has a fraction.
    QImage noise(300, 200, QImage::Format_RGB32);
    // Noise compresses badly, so the PNG stays large. Pixel (1, 0), for example, gets 7919 % 256 =
    // 239 for red, 0 for green and 1 for blue.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y,
                           qRgb((x * 7919 + y * 104729) % 256, (x * y) % 256, (x + y * 31) % 256));
    const QString picture = folder.filePath(QStringLiteral("logo.png"));
    QVERIFY(noise.save(picture));
    const QString setup = folder.filePath(QStringLiteral("carro.zvcf"));
    QFile file(setup);
    // The file has to exist beforehand: it is the row to look for in the setup dialogs and the
    // file that the save dialog is asked to overwrite.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\"pages\": {\"page_qtd\": 1}}") > 0);
    file.close();
    const bool pictures = action == QLatin1String("actionAlterar_foto");
    // The path names a file "x" that is not created here. What counts is its folder, where the
    // dialog must open for the expected rows to turn up.
    remember_folder(pictures ? FileKind::Picture : FileKind::Setup,
                    folder.filePath(QStringLiteral("x")));
    const QString shown_file = pictures ? QStringLiteral("logo.png") : QStringLiteral("carro.zvcf");

    TranslationProbe probe;
    // Installed just before the dialog is built, because Qt asks for most of the texts during
    // construction.
    QCoreApplication::installTranslator(&probe);
    QStringList texts;
    QStringList folder_row, file_row;
    QStringList box;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // texts doubles as the mark that the dialog has been read, so later ticks leave at once.
        if (!dialog || !dialog->isVisible() || !texts.isEmpty())
            return;
        // The rows are read from the tree view, which belongs to the detailed mode.
        dialog->setViewMode(QFileDialog::Detail);
        // The rows are checked below, whatever came of the wait.
        (void)QTest::qWaitFor(
            [&] {
                return row_of(*dialog, shown_file).size() == 4 &&
                       row_of(*dialog, QStringLiteral("pasta")).size() == 4;
            },
            5000);
        folder_row = row_of(*dialog, QStringLiteral("pasta"));
        file_row = row_of(*dialog, shown_file);
        texts = texts_of(*dialog);
        if (dialog->acceptMode() == QFileDialog::AcceptSave) {
            // Saving over a file asks first, in Qt's own box.
            QTimer answer;
            // accept() does not return while the overwrite question is open, so a second timer has
            // to read and answer it from within.
            connect(&answer, &QTimer::timeout, dialog, [&] {
                for (QMessageBox* question : dialog->findChildren<QMessageBox*>()) {
                    if (!question->isVisible())
                        continue;
                    box << question->text();
                    for (QAbstractButton* button : question->buttons())
                        box << button->text();
                    // No leaves the file as it was and returns to the dialog, which the reject()
                    // below then closes.
                    question->done(QMessageBox::No);
                }
            });
            answer.start(10);
            dialog->selectFile(setup);
            // QFileDialog declares accept() protected, while QDialog has it public. The call is
            // virtual, so QFileDialog's version still runs.
            static_cast<QDialog*>(dialog)->accept();
        }
        dialog->reject();
    });
    look.start(5);
    window_.session().serial = std::make_shared<RecordingPort>();
    window_.findChild<QAction*>(action)->trigger();
    // Reset before the checks, since a failing QVERIFY returns from the function at once.
    window_.session().serial.reset();
    look.stop();
    // Removed before the lookups below, which would otherwise be recorded too.
    QCoreApplication::removeTranslator(&probe);
    QVERIFY(!texts.isEmpty());
    // The texts of the overwrite question go through the same search for English.
    texts << box;

    // Texts Qt asked for that neither its translation nor the program has.
    QTranslator qt_file;
    QVERIFY(qt_file.load(QStringLiteral("qtbase_pt_BR"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QStringList english;
    for (const TranslationProbe::Asked& asked : probe.asked()) {
        const char* context = asked.context.c_str();
        const char* disambiguation =
            asked.disambiguation.empty() ? nullptr : asked.disambiguation.c_str();
        const QString source = QString::fromStdString(asked.source);
        // A result that differs from the source is a translation. Some words are the same in both
        // languages, so the Qt file is also asked directly: an entry equal to its source still
        // counts as translated.
        if (QCoreApplication::translate(context, asked.source.c_str(), disambiguation) != source ||
            !qt_file.translate(context, asked.source.c_str(), disambiguation).isEmpty())
            continue;
        // The source as a pattern: its %1 and the like stand for anything.
        QString pattern = QRegularExpression::escape(without_ampersands(source));
        pattern.replace(QRegularExpression(QStringLiteral("%\\d")), QStringLiteral(".*"));
        // A source with no two letters in a row, such as "%1", holds no word that could be
        // English.
        if (!source.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
            continue;
        // Anchored, so a source has to match a shown text in full and not just a part of it.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
        for (const QString& text : texts)
            if (whole.match(without_ampersands(text)).hasMatch())
                english
                    << QStringLiteral("%1 \"%2\"").arg(QString::fromStdString(asked.context), text);
    }
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(", "))));
    // Only the save branch fills box: first the question, then its two buttons.
    if (!box.isEmpty())
        QCOMPARE(box, (QStringList{QStringLiteral("%1 já existe.\nDeseja substituí-la?")
                                       .arg(QStringLiteral("carro.zvcf")),
                                   QStringLiteral("&Sim"), QStringLiteral("&Não")}));

    // The kinds, sizes and dates of the list.
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    // value() gives an empty string for a missing cell, so a row that never came fails the
    // comparison instead of going out of range.
    QCOMPARE(folder_row.value(2), QStringLiteral("Pasta"));
    QCOMPARE(folder_row.value(3),
             portuguese.toString(QFileInfo(folder.filePath(QStringLiteral("pasta"))).lastModified(),
                                 QLocale::ShortFormat));
    const QFileInfo info(folder.filePath(shown_file));
    // carro.zvcf holds 26 bytes and reads as a whole number. The noise picture is the one that
    // shows the decimal separator.
    QCOMPARE(file_row.value(1), portuguese.formattedDataSize(info.size()));
    QCOMPARE(file_row.value(2), QMimeDatabase().mimeTypeForFile(info).comment());
    QCOMPARE(file_row.value(3), portuguese.toString(info.lastModified(), QLocale::ShortFormat));
}

// Lets the real start-up build the window and runs the tests inside its event loop. result starts
// at 1, so the program reports failure if the callback or the queued run never happens.
int main(int argc, char* argv[]) {
    int result = 1;
    std::unique_ptr<TestQtTranslation> test;
    run_zorvex_connect(argc, argv, [&](MainWindow& window) {
        test = std::make_unique<TestQtTranslation>(window);
        // Once the window is shown and the event loop runs.
        QTimer::singleShot(0, qApp, [&] {
            result = QTest::qExec(test.get(), argc, argv);
            // Clears the unsaved mark so that quitting brings up no question that nobody would
            // answer.
            window.document().is_dirty = false;
            // Ends the event loop only. The outcome of the tests travels in result.
            QCoreApplication::exit(0);
        });
    });
    return result;
}

#include "test_qt_translation.moc"
