// The setup file's schema (.zvcf) as values: building the file object from
// the form's state and the page cache, and reading an opened file's object
// into a checked ZvcfDocument. Both throw ZvcfError with a short Portuguese
// reason. Applying a document to the window is the window's.
#pragma once

#include "device/form_state.h"
#include "pages/zorvex_pages.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

struct ZvcfPages {
    int page_qtd = 1;
    PageCache cache;
};

// Everything an opened file sets, read and checked whole before the window
// sees any of it. Texts are what the fields show.
struct ZvcfDocument {
    ZvcfPages pages;
    double alert = 0.0;
    bool zero_on = false;
    QString shift_text;
    bool blink = false;
    QString lean_text;
    QString rich_text;
    std::optional<bool> flex;
    std::optional<int> boost;
};

// The document an opened file's object holds. Throws ZvcfError on the first
// member of a wrong type or value; page names that are no page are skipped
// with a console line.
ZvcfDocument read_zvcf_document(const nlohmann::ordered_json& data);

// The file object for the form's state, the page cache and the page count.
// The form's numbers are read strictly: a field that holds no number throws
// ZvcfError naming the field, before any file is touched.
nlohmann::ordered_json build_zvcf_data(const FormState& form, const PageCache& screens_cache,
                                       int page_qtd);
