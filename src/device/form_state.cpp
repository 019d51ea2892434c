// The two readings of the boost sensor type (see the header for why they differ).
#include "device/form_state.h"

int file_boost_type(const FormState& form) {
    if (form.boost_3bar_option)
        return 1;
    if (form.boost_5bar_option)
        return 2;
    if (form.boost_x300_option)
        return 3;
    return 0;
}

int device_boost_type(const FormState& form) {
    return form.boost_sensor_present ? file_boost_type(form) : 0;
}
