// Setup files: the bytes are opened as a file would be (load_zvcf's parse
// and checks, then apply_zvcf_data), saved again, and the saved text must
// open again and save to the same text.
#include "fuzz_support.h"

#include "app/zorvex_connect.h"
#include "files/zvcf_file.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_init();
    const QString path = fuzz_file("fuzz.zvcf", data, size);

    MainWindow& window = fuzz_window();
    try {
        window.apply_zvcf_data(load_zvcf(path));
    } catch (const ZvcfError&) {
        window.document().is_dirty = false;
        return 0; // refused with a reason of its own
    }
    std::optional<nlohmann::ordered_json> document;
    try {
        document = window.collect_zvcf_data();
    } catch (const ZvcfError&) {
        // Fields the file left empty abandon the save.
    }
    if (document) {
        // save_zvcf itself: its own check refuses what Open would refuse.
        const QString saved = path + QStringLiteral(".saved");
        try {
            save_zvcf(saved, *document);
        } catch (const ZvcfError&) {
            fuzz_require(false, "an opened setup saves again");
        }
        MainWindow& reopened = fuzz_window(1);
        try {
            reopened.apply_zvcf_data(load_zvcf(saved));
        } catch (const ZvcfError&) {
            fuzz_require(false, "a saved setup opens again");
        }
        fuzz_require(zvcf_text(reopened.collect_zvcf_data()) == zvcf_text(*document),
                     "the reopened setup saves the same text");
        reopened.document().is_dirty = false;
    }
    window.document().is_dirty = false;
    return 0;
}
