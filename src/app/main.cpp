// Zorvex Connect: the configurator of the K7Q4X dashboard gauge. Its own
// options are only help and version (common/program_options.h); the rest of
// the command line is Qt's and a setup file to open.
#include "app/startup.h"
#include "common/console.h"
#include "common/program_options.h"
#include "common/termination_signals.h"

namespace {

constexpr const char* PROGRAM = "zorvex-connect";

QString usage() {
    return program_usage(
        PROGRAM,
        QStringLiteral(
            "Zorvex Connect, o configurador do medidor K7Q4X: encontra o medidor na USB,\n"
            "lê e grava seus parâmetros e páginas, guarda configurações em arquivos .zvcf,\n"
            "envia o logo do dono e atualiza o firmware.\n"
            "Um arquivo de configuração dado é aberto como em Arquivo → Abrir.\n"
            "Sem o medidor, zorvex-connect-demo mostra tudo com um medidor simulado.\n"));
}

} // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = answer_help_or_version(argc, argv, PROGRAM, usage()))
        return *status;
    open_console_log(QString::fromLatin1(PROGRAM));
    return exit_status(run_zorvex_connect(argc, argv));
}
