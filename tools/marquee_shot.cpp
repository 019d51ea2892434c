// Shows the main window, without a gauge, with the narrowest quadrant
// selector on "Temperatura do Líquido de Arrefecimento" so that its text
// scrolls; used by scripts/screenshot-marquee. Once the text has moved the
// given number of pixels it writes the file named on the command line, which
// tells the script to take the shot.
#include "app/widepopupcombobox.h"
#include "app/zorvex_connect.h"
#include "app/zorvex_pid_ui.h"
#include "support/form_view.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    register_resources();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: marquee_shot READY_FILE [OFFSET_PX]\n");
        return 2;
    }
    const QString ready_file = QString::fromLocal8Bit(argv[1]);
    const int wanted_offset = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 40;

    // No ports at all: the window stays "Desconectado".
    MainWindow window([] { return std::vector<PortInfo>{}; });
    AdvancedComboBox* box = FormView(window).comboBox_LeftInferiorQuadrant;
    set_combobox_by_pid(box, 5);
    window.show();

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (box->offset() < wanted_offset)
            return;
        watch.stop();
        // Hold every selector's text where it is for the shot.
        for (QComboBox* combo : FormView(window).slot_combos())
            static_cast<AdvancedComboBox*>(combo)->stop_timers();
        QFile ready(ready_file);
        if (ready.open(QIODevice::WriteOnly))
            ready.write(QByteArray::number(box->offset()) + '\n');
    });
    watch.start(5);
    return app.exec();
}
