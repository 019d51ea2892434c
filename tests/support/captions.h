// A caption as it reads: without the & that marks its mnemonic letter (the
// letter Alt or an open menu takes), "&&" reading as one "&".
#pragma once

#include <QString>

inline QString without_mnemonic(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (qsizetype k = 0; k < caption.size(); ++k) {
        if (caption[k] == u'&' && k + 1 < caption.size())
            ++k;
        text += caption[k];
    }
    return text;
}

// The letter that a caption's & marks, lower case; a null character when it
// has none.
inline QChar mnemonic_of(const QString& caption) {
    for (qsizetype k = 0; k + 1 < caption.size(); ++k) {
        if (caption[k] != u'&')
            continue;
        if (caption[k + 1] != u'&')
            return caption[k + 1].toLower();
        ++k;
    }
    return {};
}
