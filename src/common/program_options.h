// The two options both programs answer themselves, for packagers and
// support: -h/--help and -v/--version. Everything else on the command line is
// Qt's (-platform offscreen, -style fusion, -reverse) or a setup file.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

// The program's own options, parsed from `arguments` (program name first).
// A word after a single dash is one option, as Qt reads its own: -reverse
// is Qt's, not -r -e -v -e -r -s -e.
struct ProgramOptions {
    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda e sai.")};
    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Mostra a versão e sai.")};
    // Whether every option was one of the two.
    bool parsed = false;

    explicit ProgramOptions(const QStringList& arguments);
};

// The help text: the usage line, `description` (whole lines) and the options.
QString program_usage(const char* program, const QString& description);

// Help and version need no display (over SSH, say): asked for anywhere on
// the command line, `usage` or "PROGRAM VERSION" is printed before the
// application object, and so the platform, exists; the exit status then.
// Nothing when neither is asked for. Qt's own options change nothing here.
std::optional<int> answer_help_or_version(int argc, char* argv[], const char* program,
                                          const QString& usage);
