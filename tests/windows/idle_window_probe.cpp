// A window that does nothing, for bench_wine_idle's measures of what Qt and
// Wine cost beside the program:
//   idle_window_probe label          a main window with one label
//   idle_window_probe boxes [N]      the program's six marquee boxes (or the
//                                    first N), their texts too long: they
//                                    scroll, on the application's clock
//   idle_window_probe fitting [N]    the same boxes, their texts short: nothing
//                                    moves
//   idle_window_probe tick-KIND      the label and a 50 ms timer that does
//   idle_window_probe paint-KIND     nothing, or repaints 20 × 10 px of it;
//                                    KIND: precise or coarse, "-rearm" after
//                                    it for a single-shot timer set again on
//                                    every tick
// The boxes stand where the program's window has them, in a window of its
// size. It prints "pronto" once its window is on the screen.
#include "app/widepopupcombobox.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstdio>

namespace {

// The marquee boxes of the program's window: x, y, width (22 px high).
constexpr std::array<std::array<int, 3>, 6> boxes{{{520, 100, 131},
                                                   {520, 160, 131},
                                                   {480, 200, 101},
                                                   {590, 200, 101},
                                                   {490, 250, 91},
                                                   {590, 250, 91}}};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("label");
    const int count = argc > 2 ? std::atoi(argv[2]) : int(boxes.size());
    QMainWindow window;
    window.resize(1000, 640);
    auto* page = new QWidget;
    window.setCentralWidget(page);
    auto* label = new QLabel(QStringLiteral("Zorvex Connect"), page);
    label->move(20, 20);
    QTimer tick;
    if (mode.startsWith(QLatin1String("tick")) || mode.startsWith(QLatin1String("paint"))) {
        const bool paint = mode.startsWith(QLatin1String("paint"));
        const bool rearm = mode.contains(QLatin1String("rearm"));
        tick.setTimerType(mode.contains(QLatin1String("precise")) ? Qt::PreciseTimer
                                                                  : Qt::CoarseTimer);
        tick.setSingleShot(rearm);
        QObject::connect(&tick, &QTimer::timeout, label, [&tick, label, paint, rearm] {
            if (paint)
                label->update(QRect(0, 0, 20, 10));
            if (rearm)
                tick.start(50);
        });
        tick.start(50);
    } else if (mode != QLatin1String("label")) {
        const bool scroll = mode == QLatin1String("boxes");
        for (int i = 0; i < count && i < int(boxes.size()); ++i) {
            auto* box = new AdvancedComboBox(page);
            box->setGeometry(boxes[i][0], boxes[i][1], boxes[i][2], 22);
            box->addItem(scroll ? QStringLiteral("Pressão do turbo (absoluta) %1").arg(i)
                                : QStringLiteral("RPM"));
        }
    }
    window.show();
    QTimer::singleShot(0, &window, [] {
        std::printf("pronto\n");
        std::fflush(stdout);
    });
    return app.exec();
}
