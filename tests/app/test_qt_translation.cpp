// Qt's own texts in Portuguese beside the program's: the standard buttons of
// the close question and the file dialogs' captions, in the window that the
// real start-up built. ctest runs this under LANG=C and LANG=pt_BR.UTF-8; the
// texts are the same under both.
#include "app/startup.h"
#include "app/zorvex_connect.h"
#include "support/captions.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestQtTranslation : public QObject {
    Q_OBJECT

public:
    explicit TestQtTranslation(MainWindow& window) : window_(window), ui_(window) {}

private slots:
    void initTestCase() {
        stop_supervision(window_);
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }

    // The run is under the locale its ctest entry names.
    void system_locale_is_the_environments() {
        const QString lang = qEnvironmentVariable("LANG");
        QVERIFY(!lang.isEmpty());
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

    void close_question_buttons() {
        DialogAnswerer answerer;
        QStringList buttons;
        answerer.set_inspector([&](QMessageBox* box) {
            for (const QMessageBox::StandardButton role :
                 {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                buttons << (box->button(role) ? box->button(role)->text() : QStringLiteral("-"));
        });
        answerer.push_button(QMessageBox::Cancel);
        window_.mark_dirty();
        QVERIFY(!window_.close());
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("Alterações não salvas"));
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Sim"), QStringLiteral("&Não"),
                                       QStringLiteral("Cancelar")}));
        QVERIFY(window_.isVisible());
        // Abrir would ask the same question for the setup left unsaved.
        window_.document().is_dirty = false;
    }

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
    void file_dialog_texts() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(QString, accept);
        QStringList seen;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || !seen.isEmpty())
                return;
            seen << dialog->windowTitle();
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
                auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
                seen << (label ? label->text() : QStringLiteral("-"));
            }
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            for (const QDialogButtonBox::StandardButton role :
                 {QDialogButtonBox::Open, QDialogButtonBox::Save, QDialogButtonBox::Cancel})
                if (QPushButton* button = box ? box->button(role) : nullptr)
                    seen << button->text();
            dialog->reject();
        });
        look.start(5);
        window_.findChild<QAction*>(action)->trigger();
        QCOMPARE(
            seen,
            (QStringList{title, QStringLiteral("Procurar em:"), QStringLiteral("&Nome do arquivo:"),
                         QStringLiteral("Arquivos do tipo:"), accept, QStringLiteral("Cancelar")}));
    }

private:
    MainWindow& window_;
    FormView ui_;
};

int main(int argc, char* argv[]) {
    int result = 1;
    std::unique_ptr<TestQtTranslation> test;
    run_zorvex_connect(argc, argv, [&](MainWindow& window) {
        test = std::make_unique<TestQtTranslation>(window);
        // Once the window is shown and the event loop runs.
        QTimer::singleShot(0, qApp, [&] {
            result = QTest::qExec(test.get(), argc, argv);
            window.document().is_dirty = false;
            QCoreApplication::exit(0);
        });
    });
    return result;
}

#include "test_qt_translation.moc"
