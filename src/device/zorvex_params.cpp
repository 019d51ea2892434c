#include "zorvex_params.h"

QString build_read_parameters() {
    return QStringLiteral(
        "{\"Type\": \"Read\", \"TurboParameters\": {}, \"ShiftParameters\": {}, "
        "\"OxygenParameters\": {}, \"ScreenParameters\": {}, \"FlexSensorType\": {}, "
        "\"BoostSensorType\": {}, \"DeviceParameters\": {}, \"PIDsAvailables\": {}}\n");
}

QString build_save_parameters(Ui_MainWindow&, const PageCache&, int) { return {}; }
