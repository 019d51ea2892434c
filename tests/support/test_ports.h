// Ports for tests that need a link without a gauge behind it, or a real link
// that refuses one command or keeps a copy of what is written.
#pragma once

#include "link/serial_port.h"

#include <memory>

// Keeps what is written; write and flush fail on request.
class RecordingPort : public SerialPort {
public:
    QByteArray written;
    bool open_now = true;
    bool fail_write = false;
    bool fail_flush = false;
    int flushes = 0;

    void open(const QString&, int, double) override {}
    bool is_open() const override { return open_now; }
    qint64 in_waiting() override { return 0; }
    QByteArray readline() override { return {}; }
    QByteArray read_byte() override { return {}; }
    void write(const QByteArray& data) override {
        if (fail_write)
            throw SerialError("escrita recusada");
        written += data;
    }
    void flush() override {
        if (fail_flush)
            throw SerialError("esvaziar recusado");
        ++flushes;
    }
    void set_timeout(double) override {}
    double timeout() const override { return 0.1; }
    void close() override { open_now = false; }
};

// The system port, through which a test sees what is written.
class SystemPortThrough : public SerialPort {
public:
    void open(const QString& name, int baud, double timeout_s) override {
        inner_->open(name, baud, timeout_s);
    }
    bool is_open() const override { return inner_->is_open(); }
    qint64 in_waiting() override { return inner_->in_waiting(); }
    QByteArray readline() override { return inner_->readline(); }
    QByteArray read_byte() override { return inner_->read_byte(); }
    void write(const QByteArray& data) override { inner_->write(data); }
    void flush() override { inner_->flush(); }
    void set_timeout(double timeout_s) override { inner_->set_timeout(timeout_s); }
    double timeout() const override { return inner_->timeout(); }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<SerialPort> inner_ = make_system_port();
};

// The system port, except that a write holding `marker` fails.
class RefusingCommandPort : public SystemPortThrough {
public:
    explicit RefusingCommandPort(QByteArray marker) : marker_(std::move(marker)) {}

    void write(const QByteArray& data) override {
        if (data.contains(marker_))
            throw SerialError("escrita recusada");
        SystemPortThrough::write(data);
    }

private:
    QByteArray marker_;
};

// The system port, keeping a copy of every write asked of it in `copy`
// (shared, so that it outlives the port and the window that made it).
class CopyingPort : public SystemPortThrough {
public:
    explicit CopyingPort(std::shared_ptr<QByteArray> copy) : copy_(std::move(copy)) {}

    void write(const QByteArray& data) override {
        *copy_ += data;
        SystemPortThrough::write(data);
    }

private:
    std::shared_ptr<QByteArray> copy_;
};
