// The DFU update: the workflow against a real HTTPS update host with a
// scripted dfu-util (tests/support/fake_dfu_util, set as the tool through
// the test-only path override) and with the real dfu-util placed by the
// build beside this executable (tools/dfu-util), which finds no DFU device;
// and the BOOT action of the window against the gauge simulator.
//
// Every run's temporary directory is made under a private TMPDIR, so
// "removed on every way out" is checked by that folder being empty.
#include "app/xmodem_progress_dialog.h"
#include "app/zorvex_connect.h"
#include "device/zorvex_params.h"
#include "firmware/http_client.h"
#include "firmware/zorvex_dfu.h"
#include "link/device_access.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/test_ports.h"
#include "support/update_host.h"
#include "support/window_fixtures.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <stdexcept>

namespace {

// The bytes begin 7, 138, 13 (2 * 131 + 7 = 269, less 256). Because 131 is odd, each run of 256
// bytes holds every byte value once, zero, CR and LF among them, so a transfer that cuts at a zero
// or rewrites line ends shows up in the comparison.
QByteArray pattern_bytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// An undefined value leaves the member out of the document. Anything else, a number included, goes
// in as it is, which lets the rows try an address of the wrong type.
QByteArray versions_with(const QJsonValue& download_url) {
    QJsonObject document{{QStringLiteral("Model"), QStringLiteral("K7Q4X")},
                         {QStringLiteral("LatestVersion"), QStringLiteral("2.4.0")}};
    if (!download_url.isUndefined())
        document.insert(QStringLiteral("DownloadUrl"), download_url);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

struct Outcome {
    QString result; // "ok", the DFUWorkflowError text, or "other: " and the error text
    // One entry for each report, the stage text, a space and the percent, as in "Gravando
    // firmware... 50".
    QStringList stages;
};

} // namespace

// The tests share settings that hold for the whole process: the update host, the timings, the
// tool's path and the environment. init() sets the first three afresh and writes a default script
// before each test, so a test may change them without putting them back.
class TestDfu : public QObject {
    Q_OBJECT

    UpdateHost host;
    QTemporaryDir work;    // fake tool, its scripts and records
    // Kept apart from the working directory because it must be empty after each test, while the
    // other holds the fake tool and its script throughout.
    QTemporaryDir run_tmp; // TMPDIR of the workflow's own temporary directories
    QString fake_tool;
    // The size matters to the rows further down: "5000 de 10000 bytes" is half of this image.
    QByteArray image = pattern_bytes(10000);

    // Nothing here creates this directory. init() removes it, and the fake tool leaves its
    // arguments and its copy of the image there when it runs.
    QString record_dir() const { return work.filePath(QStringLiteral("record")); }

    // The steps the fake tool plays on its next run.
    void script(const QJsonArray& steps) {
        const QString path = work.filePath(QStringLiteral("script.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(steps).toJson());
        // Closed before the tool is started, so that the whole script is on the disk when the tool
        // opens it.
        file.close();
        // The tool inherits the environment of this process at its start, so a script has to be
        // set before run() is called.
        qputenv("FAKE_DFU_UTIL_SCRIPT", path.toLocal8Bit());
    }
    // The short form for a tool that says one thing and ends. For "Erase 5%" and 0 the script is
    // [["out", "Erase 5%"], ["exit", 0]].
    void script_output(const QString& out, int exit_code) {
        script(QJsonArray{QJsonArray{QStringLiteral("out"), out},
                          QJsonArray{QStringLiteral("exit"), exit_code}});
    }

    // Runs the whole workflow in the calling thread and turns each way out into a value. `also`
    // lets a test act at the moment a stage is reported.
    Outcome run(const StageCallback& also = {}) {
        // Filled by reference from the callback, so the stages reported before an exception are
        // still in the value that is returned.
        Outcome outcome;
        try {
            run_dfu_update([&](const QString& stage, int percent) {
                outcome.stages.append(QStringLiteral("%1 %2").arg(stage).arg(percent));
                if (also)
                    also(stage, percent);
            });
            // Reached when run_dfu_update returns without throwing, which is how it tells success.
            outcome.result = QStringLiteral("ok");
        } catch (const DFUWorkflowError& e) {
            // The workflow's own error keeps its bare text, while the handler below puts "other: "
            // in front. The tests tell by that prefix which of the two kinds was thrown, so this
            // handler has to stay first.
            outcome.result = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            outcome.result = QStringLiteral("other: ") + QString::fromUtf8(e.what());
        }
        return outcome;
    }

    // The stages after the download, where the tool's lines come in.
    static QStringList tool_stages(const Outcome& outcome) {
        // The report at 0 marks the end of the download; what follows it is the tool's. A run that
        // failed earlier has no such entry and gives an empty list, the same as a tool without
        // progress, so the callers compare the result as well.
        const qsizetype at = outcome.stages.indexOf(QStringLiteral("Aguardando DFU... 0"));
        return at < 0 ? QStringList() : outcome.stages.mid(at + 1);
    }

    // Tells of the current test alone, because init() has removed the record of the one before.
    bool tool_ran() const {
        return QFile::exists(QDir(record_dir()).filePath(QStringLiteral("args.json")));
    }

    bool temp_dirs_gone() const {
        // Hidden entries count too, so a leftover whose name starts with a dot is not missed.
        return QDir(run_tmp.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
            .isEmpty();
    }

private slots:
    void initTestCase() {
        QVERIFY2(host.start(), qPrintable(host.error()));
        QVERIFY(work.isValid() && run_tmp.isValid());
        host.put(QStringLiteral("/fw/K7Q4X_2_4_0.bin"), image);
        host.put(QStringLiteral("/fw/IMAGE.BIN"), image);
        host.put(QStringLiteral("/fw/empty.bin"), QByteArray());
        // A copy in the working directory, so that its permissions can be set without touching the
        // source tree.
        fake_tool = work.filePath(QStringLiteral("dfu-util"));
        QVERIFY(QFile::copy(QFINDTESTDATA("support/fake_dfu_util"), fake_tool));
        // The execute bit is set explicitly and does not depend on how the source file was checked
        // out.
        QVERIFY(QFile::setPermissions(fake_tool,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("FAKE_DFU_UTIL_RECORD", record_dir().toLocal8Bit());
        // Qt takes the place for temporary directories from this variable, so from here on a
        // QTemporaryDir made without a template lands in run_tmp, including one made by a test
        // itself.
        qputenv("TMPDIR", run_tmp.path().toLocal8Bit());
    }
    void init() {
        // Repeated before each test, along with an empty request list, so that the counts of
        // requests start from zero.
        host.use();
        host.clear_requests();
        host.set_versions(versions_with(host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin"))));
        UpdateTimings timings;
        // No pause for a boot loader to appear, since the fake tool is ready at once. The built-in
        // wait would add a second to each run.
        timings.dfu_wait_ms = 0;
        timings.versions_timeout_ms = 3000;
        timings.download_timeout_ms = 3000;
        set_update_timings_for_tests(timings);
        set_dfu_util_path_for_tests(fake_tool);
        // Without this, tool_ran() would still find the arguments of an earlier test and report a
        // run that did not happen.
        QDir(record_dir()).removeRecursively();
        // The default is a tool that prints nothing and ends with 0, which the workflow counts as
        // success. Tests that care about the output write their own script over it.
        script_output(QString(), 0);
    }
    // Runs after each row of a data-driven test as well, so a directory left behind is reported on
    // the row that left it.
    void cleanup() { QVERIFY2(temp_dirs_gone(), "a temporary directory was left behind"); }
    void cleanupTestCase() {
        UpdateHost::release();
        // An empty path gives the choice back to the built-in one, as the test of the build's own
        // copy shows.
        set_dfu_util_path_for_tests({});
        set_update_timings_for_tests({});
    }

    void constants_are_the_built_in_ones() {
        QCOMPARE(QString::fromLatin1(USER_AGENT), QStringLiteral("ZorvexConnect/1.0"));
        QVERIFY(VERSIONS_URL.endsWith(QStringLiteral("/binarinhos/K7Q4X/versions.json")));
        // The constant keeps the built-in address, while the function follows the host set by
        // init(). Only the path is the same in both.
        QCOMPARE(versions_url(),
                 host.base_url() + QStringLiteral("/binarinhos/K7Q4X/versions.json"));
        // The numbers are checked twice: here as the defaults of the struct, and below as what is
        // in force once the override is cleared. init() has set shorter ones, so the second check
        // would fail without the reset.
        const UpdateTimings defaults;
        QCOMPARE(defaults.release_check_timeout_ms, 5000);
        QCOMPARE(defaults.versions_timeout_ms, 10000);
        QCOMPARE(defaults.download_timeout_ms, 30000);
        QCOMPARE(defaults.dfu_wait_ms, 1000);
        QCOMPARE(defaults.dfu_silence_timeout_ms, 120000);
        QCOMPARE(VERSIONS_TOTAL_TIMEOUT_FACTOR, 3);
        QCOMPARE(VERSIONS_MAX_BYTES, qint64(1048576));
        QCOMPARE(FIRMWARE_MAX_BYTES, qint64(16777216));
        // What the program runs with when no test has set anything.
        set_update_timings_for_tests({});
        QCOMPARE(update_timings().release_check_timeout_ms, 5000);
        QCOMPARE(update_timings().versions_timeout_ms, 10000);
        QCOMPARE(update_timings().download_timeout_ms, 30000);
        QCOMPARE(update_timings().dfu_wait_ms, 1000);
        QCOMPARE(update_timings().dfu_silence_timeout_ms, 120000);
        QCOMPARE(BASE_DIR(), QCoreApplication::applicationDirPath());
    }

    void dfu_util_path_is_the_builds_own_copy_beside_the_executable() {
        // init() has put the fake tool in place; the empty path takes it away again for this test.
        set_dfu_util_path_for_tests({});
        QCOMPARE(DFU_UTIL_PATH(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/tools/dfu-util"));
        const QFileInfo tool(DFU_UTIL_PATH());
        QVERIFY2(tool.exists() && tool.isExecutable(), qPrintable(tool.filePath()));
    }

    void run_reports_stages_and_runs_tool_with_exact_arguments() {
        ConsoleCapture console;
        script_output(QStringLiteral("Download\t[====] 100%\n"), 0);
        const Outcome outcome = run();
        QCOMPARE(outcome.result, QStringLiteral("ok"));

        // Fetch, download at 0 and then its percents, wait, tool, done.
        QCOMPARE(outcome.stages.value(0), QStringLiteral("Buscando firmware... 0"));
        QCOMPARE(outcome.stages.value(1), QStringLiteral("Baixando firmware... 0"));
        const qsizetype wait_at = outcome.stages.indexOf(QStringLiteral("Aguardando DFU... 0"));
        // Entries 0 and 1 are the two opening stages, so a place above 2 means that at least one
        // percent was reported in between. It also catches the -1 of a stage that never came.
        QVERIFY(wait_at > 2);
        int last = 0;
        for (qsizetype i = 2; i < wait_at; ++i) {
            QVERIFY(outcome.stages[i].startsWith(QStringLiteral("Baixando firmware... ")));
            // The percent is the part after the last space; the stage text has spaces of its own.
            const int percent = outcome.stages[i].section(QLatin1Char(' '), -1).toInt();
            // Equal values are allowed, since two pieces of the image may round to the same
            // percent, but a step back is not.
            QVERIFY(percent >= last);
            last = percent;
        }
        QCOMPARE(last, 100);
        QCOMPARE(tool_stages(outcome), (QStringList{QStringLiteral("Gravando firmware... 100"),
                                                    QStringLiteral("Concluído 100")}));

        QFile args(QDir(record_dir()).filePath(QStringLiteral("args.json")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QJsonArray given = QJsonDocument::fromJson(args.readAll()).array();
        QCOMPARE(given.size(), 6);
        QCOMPARE(given[0].toString(), QStringLiteral("-a"));
        QCOMPARE(given[1].toString(), QStringLiteral("0"));
        QCOMPARE(given[2].toString(), QStringLiteral("-s"));
        QCOMPARE(given[3].toString(), QStringLiteral("0x08000000:leave"));
        QCOMPARE(given[4].toString(), QStringLiteral("-D"));
        // Used just to take the path apart. The file itself is gone by now.
        const QFileInfo firmware(given[5].toString());
        QCOMPARE(firmware.fileName(), QStringLiteral("fw.bin"));
        QVERIFY(firmware.absolutePath().startsWith(run_tmp.path()));
        // The whole directory has been removed, not the image alone.
        QVERIFY(!firmware.dir().exists());

        // The copy that the fake tool made while it ran. The workflow has deleted its own file, so
        // this is the one way left to see what would have been flashed.
        QFile copy(QDir(record_dir()).filePath(QStringLiteral("image.bin")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), image);

        // Requests: the document with both headers, the image with the agent only.
        const QList<UpdateHost::Request> requests = host.requests();
        // Exactly two: nothing is asked twice, and no probing request goes before the download.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, QStringLiteral("/binarinhos/K7Q4X/versions.json"));
        QCOMPARE(requests[0].header(QStringLiteral("User-Agent")),
                 QStringLiteral("ZorvexConnect/1.0"));
        QCOMPARE(requests[0].header(QStringLiteral("Accept")), QStringLiteral("application/json"));
        QCOMPARE(requests[1].path, QStringLiteral("/fw/K7Q4X_2_4_0.bin"));
        QCOMPARE(requests[1].header(QStringLiteral("User-Agent")),
                 QStringLiteral("ZorvexConnect/1.0"));
        QVERIFY(!requests[1].has_header(QStringLiteral("Accept")));

        // The line end is cut off, while the tab inside the line is kept as the tool wrote it.
        QCOMPARE(console.lines(), QStringList{QStringLiteral("[DFU] Download\t[====] 100%")});
    }

    void run_follows_tool_output_data() {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QStringList>("stages");
        QTest::addColumn<QStringList>("console");
        QTest::addColumn<QString>("result");

        // Templates for the expected stages: erase.arg(10) gives "Apagando flash... 10", in the
        // form that run() records.
        const QString erase = QStringLiteral("Apagando flash... %1");
        const QString write = QStringLiteral("Gravando firmware... %1");
        const QString done = QStringLiteral("Concluído 100");

        // A progress bar redraws its line with CR and sends no LF. A reader that split at LF alone
        // would get the five lines as one, with a single percent. The last line also shows that
        // text after the percent does no harm.
        QTest::newRow("progress lines ended by CR alone")
            << "Erase   \t[=   ]  10%\rErase   \t[====] 100%\rDownload\t[=   ]   5%\r"
               "Download\t[==  ]  50%\rDownload\t[====] 100%     10000 bytes\r"
            << "" << 0 << QStringList{erase.arg(10), erase.arg(100), write.arg(5),
                                      write.arg(50), write.arg(100), done}
            << QStringList{"[DFU] Erase   \t[=   ]  10%", "[DFU] Erase   \t[====] 100%",
                           "[DFU] Download\t[=   ]   5%", "[DFU] Download\t[==  ]  50%",
                           "[DFU] Download\t[====] 100%     10000 bytes"}
            << "ok";
        // The spaces around a line are cut off before it is read and printed. The empty piece
        // between CR and LF and the line of spaces produce no output.
        QTest::newRow("indented lines, CR LF and blank lines")
            << "  Erase 30%\r\n\r\n\t Download 40%  \r\n   \n"
            << "" << 0 << QStringList{erase.arg(30), write.arg(40), done}
            << QStringList{"[DFU] Erase 30%", "[DFU] Download 40%"} << "ok";
        QTest::newRow("several percentages report the first")
            << "Download 12% of 100%\n"
            << "" << 0 << QStringList{write.arg(12), done}
            << QStringList{"[DFU] Download 12% of 100%"} << "ok";
        // Without a finished download the exit code decides: 99 % and code 74 is a failure, and no
        // closing stage is reported.
        QTest::newRow("99 % then an error code")
            << "Download [===] 99%\n"
            << "" << 74 << QStringList{write.arg(99)} << QStringList{"[DFU] Download [===] 99%"}
            << "Falha no DFU (code=74)";
        // The opposite case: once Download has reached 100 % the error code no longer counts. With
        // ":leave" the device quits its boot loader after the last byte, so the status request
        // that follows can fail although the image is written.
        QTest::newRow("100 % then an error code")
            << "Download [====] 100%\rdfu-util: Error during download get_status\n"
            << "" << 251 << QStringList{write.arg(100), done}
            << QStringList{"[DFU] Download [====] 100%",
                           "[DFU] dfu-util: Error during download get_status"}
            << "ok";
        // Code 0 is enough for success even when no percent was seen. The closing stage is then
        // the sole report.
        QTest::newRow("no progress and exit 0")
            << "dfu-util 0.11\n\nCopyright 2005-2009\n"
            << "" << 0 << QStringList{done}
            << QStringList{"[DFU] dfu-util 0.11", "[DFU] Copyright 2005-2009"} << "ok";
        QTest::newRow("no progress and an error code")
            << ""
            << "dfu-util: No DFU capable USB device available\n"
            << 74 << QStringList{}
            << QStringList{"[DFU] dfu-util: No DFU capable USB device available"}
            << "Falha no DFU (code=74)";
        // The refused access in the output adds the hint, once, after the tool's last line and
        // without the "[DFU]" mark. The error itself stays the same as without the hint.
        QTest::newRow("boot loader refused for lack of access: the hint follows")
            << ""
            << "dfu-util: Cannot open DFU device 0483:df11 found on devnum 7 "
               "(LIBUSB_ERROR_ACCESS)\ndfu-util: No DFU capable USB device available\n"
            << 74 << QStringList{}
            << QStringList{"[DFU] dfu-util: Cannot open DFU device 0483:df11 found on devnum 7 "
                           "(LIBUSB_ERROR_ACCESS)",
                           "[DFU] dfu-util: No DFU capable USB device available",
                           device_access_hint()}
            << "Falha no DFU (code=74)";
        // The word alone is no progress. The 5 is not taken for a percent, because no percent sign
        // follows it.
        QTest::newRow("Download without a percent sign")
            << "Download\tbegins 5\nDownload done.\n"
            << "" << 0 << QStringList{done}
            << QStringList{"[DFU] Download\tbegins 5", "[DFU] Download done."} << "ok";
        // The line has to begin with Erase or Download, capitals included. "Erased 70%" does begin
        // with Erase and therefore counts.
        QTest::newRow("other words first are never parsed")
            << "Status: Download 50%\ndownload 60%\nErased 70%\n"
            << "" << 0 << QStringList{erase.arg(70), done}
            << QStringList{"[DFU] Status: Download 50%", "[DFU] download 60%", "[DFU] Erased 70%"}
            << "ok";
        // The Download line arrives on standard error and is still read as progress. It is also
        // what turns exit code 1 into a success.
        QTest::newRow("standard error is merged into the same lines")
            << "Erase 100%\n"
            << "Download 100%\n"
            << 1 << QStringList{erase.arg(100), write.arg(100), done}
            << QStringList{"[DFU] Erase 100%", "[DFU] Download 100%"} << "ok";
        // The rest that is left when the tool ends is treated as a line. Without that, the 100 %
        // would be lost.
        QTest::newRow("last line without an ending") << "Download 100%"
                                                     << "" << 0 << QStringList{write.arg(100), done}
                                                     << QStringList{"[DFU] Download 100%"} << "ok";
    }
    void run_follows_tool_output() {
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, exit_code);
        QFETCH(QStringList, stages);
        QFETCH(QStringList, console);
        QFETCH(QString, result);

        QJsonArray steps;
        // An empty text adds no step, so the tool writes nothing at all on that stream.
        if (!out.isEmpty())
            steps.append(QJsonArray{QStringLiteral("out"), out});
        if (!err.isEmpty()) {
            // After stdout has surely been read, so the order is fixed.
            steps.append(QJsonArray{QStringLiteral("sleep"), 100});
            // The two streams are separate pipes; written together, their lines could be read in
            // either order.
            steps.append(QJsonArray{QStringLiteral("err"), err});
        }
        steps.append(QJsonArray{QStringLiteral("exit"), exit_code});
        script(steps);

        // Set up after the script and before the run, so it holds what the workflow prints and
        // nothing else.
        ConsoleCapture capture;
        const Outcome outcome = run();
        QCOMPARE(outcome.result, result);
        QCOMPARE(tool_stages(outcome), stages);
        QCOMPARE(capture.lines(), console);
    }

    void run_reads_tool_output_as_it_comes() {
        // The tool holds its 100 % line back until the 50 % line has been
        // reported, so a reader that waits for the end never sees it.
        const QString go = work.filePath(QStringLiteral("go"));
        // The tool waits for this file to exist, so it must not be there when the tool starts.
        QFile::remove(go);
        script(QJsonArray{QJsonArray{QStringLiteral("out"), QStringLiteral("Download 50%\r")},
                          QJsonArray{QStringLiteral("wait_file"), go, 10000},
                          QJsonArray{QStringLiteral("out"), QStringLiteral("Download 100%\r")},
                          QJsonArray{QStringLiteral("exit"), 0}});
        // The two sides wait for each other: the tool prints 50 %, the callback answers by making
        // the file, and the tool then prints 100 %.
        const Outcome outcome = run([&go](const QString& stage, int percent) {
            if (stage == QStringLiteral("Gravando firmware...") && percent == 50) {
                // Opening for writing creates the file, and the tool asks for no content.
                QFile file(go);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        });
        QCOMPARE(outcome.result, QStringLiteral("ok"));
        QCOMPARE(tool_stages(outcome), (QStringList{QStringLiteral("Gravando firmware... 50"),
                                                    QStringLiteral("Gravando firmware... 100"),
                                                    QStringLiteral("Concluído 100")}));
    }

    // A dfu-util that stops talking (stuck on a bad USB device) is killed
    // after the silence limit; output slower than the limit never is.
    void run_silent_tool_is_killed_data() {
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("last_stage");
        // The 2 s come from the limit of 2000 ms that the test sets; change one and the other has
        // to follow. The prefix shows that this is not a DFUWorkflowError.
        const QString killed =
            QStringLiteral("other: dfu-util ficou 2 s sem responder e foi encerrado");
        QTest::newRow("silent from the start")
            << QJsonArray{QJsonArray{QStringLiteral("sleep"), 20000},
                          QJsonArray{QStringLiteral("exit"), 0}}
            << killed << "Aguardando DFU... 0";
        // The Download line after the sleep is never reported, because the tool is killed during
        // the pause. The last stage therefore stays at the erase.
        QTest::newRow("silent after a progress line")
            << QJsonArray{QJsonArray{QStringLiteral("out"), QStringLiteral("Erase 10%\n")},
                          QJsonArray{QStringLiteral("sleep"), 20000},
                          QJsonArray{QStringLiteral("out"), QStringLiteral("Download 100%\n")},
                          QJsonArray{QStringLiteral("exit"), 0}}
            << killed << "Apagando flash... 10";
        QTest::newRow("output never pauses for the limit")
            << QJsonArray{QJsonArray{QStringLiteral("out"), QStringLiteral("Erase 50%\n")},
                          QJsonArray{QStringLiteral("sleep"), 150},
                          QJsonArray{QStringLiteral("out"), QStringLiteral("Erase 100%\n")},
                          QJsonArray{QStringLiteral("sleep"), 150},
                          QJsonArray{QStringLiteral("out"), QStringLiteral("Download 50%\n")},
                          QJsonArray{QStringLiteral("sleep"), 150},
                          QJsonArray{QStringLiteral("out"), QStringLiteral("Download 100%\n")},
                          QJsonArray{QStringLiteral("exit"), 0}}
            << "ok"
            << "Concluído 100";
    }
    void run_silent_tool_is_killed() {
        QFETCH(QJsonArray, steps);
        QFETCH(QString, result);
        QFETCH(QString, last_stage);
        // Starts from the timings that init() has set, so the short waits stay and just the
        // silence limit changes.
        UpdateTimings timings = update_timings();
        // Long enough for the stand-in's interpreter to start on a busy machine.
        timings.dfu_silence_timeout_ms = 2000;
        set_update_timings_for_tests(timings);
        script(steps);
        const Outcome outcome = run();
        QCOMPARE(outcome.result, result);
        QCOMPARE(outcome.stages.last(), last_stage);
        // Shows that the tool had started and was stopped for its silence, and did not simply fail
        // to start.
        QVERIFY(tool_ran());
    }

    void run_download_url_data() {
        QTest::addColumn<QJsonValue>("download_url");
        QTest::addColumn<QString>("result");
        const QString refused = QStringLiteral("Firmware BIN inválido");
        // The values are wrapped in QJsonValue because the type of a cell must be exactly that of
        // its column; a bare QString would not match. The row itself shows that the ending is
        // compared without regard to case.
        QTest::newRow(".BIN in capitals")
            << QJsonValue(host.url(QStringLiteral("/fw/IMAGE.BIN"))) << "ok";
        // The check looks at the end of the whole address, so a query string makes it fail
        // although the path itself ends in .bin.
        QTest::newRow("query string after .bin")
            << QJsonValue(host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin?v=2"))) << refused;
        QTest::newRow("other ending")
            << QJsonValue(host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin.txt"))) << refused;
        // The same image is there to be had, but an address without TLS is refused.
        QTest::newRow("plain http")
            << QJsonValue(host.http_base_url() + QStringLiteral("/fw/K7Q4X_2_4_0.bin")) << refused;
        QTest::newRow("no scheme")
            << QJsonValue(QStringLiteral("127.0.0.1/fw/K7Q4X_2_4_0.bin")) << refused;
        QTest::newRow("empty") << QJsonValue(QString()) << refused;
        // versions_with leaves the member out for this value, so absent and empty are two separate
        // cases.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << refused;
        QTest::newRow("not a text") << QJsonValue(42) << refused;
    }
    void run_download_url() {
        QFETCH(QJsonValue, download_url);
        QFETCH(QString, result);
        host.set_versions(versions_with(download_url));
        const Outcome outcome = run();
        QCOMPARE(outcome.result, result);
        if (result == QStringLiteral("ok")) {
            QVERIFY(tool_ran());
        } else {
            // The refusal comes before the download begins: no stage of it is reported and the
            // image is not asked for.
            QCOMPARE(outcome.stages, QStringList{QStringLiteral("Buscando firmware... 0")});
            QCOMPARE(host.requests().size(), 1); // the document only
            QVERIFY(!tool_ran());
        }
    }

    void run_sha256_checked_before_the_tool_data() {
        QTest::addColumn<QJsonValue>("sha256"); // undefined: no member
        QTest::addColumn<QString>("result");
        // How many times the image is fetched: 1 where the digest can be compared, 0 where the
        // document itself is already refused.
        QTest::addColumn<int>("image_requests");
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
        QString other = digest;
        // One changed digit, still hexadecimal, so the text keeps its 64 valid digits and fails in
        // the comparison, not in the check of its form. The choice between f and e makes sure that
        // the digit really differs.
        other[0] = other[0] == u'f' ? u'e' : u'f';
        QTest::newRow("no member") << QJsonValue(QJsonValue::Undefined) << "ok" << 1;
        QTest::newRow("matches") << QJsonValue(digest) << "ok" << 1;
        QTest::newRow("differs")
            << QJsonValue(other)
            << "Verificação SHA-256 do firmware falhou: a imagem baixada não confere com o "
               "versions.json"
            << 1;
        // A digest of the wrong length is turned down before the image is fetched, which saves a
        // download that could not be checked.
        QTest::newRow("65 digits")
            << QJsonValue(digest + u'0')
            << "Verificação SHA-256 do firmware falhou: o \"Sha256\" do versions.json não tem 64 "
               "dígitos hexadecimais"
            << 0;
        // A member that is there but null is not the same as no member: this one stops the update,
        // while the first row goes on without a check.
        QTest::newRow("null")
            << QJsonValue(QJsonValue::Null)
            << "Verificação SHA-256 do firmware falhou: o \"Sha256\" do versions.json não tem 64 "
               "dígitos hexadecimais"
            << 0;
    }
    void run_sha256_checked_before_the_tool() {
        QFETCH(QJsonValue, sha256);
        QFETCH(QString, result);
        QFETCH(int, image_requests);
        // The ordinary document is read back into an object so that one more member can be put in.
        QJsonObject document =
            QJsonDocument::fromJson(versions_with(host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin"))))
                .object();
        if (!sha256.isUndefined())
            document.insert(QStringLiteral("Sha256"), sha256);
        host.set_versions(QJsonDocument(document).toJson(QJsonDocument::Compact));
        const Outcome outcome = run();
        QCOMPARE(outcome.result, result);
        QCOMPARE(host.requests().size(), 1 + image_requests);
        // The tool may run just when the check has passed or there was nothing to check, so the
        // two must agree in each row.
        QCOMPARE(tool_ran(), result == QStringLiteral("ok"));
    }

    void boot_sha256_mismatch_shows_the_check_and_flashes_nothing() {
        QJsonObject document =
            QJsonDocument::fromJson(versions_with(host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin"))))
                .object();
        document.insert(QStringLiteral("Sha256"), QString(64, u'0'));
        host.set_versions(QJsonDocument(document).toJson(QJsonDocument::Compact));
        ConnectedWindow linked;
        DialogAnswerer answerer;
        FormView(linked.w).actionBOOT->trigger();
        // Counted without a wait, since trigger() returns after the update has ended and its box
        // has been answered.
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro DFU"));
        QCOMPARE(answerer.last().icon, QMessageBox::Critical);
        QVERIFY2(answerer.last().text.startsWith(
                     QStringLiteral("Verificação SHA-256 do firmware falhou")),
                 qPrintable(answerer.last().text));
        // A failed check is one of the workflow's own errors: it gets a box and the progress
        // dialog is hidden. Other errors leave the dialog open, as the test of the missing
        // document shows.
        QVERIFY(!linked.w.dialogs().dfu_dialog->isVisible());
        QVERIFY(!tool_ran());
    }

    void run_empty_image_is_never_flashed() {
        // The download itself succeeds with zero bytes. The refusal comes afterwards, with the
        // same text as for a bad address.
        host.set_versions(versions_with(host.url(QStringLiteral("/fw/empty.bin"))));
        const Outcome outcome = run();
        QCOMPARE(outcome.result, QStringLiteral("Firmware BIN inválido"));
        QVERIFY(!tool_ran());
    }

    void run_other_failures_are_the_underlying_error_data() {
        QTest::addColumn<QByteArray>("versions");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("last_stage");
        QTest::addColumn<QString>("text_part");
        const QByteArray good = versions_with(host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin")));
        // The empty bytes stand for no document at all: the test removes it from the host, which
        // then answers 404.
        QTest::newRow("no versions document") << QByteArray() << ""
                                              << "Buscando firmware... 0"
                                              << "404";
        QTest::newRow("document not JSON") << QByteArray("{\"Model\": ") << ""
                                           << "Buscando firmware... 0"
                                           << "parse";
        QTest::newRow("document not an object") << QByteArray("[1, 2]") << ""
                                                << "Buscando firmware... 0"
                                                << "objeto";
        QTest::newRow("document not UTF-8") << QByteArray("{\"Model\": \"K7\xff\"}") << ""
                                            << "Buscando firmware... 0"
                                            << "UTF-8";
        QTest::newRow("image 404")
            << versions_with(host.url(QStringLiteral("/fw/missing.bin"))) << ""
            << "Baixando firmware... 0"
            << "404";
        // Half of the image arrives, so the last percent is 50 and the message can name both
        // sizes.
        QTest::newRow("image truncated")
            << versions_with(host.url(QStringLiteral("/truncated/fw/K7Q4X_2_4_0.bin"))) << ""
            << "Baixando firmware... 50"
            << "Download incompleto: 5000 de 10000 bytes recebidos";
        // Without a length there is no percent, so the stage stays at 0, and the message can give
        // just the bytes received. The missing end of the answer is what betrays the cut.
        QTest::newRow("image without Content-Length cut")
            << versions_with(host.url(QStringLiteral("/nolength-cut/fw/K7Q4X_2_4_0.bin"))) << ""
            << "Baixando firmware... 0"
            << "Download incompleto: 5000 bytes recebidos, sem o fim confirmado pelo servidor";
        QTest::newRow("image from an untrusted host")
            << versions_with(host.untrusted_base_url() + QStringLiteral("/fw/K7Q4X_2_4_0.bin"))
            << ""
            << "Baixando firmware... 0"
            << "certificate";
        // The tool is first needed after the download, so the run gets as far as the waiting stage
        // before it fails.
        QTest::newRow("dfu-util missing") << good << "/nonexistent/tools/dfu-util"
                                          << "Aguardando DFU... 0"
                                          << "dfu-util";
    }
    void run_other_failures_are_the_underlying_error() {
        QFETCH(QByteArray, versions);
        QFETCH(QString, tool);
        QFETCH(QString, last_stage);
        QFETCH(QString, text_part);
        if (versions.isEmpty())
            host.remove_versions();
        else
            host.set_versions(versions);
        if (!tool.isEmpty())
            set_dfu_util_path_for_tests(tool);
        const Outcome outcome = run();
        // All these rows end in an exception other than DFUWorkflowError, which is what the prefix
        // from run() says.
        QVERIFY2(outcome.result.startsWith(QStringLiteral("other: ")), qPrintable(outcome.result));
        // A part of the text is enough, since some of the messages come from the libraries and
        // their full wording is not fixed here.
        QVERIFY2(outcome.result.contains(text_part), qPrintable(outcome.result));
        QCOMPARE(outcome.stages.last(), last_stage);
        QVERIFY(!tool_ran());
    }

    void run_real_dfu_util_without_device_fails_with_its_exit_code() {
        // init() has set the fake tool; this test needs the real one.
        set_dfu_util_path_for_tests({});
        // What the tool itself answers here, with no DFU device attached.
        QTemporaryDir scratch;
        QFile dummy(scratch.filePath(QStringLiteral("fw.bin")));
        QVERIFY(dummy.open(QIODevice::WriteOnly));
        dummy.write(image);
        dummy.close();
        QProcess direct;
        // The same six arguments that the workflow passes, so the exit code can be compared with
        // the one it reports.
        direct.start(DFU_UTIL_PATH(),
                     {QStringLiteral("-a"), QStringLiteral("0"), QStringLiteral("-s"),
                      QStringLiteral("0x08000000:leave"), QStringLiteral("-D"), dummy.fileName()});
        QVERIFY(direct.waitForFinished(30000));
        // Taken from the tool and not written down as a number, so the test doesn't depend on
        // which code the tool uses for a missing device.
        const int code = direct.exitCode();
        QVERIFY(code != 0);
        // This directory was made under the private TMPDIR and is taken away before the workflow
        // makes its own there.
        scratch.remove();

        ConsoleCapture console;
        const Outcome outcome = run();
        QCOMPARE(outcome.result, QStringLiteral("Falha no DFU (code=%1)").arg(code));
        QVERIFY(!console.starting_with(QStringLiteral("[DFU] dfu-util")).isEmpty());
        // No device is not a matter of access.
        QVERIFY(!console.contains(device_access_hint()));
    }

    void download_firmware_streams_into_file_with_percents_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("percents");
        QTest::newRow("with Content-Length") << "/fw/K7Q4X_2_4_0.bin" << true;
        QTest::newRow("without Content-Length") << "/nolength/fw/K7Q4X_2_4_0.bin" << false;
    }
    void download_firmware_streams_into_file_with_percents() {
        QFETCH(QString, path);
        QFETCH(bool, percents);
        // Made from a template inside the working directory, so it stays out of the folder that
        // cleanup() wants empty.
        QTemporaryDir scratch(work.filePath(QStringLiteral("dl-XXXXXX")));
        const QString target = scratch.filePath(QStringLiteral("fw.bin"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Five times as long as the image. If the file were overwritten without being emptied,
            // 40000 bytes of x would remain behind the image and the comparison would fail.
            old.write(QByteArray(50000, 'x')); // emptied first
        }
        QList<int> seen;
        download_firmware(host.url(path), target, [&seen](int percent) { seen.append(percent); });
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), image);
        if (percents) {
            // 10000 bytes in pieces of at most 4096: at least 24, 48, 73 ... 100.
            QVERIFY(seen.size() >= 3);
            QCOMPARE(seen.last(), 100);
            QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        } else {
            // Without a total there is nothing to take a percent of, so the callback is not called
            // at all.
            QVERIFY(seen.isEmpty());
        }
        QCOMPARE(host.requests().size(), 1);
        QVERIFY(!host.requests()[0].has_header(QStringLiteral("Accept")));
    }

    void download_firmware_unwritable_file_fails() {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 download_firmware(host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin")),
                                                   QStringLiteral("/nonexistent/dir/fw.bin")));
    }

    void fetch_versions_json_returns_the_object() {
        const nlohmann::json document = fetch_versions_json();
        // at() throws when the member is missing, which would fail the test as well.
        QCOMPARE(QString::fromStdString(document.at("Model").get<std::string>()),
                 QStringLiteral("K7Q4X"));
    }

    // The BOOT action of the window.

    void boot_without_link_warns_and_sends_nothing() {
        FakePorts ports;
        MainWindow window(ports.lister());
        DialogAnswerer answerer;
        FormView(window).actionBOOT->trigger();
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("DFU"));
        QCOMPARE(answerer.last().text, QStringLiteral("Dispositivo não conectado."));
        QCOMPARE(answerer.last().icon, QMessageBox::Warning);
        QVERIFY(!window.dialogs().dfu_dialog);
        // BOOT stops at the warning: not even the versions document is asked for.
        QVERIFY(host.requests().isEmpty());
    }

    void boot_sends_boot_command_closes_link_and_flashes_data() {
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("success") << "Erase 100%\rDownload 100%\r" << 0 << "DFU"
                                 << "Firmware atualizado com sucesso."
                                 << int(QMessageBox::Information);
        QTest::newRow("tool fails") << "Download 99%\r" << 74 << "Erro DFU"
                                    << "Falha no DFU (code=74)" << int(QMessageBox::Critical);
        // The box shows the same text as for any other code 74. The hint about access goes to the
        // console, where the test of the tool's output looks for it.
        QTest::newRow("boot loader refused for lack of access")
            << "dfu-util: Cannot open DFU device 0483:df11 found on devnum 7 "
               "(LIBUSB_ERROR_ACCESS)\n"
            << 74 << "Erro DFU"
            << "Falha no DFU (code=74)" << int(QMessageBox::Critical);
    }
    void boot_sends_boot_command_closes_link_and_flashes() {
        QFETCH(QString, out);
        QFETCH(int, exit_code);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, icon);
        script_output(out, exit_code);

        FakePorts ports;
        GaugeSimulator sim(&ports);
        MainWindow window(ports.lister());
        // The link comes up by the window's own timer here; nothing in the test pushes it.
        QVERIFY(
            GaugeSimulator::wait_until([&] { return window.session().serial != nullptr; }, 5000));
        // The read request that follows a connection must have arrived before the record is
        // cleared. Otherwise its bytes could come in later and mix with the BOOT command compared
        // below.
        QVERIFY(GaugeSimulator::wait_until([&] { return sim.read_requests() > 0; }, 5000));
        DialogAnswerer answerer;
        sim.clear_received();

        FormView(window).actionBOOT->trigger();

        // The command travels over the simulated link, so the gauge may take note of it a little
        // after trigger() has returned.
        QVERIFY(GaugeSimulator::wait_until([&] { return sim.dfu_boots() == 1; }, 3000));
        // The boot command and nothing after it: the link was closed without a further word to the
        // gauge.
        QCOMPARE(sim.received(), QByteArray(CMD_WRITE_IN_DFU_BOOT));
        QVERIFY(!window.session().serial);
        QCOMPARE(FormView(window).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().title, title);
        QCOMPARE(answerer.last().text, text);
        QCOMPARE(int(answerer.last().icon), icon);
        // Hidden but not deleted, which is why its title can still be read.
        QVERIFY(window.dialogs().dfu_dialog);
        QCOMPARE(window.dialogs().dfu_dialog->windowTitle(),
                 QStringLiteral("Atualizando firmware"));
        QVERIFY(!window.dialogs().dfu_dialog->isVisible());
        QVERIFY(tool_ran());
        // The count of operations in progress is back at zero, after a failure as well as after a
        // success.
        QCOMPARE(window.session().busy_depth(), 0);
    }

    void boot_then_gauge_back_from_its_boot_loader_is_linked_again() {
        script_output(QStringLiteral("Download 100%\r"), 0);
        FakePorts ports;
        GaugeSimulator sim(&ports);
        MainWindow window(ports.lister());
        QVERIFY(
            GaugeSimulator::wait_until([&] { return window.session().serial != nullptr; }, 5000));
        DialogAnswerer answerer;
        FormView(window).actionBOOT->trigger();
        // Going into the boot loader takes the gauge's port away, and replug() below needs it to
        // be gone.
        QVERIFY(GaugeSimulator::wait_until([&] { return !sim.plugged(); }, 3000));
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().text, QStringLiteral("Firmware atualizado com sucesso."));

        // The new firmware starts and the gauge's port comes back, twice.
        for (int round = 1; round <= 2; ++round) {
            // Noted before the port returns, so that a higher count can only come from the new
            // link.
            const int reads = sim.read_requests();
            sim.replug();
            QVERIFY(sim.plugged());
            // An open port is not enough: a fresh read request shows that the window talks to the
            // gauge again.
            QVERIFY(GaugeSimulator::wait_until(
                [&] { return window.session().serial && sim.read_requests() > reads; }, 5000));
            QCOMPARE(window.session().current_com, std::optional<QString>(sim.device()));
            // The first round ends with another BOOT, which unplugs the gauge for the second. The
            // second round ends with the link restored, so coming back works more than once.
            if (round == 1) {
                FormView(window).actionBOOT->trigger();
                QVERIFY(GaugeSimulator::wait_until([&] { return !sim.plugged(); }, 3000));
                QCOMPARE(sim.dfu_boots(), 2);
            }
        }
    }

    void boot_command_not_written_link_stays_open_console_only_data() {
        QTest::addColumn<bool>("flush_fails");
        QTest::newRow("write refused") << false;
        QTest::newRow("flush refused") << true;
    }
    void boot_command_not_written_link_stays_open_console_only() {
        QFETCH(bool, flush_fails);
        ConnectedWindow linked;
        // Exactly one of the two fails in each row. In the second row the write goes through and
        // just the flush is refused, which has to count as not sent.
        linked.port->fail_write = !flush_fails;
        linked.port->fail_flush = flush_fails;
        DialogAnswerer answerer;
        ConsoleCapture console;
        FormView(linked.w).actionBOOT->trigger();
        // The error goes to the console alone, without a box.
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Erro ao enviar comando DFU: ") +
                             (flush_fails ? "esvaziar recusado" : "escrita recusada")});
        // With the command not sent the gauge is still running its program, so the link is kept
        // and no update is begun.
        QVERIFY(linked.w.session().serial && linked.w.session().serial->is_open());
        QCOMPARE(FormView(linked.w).label_DeviceConnected->text(), QStringLiteral("Conectado"));
        QVERIFY(!linked.w.dialogs().dfu_dialog);
        QVERIFY(host.requests().isEmpty());
        QVERIFY(!tool_ran());
        QCOMPARE(linked.w.session().busy_depth(), 0);
    }

    void boot_command_goes_out_before_the_versions_fetch() {
        ConnectedWindow linked;
        // Seen from the first stage report, which comes just before the fetch.
        std::optional<QByteArray> written_then;
        std::optional<qsizetype> requests_then;
        // trigger() doesn't return until the update is over. A timer at 0 ms fires from the events
        // handled meanwhile and so can look at the state halfway through.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // Takes one sample, at the first tick on which the progress dialog exists. Later ticks
            // would already see the requests of the fetch.
            if (written_then || !linked.w.dialogs().dfu_dialog)
                return;
            written_then = linked.port->written;
            requests_then = host.requests().size();
            // Written and flushed, and the port closed after that, before the first request goes
            // out.
            QCOMPARE(linked.port->flushes, 1);
            QVERIFY(!linked.w.session().serial);
        });
        watch.start(0);
        DialogAnswerer answerer;
        FormView(linked.w).actionBOOT->trigger();
        QCOMPARE(written_then, std::optional<QByteArray>(QByteArray(CMD_WRITE_IN_DFU_BOOT)));
        // No request so far. The comparison with the first request below then shows that the fetch
        // did follow.
        QCOMPARE(requests_then, std::optional<qsizetype>(0));
        QCOMPARE(host.requests().value(0).path, QStringLiteral("/binarinhos/K7Q4X/versions.json"));
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().text, QStringLiteral("Firmware atualizado com sucesso."));
    }

    void boot_other_failure_leaves_dialog_open_without_box() {
        // Without the document the fetch ends in a 404, which is not one of the workflow's own
        // errors.
        host.remove_versions();
        FakePorts ports;
        GaugeSimulator sim(&ports);
        MainWindow window(ports.lister());
        QVERIFY(
            GaugeSimulator::wait_until([&] { return window.session().serial != nullptr; }, 5000));
        DialogAnswerer answerer;
        ConsoleCapture console;

        FormView(window).actionBOOT->trigger();

        QVERIFY(GaugeSimulator::wait_until([&] { return sim.dfu_boots() == 1; }, 3000));
        QVERIFY(window.dialogs().dfu_dialog);
        // The dialog stays as it was at the last report, the fetch at 0, since no further stage
        // came.
        QVERIFY(window.dialogs().dfu_dialog->isVisible());
        QCOMPARE(window.dialogs().dfu_dialog->label->text(),
                 QStringLiteral("Buscando firmware..."));
        QCOMPARE(window.dialogs().dfu_dialog->progress->value(), 0);
        // Gives a box that might come late the time to appear before the count of zero is taken.
        QTest::qWait(50);
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(console.starting_with(QStringLiteral("Erro no DFU: ")).size(), 1);
        // Nothing else closes the dialog on this path, so the test does it before the window goes.
        window.dialogs().dfu_dialog->close();
    }
};

// Makes the application object, which the windows need and from which the tool's path beside the
// executable is taken.
QTEST_MAIN(TestDfu)
#include "test_dfu.moc"
