// The test update host: certificates by openssl, servers by update_host.py.
#include "update_host.h"

#include "firmware/http_client.h"
#include "firmware/zorvex_dfu.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// __FILE__ is fixed at compile time, so the script is looked for in the source folder, wherever
// the test program itself lies.
QString script_path() {
    return QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("update_host.py"));
}

} // namespace

// Header names are compared without regard to case, as HTTP does. This tells an absent header from
// one sent with an empty value, which header() returns alike.
bool UpdateHost::Request::has_header(const QString& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString UpdateHost::Request::header(const QString& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

UpdateHost::UpdateHost() = default;

// Asks the script to end, then kills it if it is still there after 3 seconds. dir_ is declared
// before server_, so it is destroyed later: the folder outlives the process that serves it.
UpdateHost::~UpdateHost() {
    if (server_.state() != QProcess::NotRunning) {
        server_.closeWriteChannel(); // the script ends when its input closes
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }
}

// Runs openssl inside dir_, which is why the callers can pass bare file names such as ca.key. A
// program that can't be started, takes over 30 seconds, crashes or exits with a non-zero code
// gives false.
bool UpdateHost::openssl(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setWorkingDirectory(dir_.path());
    tool.start(QStringLiteral("openssl"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        error_ = QStringLiteral("openssl %1: %2")
                     .arg(arguments.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(tool.readAll()) + tool.errorString());
        return false;
    }
    return true;
}

// Writes NAME.key and a self-signed NAME.pem. -nodes leaves the key unencrypted, so openssl does
// not stop to ask for a passphrase. The 3 days outlast the 2 days of the certificates it signs.
bool UpdateHost::make_ca(const QString& name) {
    return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                    QStringLiteral("3"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Zorvex test CA ") + name, QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

// Takes two steps: a new key with a signing request, then the CA's signature on that request. The
// CA's .pem and .key must exist already, so make_ca() for that name comes first.
bool UpdateHost::make_server_cert(const QString& name, const QString& ca,
                                  const QString& alt_names) {
    // QFile would resolve a bare name against the test's own working folder, not dir_, so this
    // path is given in full.
    const QString ext = dir_.filePath(name + QStringLiteral(".ext"));
    QFile file(ext);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = file.errorString();
        return false;
    }
    file.write(("subjectAltName=" + alt_names +
                "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n")
                   .toUtf8());
    file.close();
    return openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    name + QStringLiteral(".key"), QStringLiteral("-out"),
                    name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + name}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    name + QStringLiteral(".csr"), QStringLiteral("-CA"),
                    ca + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                    ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), ext});
}

// Certificates come first because the script is given their paths on its command line. A failed
// step returns at once with error_ set; on success the ports are known and the URL methods give
// usable addresses.
bool UpdateHost::start() {
    if (!dir_.isValid()) {
        error_ = dir_.errorString();
        return false;
    }
    // The folder handed to the script as --root; the keys and the request log stay outside it.
    QDir(dir_.path()).mkpath(QStringLiteral("root"));
    // The two bad certificates are wrong in one respect each: "untrusted" names the right host but
    // is signed by a CA the client isn't given, "wronghost" has the known CA but another name. A
    // test can so tell the two checks apart.
    if (!make_ca(QStringLiteral("ca")) || !make_ca(QStringLiteral("stranger_ca")) ||
        !make_server_cert(QStringLiteral("main"), QStringLiteral("ca"),
                          QStringLiteral("IP:127.0.0.1,DNS:localhost")) ||
        !make_server_cert(QStringLiteral("untrusted"), QStringLiteral("stranger_ca"),
                          QStringLiteral("IP:127.0.0.1,DNS:localhost")) ||
        !make_server_cert(QStringLiteral("wronghost"), QStringLiteral("ca"),
                          QStringLiteral("DNS:update.invalid")))
        return false;

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        error_ = QStringLiteral("python3 not found");
        return false;
    }
    QStringList arguments{script_path(), QStringLiteral("--root"),
                          dir_.filePath(QStringLiteral("root")), QStringLiteral("--log"),
                          dir_.filePath(QStringLiteral("requests.log"))};
    for (const QString name :
         {QStringLiteral("main"), QStringLiteral("untrusted"), QStringLiteral("wronghost")}) {
        arguments << QStringLiteral("--%1-cert").arg(name)
                  << dir_.filePath(name + QStringLiteral(".pem"))
                  << QStringLiteral("--%1-key").arg(name)
                  << dir_.filePath(name + QStringLiteral(".key"));
    }
    // Errors of the script appear in the test's own output; stdout stays readable here for the
    // READY line.
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(python, arguments);
    if (!server_.waitForStarted(10000)) {
        error_ = server_.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits in steps of up to 500 ms for a full line, about 15 seconds in all, and stops early
    // when the script has ended. No line leaves ready empty, which fails the match below.
    while (!server_.canReadLine() && waited.elapsed() < 15000)
        if (!server_.waitForReadyRead(500) && server_.state() == QProcess::NotRunning)
            break;
    const QString ready = QString::fromUtf8(server_.readLine()).trimmed();
    static const QRegularExpression pattern(
        QStringLiteral("^READY main=(\\d+) http=(\\d+) untrusted=(\\d+) wronghost=(\\d+) "
                       "mute=(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(ready);
    if (!match.hasMatch()) {
        error_ = QStringLiteral("update host did not start: '%1'").arg(ready);
        return false;
    }
    main_port_ = match.captured(1).toInt();
    http_port_ = match.captured(2).toInt();
    untrusted_port_ = match.captured(3).toInt();
    wrong_host_port_ = match.captured(4).toInt();
    mute_port_ = match.captured(5).toInt();
    // A proxy from the environment would stand between the client and us.
    qputenv("no_proxy", "127.0.0.1,localhost");
    // Programs differ in which spelling they read, so both are set, for this process and the
    // children it starts later.
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    return true;
}

QString UpdateHost::ca_file() const {
    return dir_.filePath(QStringLiteral("ca.pem"));
}
QString UpdateHost::base_url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(main_port_);
}
QString UpdateHost::http_base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(http_port_);
}
QString UpdateHost::mute_base_url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(mute_port_);
}
QString UpdateHost::untrusted_base_url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(untrusted_port_);
}
QString UpdateHost::wrong_host_base_url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(wrong_host_port_);
}

// path starts with a slash: "/fw.bin" becomes root/fw.bin. Folders on the way are created, and an
// existing file is replaced.
void UpdateHost::put(const QString& path, const QByteArray& body) {
    const QString full = dir_.filePath(QStringLiteral("root") + path);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(body);
}

void UpdateHost::remove(const QString& path) {
    QFile::remove(dir_.filePath(QStringLiteral("root") + path));
}

void UpdateHost::set_versions(const QByteArray& document) {
    put(QString::fromLatin1(VERSIONS_PATH), document);
}

void UpdateHost::remove_versions() {
    remove(QString::fromLatin1(VERSIONS_PATH));
}

QList<UpdateHost::Request> UpdateHost::requests() const {
    QList<Request> found;
    QFile file(dir_.filePath(QStringLiteral("requests.log")));
    if (!file.open(QIODevice::ReadOnly))
        return found;
    // One JSON object per line. The piece after the last newline is empty and parses to an empty
    // object, so it is skipped, as is a line only partly written.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.isEmpty())
            continue;
        Request request;
        request.server = entry.value(QStringLiteral("server")).toString();
        request.path = entry.value(QStringLiteral("path")).toString();
        for (const QJsonValue pair : entry.value(QStringLiteral("headers")).toArray())
            request.headers.append(
                {pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        found.append(request);
    }
    return found;
}

void UpdateHost::clear_requests() {
    QFile file(dir_.filePath(QStringLiteral("requests.log")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

// Needs a successful start(): before it the port is 0 and ca.pem doesn't exist.
void UpdateHost::use() const {
    set_update_base_url_for_tests(base_url());
    http_set_ca_file_for_tests(ca_file());
}

// Static, so a test's cleanup can call it even without a host at hand.
void UpdateHost::release() {
    set_update_base_url_for_tests({});
    http_set_ca_file_for_tests({});
}
