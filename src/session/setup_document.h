// The setup on show as data, apart from the values of the parameter form:
// the file it is bound to, its unsaved mark, and its screen pages (the page
// count, the page on show and the page cache). It does the page moves and
// count changes as data, and reads and writes setup files; the form's values
// come in as a FormState. The page on show lives in the slot selectors and
// comes in as a record when it is stored. No widgets.
//
// Every reader treats a missing page as an empty record, which lets a page
// count and a cache that disagree (after opening a file, or a wild count from
// the gauge) do no harm.
#pragma once

#include "device/form_state.h"
#include "files/zvcf_document.h"
#include "pages/zorvex_pages.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <vector>

class SetupDocument {
public:
    // Plain fields: the document is a value that its owner reads and sets.
    std::optional<QString> current_zvcf_path; // the bound file; absent when unbound
    bool is_dirty = false;                    // the unsaved mark
    int current_page = 0;                     // 0-based, the page on show
    int page_qtd = 0;                         // 0 until a read, a file, New or a count sets it
    PageCache screens_cache;
    // The user has changed the form or the pages (typed, clicked, chosen in
    // a selector) since the gauge's values were last shown, since New or
    // since start-up. The window sets it from the widgets' signals that only
    // the user's own changes send: the program's changes (a Read shown, the
    // form cleared, a selector list rebuilt, a page moved to) set the
    // unsaved mark as typing does, but they are not the user's work.
    bool user_edits = false;

    // Whether the setup on show holds work that a Read from the gauge must
    // not replace without asking: a setup bound to a file (opened or saved:
    // the file's values, whatever the mark says), or the user's edits. The
    // unsaved mark can't tell: the gauge's first Read sets it in a window
    // where nothing was the user's. A setup that holds none shows the
    // gauge's values as they come, and an unplug clears its form.
    bool holds_work() const { return current_zvcf_path.has_value() || user_edits; }

    // The record of the page on show (an empty one when the cache has none).
    const PageRecord& current_record() const;
    // Replaces the record of the page on show. A page no setup file can name
    // is not stored (a console line says so): false.
    bool store_page(const PageRecord& shown);
    // Whether there is a page after (before) the page on show to move to.
    bool has_next_page() const;
    bool has_prev_page() const { return current_page > 0; }
    // One page on, or back, the page left stored as `shown` first. At the
    // last (first) page nothing happens, not even the store: false.
    bool next_page(const PageRecord& shown);
    bool prev_page(const PageRecord& shown);
    // A new page count: the cache filled up or cut to it, the page on show
    // kept within it. False, and nothing changed, when it is the count
    // already.
    bool set_page_count(int count);
    // The cache fitted to the page count: pages beyond it dropped, missing
    // ones added empty, the page on show at most the last.
    void normalize_pages();
    // The pages of a device read: the count as it came (no clamping), the
    // records matched to pages by position, page 0 on show.
    void take_received_pages(int count, const std::vector<PageRecord>& pages);
    // The pages of an opened file, page 0 on show.
    void take_file_pages(ZvcfPages pages);
    // The pages of a new setup: one page, no records, page 0 on show.
    void take_new_pages();

    // Sets the unsaved mark: true when it wasn't set before.
    bool mark_dirty();
    // Bound to `path`, with nothing unsaved (a file written or opened there).
    void bind(const QString& path);
    void unbind() { current_zvcf_path.reset(); }
    // The bound file's name, after its last "/" (Qt's file dialogs give "/"
    // on every platform).
    std::optional<QString> file_name() const;

    // The file object of this setup with the form's state (build_zvcf_data).
    // Throws ZvcfError for a field that holds no number.
    nlohmann::ordered_json collect(const FormState& form) const;
    // Writes it to `path`; the binding and the mark are the caller's to set
    // once it is written. Throws ZvcfError, with nothing written.
    void write_file(const QString& path, const FormState& form) const;
    // The setup file at `path`, read and checked whole before anything of it
    // is applied. Throws ZvcfError.
    static ZvcfDocument read_file(const QString& path);
};
