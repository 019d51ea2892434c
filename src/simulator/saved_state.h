// What the gauge keeps: the blocks of a Save command replace the same blocks
// of its Read answer, so the next Read shows what was stored; a memory format
// erases what it stored.
#pragma once

#include <QByteArray>

// `read` with every block of `save` but "Type" put in its place (blocks the
// Read answer lacks are added at its end). A `save` that is not a JSON object
// leaves `read` as it is.
QByteArray fold_save_into_read(const QByteArray& read, const QByteArray& save);

// `read` after a memory format: the parameters at zero, one page without
// PIDs, no sensor, and no PID of the car known (every mask 0). The device
// identity is the firmware's, not the memory's, and stays. A `read` that is
// not a JSON object gives the erased answer without an identity.
QByteArray erased_read_answer(const QByteArray& read);
