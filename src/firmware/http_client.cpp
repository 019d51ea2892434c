// The HTTP seam's front: requests go to the HTTPS module, which holds libcurl
// and is loaded on the first request instead of at start-up (libcurl and its
// libraries cost start-up time and memory, and the update host is asked only
// ten seconds after a connection). The module is looked for beside the
// executable, then in ../lib/zorvex-connect, and, for programs run from the
// build tree, where the build put it.
#include "firmware/http_client.h"
#include "firmware/http_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

struct ModuleState {
    QString ca_file;
    std::optional<QString> module_file; // set by the tests
    // A loaded module stays mapped to the end of the process.
    HttpModuleEntry entry = nullptr;
};

ModuleState& state() {
    static ModuleState s;
    return s;
}

QStringList module_candidates() {
    if (state().module_file)
        return {*state().module_file};
    const QString name = QStringLiteral(ZORVEX_HTTPS_MODULE_NAME);
    const QString app_dir = QCoreApplication::applicationDirPath();
    QStringList paths{QDir(app_dir).filePath(name),
                      QDir(app_dir).filePath(QStringLiteral("../lib/zorvex-connect/") + name)};
    // The build tree's copy serves only programs that run from the build
    // tree themselves: an installed program never loads code from there.
    const QString build_tree = QDir::cleanPath(QStringLiteral(ZORVEX_BUILD_TREE));
    if (QDir::cleanPath(app_dir).startsWith(build_tree + QLatin1Char('/')))
        paths << QStringLiteral(ZORVEX_HTTPS_MODULE_BUILD_PATH);
    return paths;
}

HttpModuleEntry https_module() {
    ModuleState& s = state();
    if (s.entry)
        return s.entry;
    for (const QString& path : module_candidates()) {
        if (!QFileInfo(path).isFile())
            continue;
        QLibrary library(path);
        if (!library.load())
            continue;
        if (auto entry = reinterpret_cast<HttpModuleEntry>(library.resolve(HTTP_MODULE_ENTRY))) {
            s.entry = entry;
            return entry;
        }
        library.unload();
    }
    // The text of a libcurl that can't start: without the module there is
    // no libcurl. The next request looks again.
    throw HttpError("libcurl não pôde ser iniciada");
}

} // namespace

void http_set_ca_file_for_tests(const QString& pem_path) {
    state().ca_file = pem_path;
}

void http_set_module_file_for_tests(const std::optional<QString>& path) {
    ModuleState& s = state();
    s.module_file = path;
    s.entry = nullptr;
}

void http_get(const HttpRequest& request, const HttpStartHandler& on_start,
              const HttpChunkHandler& on_chunk) {
    const HttpModuleEntry entry = https_module();
    HttpModuleCall call;
    call.request = &request;
    call.on_start = &on_start;
    call.on_chunk = &on_chunk;
    call.ca_file = state().ca_file;
    entry(&call);
    if (call.exception)
        std::rethrow_exception(call.exception);
    if (call.failed)
        throw HttpError(call.error);
}

QByteArray http_get_body(const HttpRequest& request) {
    QByteArray body;
    http_get(request, {}, [&body](const QByteArray& chunk) { body.append(chunk); });
    return body;
}
