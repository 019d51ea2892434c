// UTF-8 well-formedness (Unicode's table of well-formed byte sequences: no
// overlong forms, no surrogates, nothing above U+10FFFF), shared by the
// received lines, the JSON writer and the setup files.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Length (1 to 4) of the well-formed sequence that starts at `at`, or 0 when
// the bytes there are ill-formed or cut short.
int utf8_sequence_length(const char* bytes, std::size_t size, std::size_t at);

bool is_valid_utf8(const QByteArray& bytes);

// The text with every byte that doesn't decode dropped.
QString decode_utf8_dropping_invalid(const QByteArray& bytes);
