// What the gauge keeps of a Save: the blocks of the Save command replace the
// same blocks of its Read answer, so the next Read shows what was stored.
#pragma once

#include <QByteArray>

// `read` with every block of `save` but "Type" put in its place (blocks the
// Read answer lacks are added at its end). A `save` that is not a JSON object
// leaves `read` as it is.
QByteArray fold_save_into_read(const QByteArray& read, const QByteArray& save);
