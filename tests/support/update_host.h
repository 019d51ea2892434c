// The update host for the tests: real HTTPS servers on 127.0.0.1 (the
// Python script update_host.py beside this file) with a certificate
// authority and server certificates made by openssl for each run. It serves
// the files of a private folder and a few routes that misbehave on purpose
// (see the script). use() points the program's update requests at it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class UpdateHost {
public:
    struct Request {
        QString server; // "main", "http", "untrusted" or "wronghost"
        QString path;   // with its query
        QList<QPair<QString, QString>> headers;
        bool has_header(const QString& name) const;
        QString header(const QString& name) const;
    };

    UpdateHost();
    ~UpdateHost();
    UpdateHost(const UpdateHost&) = delete;
    UpdateHost& operator=(const UpdateHost&) = delete;

    // Makes the certificates and starts the servers; on failure false, with
    // the reason in error().
    bool start();
    QString error() const { return error_; }

    // The CA that signed the "main" and "wronghost" certificates.
    QString ca_file() const;
    // https://127.0.0.1:PORT of each server.
    QString base_url() const;
    QString http_base_url() const;
    QString untrusted_base_url() const;
    QString wrong_host_base_url() const;
    // Accepts the connection and never answers, not even the TLS handshake.
    QString mute_base_url() const;
    QString url(const QString& path) const { return base_url() + path; }

    // Serves `body` at `path` ("/fw.bin", "/binarinhos/K7Q4X/versions.json").
    void put(const QString& path, const QByteArray& body);
    void remove(const QString& path);
    void set_versions(const QByteArray& document);
    void remove_versions();

    // The requests so far, oldest first.
    QList<Request> requests() const;
    void clear_requests();

    // The update base address and the trusted CA of the HTTP client become
    // this host's; release() restores the built-in ones.
    void use() const;
    static void release();

private:
    bool openssl(const QStringList& arguments);
    bool make_ca(const QString& name);
    bool make_server_cert(const QString& name, const QString& ca, const QString& alt_names);

    QTemporaryDir dir_;
    QProcess server_;
    QString error_;
    int main_port_ = 0;
    int http_port_ = 0;
    int untrusted_port_ = 0;
    int wrong_host_port_ = 0;
    int mute_port_ = 0;
};
