// Files a test writes and reads back, byte for byte.
#pragma once

#include "files/zvcf_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The whole file; empty when it can't be read.
inline QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces the file with `bytes`; false unless all of them were written.
inline bool write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The text with the line endings a setup file has on this platform.
inline QByteArray with_platform_newlines(const char* text) {
    QByteArray bytes(text);
    bytes.replace("\n", ZVCF_NEWLINE);
    return bytes;
}
