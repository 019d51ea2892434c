// The boost sensor type the form says (see the header).
#include "device/form_state.h"

int boost_sensor_type(const FormState& form) {
    if (!form.boost_sensor_present)
        return 0;
    if (form.boost_3bar_option)
        return 1;
    if (form.boost_5bar_option)
        return 2;
    if (form.boost_x300_option)
        return 3;
    return 0;
}
