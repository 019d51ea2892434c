// Received lines: the bytes arrive on a stand-in port and go through the
// window's own serial poll (UTF-8 decoding, trimming, handle_read_response),
// with every message box answered at once. Whatever a read put into the form
// and the page cache must then build a Save command, and, when the fields
// convert, save as a setup file that opens again.
#include "fuzz_support.h"

#include "app/zorvex_connect.h"
#include "device/zorvex_params.h"
#include "files/zvcf_file.h"

#include <QByteArray>

#include <memory>

namespace {

// Serves one input as what the gauge sent.
class InputPort final : public SerialPort {
public:
    explicit InputPort(QByteArray bytes) : bytes_(std::move(bytes)) {}
    void open(const QString&, int, double) override {}
    bool is_open() const override { return true; }
    qint64 in_waiting() override { return bytes_.size() - at_; }
    QByteArray readline() override {
        const qsizetype end = bytes_.indexOf('\n', at_);
        const qsizetype stop = end < 0 ? bytes_.size() : end + 1;
        const QByteArray line = bytes_.mid(at_, stop - at_);
        at_ = stop;
        return line;
    }
    QByteArray read_byte() override {
        if (at_ >= bytes_.size())
            return {};
        return bytes_.mid(at_++, 1);
    }
    void write(const QByteArray&) override {}
    void flush() override {}
    void set_timeout(double) override {}
    double timeout() const override { return 0.1; }
    void close() override {}

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_init();
    MainWindow& window = fuzz_window();
    window.session().serial = std::make_shared<InputPort>(fuzz_bytes(data, size));
    window.session().current_com = QStringLiteral("/dev/fuzz");
    window.session().poll_serial();

    const QString save = build_save_parameters(window.form_state(), window.document().screens_cache,
                                               window.document().page_qtd);
    fuzz_require(save.endsWith(u'\n'), "the Save command ends with a line feed");

    std::optional<nlohmann::ordered_json> document;
    try {
        document = window.collect_zvcf_data();
    } catch (const ZvcfError&) {
        // A field the read left empty: the save is abandoned, as it should be.
    }
    if (document) {
        const std::string text = zvcf_text(*document);
        fuzz_require(!setup_text_fault(QByteArray::fromStdString(text)),
                     "a setup filled by a device read saves within the file limits");
        MainWindow& reopened = fuzz_window(1);
        try {
            reopened.apply_zvcf_data(parse_zvcf(QByteArray::fromStdString(text)));
        } catch (const ZvcfError&) {
            fuzz_require(false, "a setup filled by a device read opens again once saved");
        }
        fuzz_require(zvcf_text(reopened.collect_zvcf_data()) == text,
                     "the reopened setup saves the same text");
    }
    window.session().serial.reset();
    window.document().is_dirty = false;
    return 0;
}
