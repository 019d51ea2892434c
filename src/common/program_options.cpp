// The programs' help and version (see program_options.h).
#include "common/program_options.h"

#include "common/build_settings.h"

#include <QTextStream>

#include <cstdio>

// Answers help and version requests from the raw command line: the constructor registers both
// options before parse() reads the arguments, and parse() only records unknown options instead of
// ending the program.
ProgramOptions::ProgramOptions(const QStringList& arguments) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    parser.addOption(version);
    parsed = parser.parse(arguments);
}

QString program_usage(const char* program, const QString& description) {
    // The program name is filled in before the description is joined on, so a "%1" inside the
    // description stays as written.
    return QStringLiteral("Uso: %1 [opções] [arquivo.zvcf]\n").arg(QString::fromLatin1(program)) +
           description +
           QStringLiteral("\n"
                          "Opções:\n"
                          "  -h, --help     Mostra esta ajuda e sai.\n"
                          "  -v, --version  Mostra a versão e sai.\n"
                          "\n"
                          "Também aceita as opções do Qt, como -platform offscreen.\n");
}

std::optional<int> answer_help_or_version(int argc, char* argv[], const char* program,
                                          const QString& usage) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The parsed flag isn't consulted: "-platform offscreen -v" leaves it false, yet the version
    // is still printed.
    const ProgramOptions options(arguments);
    QTextStream out(stdout);
    // Help is tested first, so "-v -h" prints only the usage.
    if (options.parser.isSet(options.help)) {
        out << usage;
        return 0;
    }
    if (options.parser.isSet(options.version)) {
        out << program << ' ' << SW_VERSION << '\n';
        return 0;
    }
    return std::nullopt;
}
