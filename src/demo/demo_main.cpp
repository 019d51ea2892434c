// Zorvex Connect in demonstration: the configurator's window with a simulated
// K7Q4X gauge already plugged in, for trying every task without the gauge.
// Qt's own arguments (such as -platform) are taken by the application object;
// the rest are this program's options and a setup file to open.
#include "app/qt_translation.h"
#include "app/startup.h"
#include "app/zorvex_connect.h"
#include "common/build_settings.h"
#include "common/console.h"
#include "common/program_options.h"
#include "common/termination_signals.h"
#include "demo/demo_session.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

namespace {

constexpr const char* PROGRAM = "zorvex-connect-demo";

QString usage() {
    return program_usage(
        PROGRAM, QStringLiteral(
                     "Zorvex Connect em demonstração: um medidor K7Q4X simulado já vem conectado,\n"
                     "com três páginas e parâmetros de exemplo. Tudo funciona como com o medidor:\n"
                     "ler, salvar, páginas, arquivos de configuração, logo e firmware pelo cabo.\n"
                     "O que é salvo nele vale até o programa fechar. Nenhum medidor real é usado.\n"
                     "Um arquivo de configuração dado é aberto como em Arquivo → Abrir.\n"));
}

// What is left once Qt took its own arguments: the exit status when it ends
// the program (a bad option or a second file), or the setup file to open,
// if one is named.
struct CommandLine {
    std::optional<int> status;
    std::optional<QString> setup_file;
};

CommandLine read_command_line(const QStringList& arguments) {
    const ProgramOptions options(arguments);
    QTextStream err(stderr);
    if (!options.parsed) {
        const QStringList unknown = options.parser.unknownOptionNames();
        if (unknown.isEmpty())
            err << PROGRAM << ": " << options.parser.errorText();
        else
            err << PROGRAM << ": opção desconhecida: " << (unknown.first().size() == 1 ? "-" : "--")
                << unknown.first();
        err << "\n\n" << usage();
        return {2, std::nullopt};
    }
    const QStringList files = options.parser.positionalArguments();
    if (files.size() > 1) {
        err << PROGRAM << ": argumento inesperado: " << files.at(1) << "\n\n" << usage();
        return {2, std::nullopt};
    }
    if (files.isEmpty())
        return {};
    return {std::nullopt, QFileInfo(files.first()).absoluteFilePath()};
}

int run_demonstration(int argc, char* argv[]) {
    if (const std::optional<int> status = answer_help_or_version(argc, argv, PROGRAM, usage()))
        return *status;
    register_resources();
    std::optional<PlainX11Images> images(std::in_place);
    QApplication app(argc, argv);
    images.reset();
    install_qt_translation(app);
    const CommandLine command_line = read_command_line(QApplication::arguments());
    if (command_line.status)
        return *command_line.status;
    open_console_log(QString::fromLatin1(PROGRAM));
    set_desktop_names();
    DemoSession session;
    const auto window = session.make_window();
    window->show();
    if (command_line.setup_file)
        open_at_start(*window, *command_line.setup_file);
    return run_event_loop(*window);
}

} // namespace

int main(int argc, char* argv[]) {
    return exit_status(run_demonstration(argc, argv));
}
