// Ports for tests that need a link without a gauge behind it, or a real link
// that refuses one command.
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

// The system port, except that a write holding `marker` fails.
class RefusingCommandPort : public SerialPort {
public:
    explicit RefusingCommandPort(QByteArray marker) : marker_(std::move(marker)) {}

    void open(const QString& name, int baud, double timeout_s) override {
        inner_->open(name, baud, timeout_s);
    }
    bool is_open() const override { return inner_->is_open(); }
    qint64 in_waiting() override { return inner_->in_waiting(); }
    QByteArray readline() override { return inner_->readline(); }
    QByteArray read_byte() override { return inner_->read_byte(); }
    void write(const QByteArray& data) override {
        if (data.contains(marker_))
            throw SerialError("escrita recusada");
        inner_->write(data);
    }
    void flush() override { inner_->flush(); }
    void set_timeout(double timeout_s) override { inner_->set_timeout(timeout_s); }
    double timeout() const override { return inner_->timeout(); }
    void close() override { inner_->close(); }

private:
    QByteArray marker_;
    std::unique_ptr<SerialPort> inner_ = make_system_port();
};
