// Zorvex Connect in demonstration: the configurator's window with a simulated
// K7Q4X gauge already plugged in, for trying every task without the gauge.
// Qt's own arguments (such as -platform) are taken by the application object;
// the rest are this program's options.
#include "app/qt_translation.h"
#include "app/zorvex_connect.h"
#include "common/console.h"
#include "demo/demo_session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

constexpr const char* PROGRAM = "zorvex-connect-demo";

QString usage() {
    return QStringLiteral(
               "Uso: %1 [opções]\n"
               "Zorvex Connect em demonstração: um medidor K7Q4X simulado já vem conectado,\n"
               "com três páginas e parâmetros de exemplo. Tudo funciona como com o medidor:\n"
               "ler, salvar, páginas, arquivos de configuração, logo e firmware pelo cabo.\n"
               "O que é salvo nele vale até o programa fechar. Nenhum medidor real é usado.\n"
               "\n"
               "Opções:\n"
               "  -h, --help     Mostra esta ajuda e sai.\n"
               "  -v, --version  Mostra a versão e sai.\n"
               "\n"
               "Também aceita as opções do Qt, como -platform offscreen.\n")
        .arg(QString::fromLatin1(PROGRAM));
}

// The exit status when the command line ends the program (help, version or a
// bad option), or nothing when the demonstration is to run.
std::optional<int> handle_command_line(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda e sai."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Mostra a versão e sai."));
    parser.addOption(help);
    parser.addOption(version);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            err << PROGRAM << ": " << parser.errorText();
        else
            err << PROGRAM << ": opção desconhecida: " << (unknown.first().size() == 1 ? "-" : "--")
                << unknown.first();
        err << "\n\n" << usage();
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << PROGRAM << ": argumento inesperado: " << parser.positionalArguments().first()
            << "\n\n"
            << usage();
        return 2;
    }
    if (parser.isSet(help)) {
        out << usage();
        return 0;
    }
    if (parser.isSet(version)) {
        out << PROGRAM << ' ' << SW_VERSION << '\n';
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    register_resources();
    QApplication app(argc, argv);
    install_qt_translation(app);
    if (const std::optional<int> status = handle_command_line(QApplication::arguments()))
        return *status;
    open_console_log(QString::fromLatin1(PROGRAM));
    DemoSession session;
    const auto window = session.make_window();
    window->show();
    return app.exec();
}
