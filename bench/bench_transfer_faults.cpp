// Counts failed block transfers through the window against a gauge with
// real-hardware timing faults: a logo upload or a firmware flash over the
// link, repeated RUNS times, with every 64th ACK 80 ms late or with stray
// bytes after every 97th ACK. A run fails unless the gauge received the whole
// image intact and the user was told "Imagem enviada com sucesso." and
// nothing else. Prints "failures/runs"; asserts nothing about time. Meant to
// run under CPU load (bench/loop_transfer_faults.sh).
//
//   bench_transfer_faults logo|flash late|stray RUNS
#include "app/photo_crop_dialog.h"
#include "app/zorvex_connect.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"

#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString SUCCESS =
    QStringLiteral("Sucesso/Imagem enviada com sucesso.\nClique em OK para continuar.");

QByteArray firmware_image() {
    QByteArray image(3072 * 32, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 13 + i / 97) & 0xFF);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "logo") != 0 && std::strcmp(argv[1], "flash") != 0) ||
        (std::strcmp(argv[2], "late") != 0 && std::strcmp(argv[2], "stray") != 0)) {
        std::fprintf(stderr, "usage: %s logo|flash late|stray RUNS\n", argv[0]);
        return 2;
    }
    const bool flash = std::strcmp(argv[1], "flash") == 0;
    const bool late = std::strcmp(argv[2], "late") == 0;
    const int runs = std::max(1, std::atoi(argv[3]));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    register_resources();
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    QImage source(400, 300, QImage::Format_RGB32);
    source.fill(QColor(30, 120, 200));
    QImageWriter(picture).write(source);

    FakePorts ports;
    GaugeSimulator sim(&ports);
    MainWindow w(ports.lister());
    w.session().usb_task();
    if (!GaugeSimulator::wait_until(
            [&] { return sim.read_requests() >= 1 && w.document().page_qtd == 2; }, 10000)) {
        std::fprintf(stderr, "the window did not connect to the simulated gauge\n");
        return 1;
    }

    int failures = 0;
    for (int run = 1; run <= runs; ++run) {
        auto rx = std::make_shared<XmodemReceiver>();
        if (late)
            rx->set_late_ack_every(64, 80);
        else
            rx->set_stray_after_ack(97, QByteArrayLiteral("\x00\xFF\x7E"));
        sim.set_transfer_receiver(rx);

        DialogAnswerer answerer;
        std::optional<QByteArray> image;
        if (flash) {
            image = firmware_image();
            w.session().firmware_bytes = image;
            w.start_firmware_update();
        } else {
            answerer.push_file(picture);
            answerer.push_action(QStringLiteral("CropDialog"), [&image](QDialog* dialog) {
                auto* crop = static_cast<CropDialog*>(dialog);
                crop->btn_ok->click();
                image = crop->get_rgb565_buffer();
            });
            FormView(w).actionAlterar_foto->trigger();
        }
        rx->wait_finished(2000);
        QStringList boxes;
        for (const DialogAnswerer::Seen& seen : answerer.seen())
            if (seen.type == QLatin1String("QMessageBox"))
                boxes << seen.title + QLatin1Char('/') + seen.text;
        const bool intact = image && rx->finished() &&
                            rx->raw_image().left(image->size()) == *image &&
                            rx->blocks_accepted() == (image->size() + 31) / 32;
        const bool ok = intact && boxes == QStringList{SUCCESS};
        if (!ok) {
            ++failures;
            std::printf("run %d failed: %lld blocks accepted; boxes: %s\n", run,
                        static_cast<long long>(rx->blocks_accepted()),
                        qPrintable(boxes.join(QStringLiteral(" | ")).replace('\n', ' ')));
        }
        // A failed run may leave the gauge mid-transfer; start the next one
        // from a link that carries lines again.
        if (!w.session().serial) {
            GaugeSimulator::wait_until([&] { return w.session().serial != nullptr; }, 5000);
            GaugeSimulator::wait_until([&] { return w.document().page_qtd == 2; }, 2000);
        }
        std::fflush(stdout);
    }
    std::printf("%s %s: %d failures in %d runs\n", flash ? "flash" : "logo",
                late ? "late ACKs (every 64th, 80 ms)" : "stray bytes (after every 97th ACK)",
                failures, runs);
    return failures == 0 ? 0 : 1;
}
