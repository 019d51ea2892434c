// The values of a setup, compared: what the window shows (and Configurar
// Parâmetros would write), what a Read from the gauge would show in their
// place, and what a setup file holds. The question before a Read replaces the
// window's work lists what differs between them; the window's captions for
// each item are the window's. No widgets.
#pragma once

#include "device/form_state.h"
#include "device/zorvex_blocks.h"
#include "pages/zorvex_pages.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

struct ZvcfDocument;

// The PID of each slot of one page, in slot order (none: no PID).
using PageSlots = std::array<std::optional<int>, SLOT_KEYS.size()>;
PageSlots page_slots(const PageRecord& record);

struct SetupValues {
    FormState form;
    QString page_count; // the page-count field as it reads
    // Pages 0 to the page count − 1, at most as many as a setup file holds.
    std::vector<PageSlots> pages;
};

// The value blocks of one Read, each one the gauge sent.
struct ReadValues {
    std::optional<TurboBlock> turbo;
    std::optional<ShiftBlock> shift;
    std::optional<OxygenBlock> oxygen;
    std::optional<ScreenBlock> screen;
    std::optional<FlexBlock> flex;
    std::optional<BoostBlock> boost;

    bool any() const;
    // Every value of the form and the pages: shown, they leave nothing of
    // what was on show before (a turbo block without an alert leaves the
    // alert field's text).
    bool complete() const;
    // The blocks of a later Read replace these; those it doesn't carry stay.
    void take_later(const ReadValues& later);
};

// What the window would hold once `read` is shown over `shown`: each block
// the Read carries replaces what it shows (a turbo block without an alert
// keeps the field's text, a boost type of none unticks the box and keeps
// the option), the rest stays.
SetupValues with_read(SetupValues shown, const ReadValues& read);
// What opening `file` over `shown` puts into the window (a file without the
// sensors leaves them as they are).
SetupValues with_file(SetupValues shown, const ZvcfDocument& file);

// One item of the setup: a field of the form, or one slot of one page.
enum class SetupItem {
    TurboPressAlert,
    ZeroPeakTurbo,
    RpmShiftlight,
    BlinkShiftlight,
    HallmeterLeanValue,
    HallmeterRichValue,
    FlexSensor,
    BoostSensor,
    PageCount,
    PageSlot,
};
struct SetupDifference {
    SetupItem item;
    int page = 0;         // PageSlot: 0-based
    std::size_t slot = 0; // PageSlot: in slot order
};

// The items in which `a` and `b` differ, in the order of the gauge's message
// (the form, the page count, then page by page, slot by slot); the pages are
// compared as far as both have them, the page count tells the rest. Numbers
// are compared as numbers where both sides read as one (" 1.5" and 1.50 are
// the same alert; the decimal fields at the two decimals the gauge's values
// show with), otherwise as their trimmed texts. The boost sensor is the type
// Configurar would send.
std::vector<SetupDifference> setup_differences(const SetupValues& a, const SetupValues& b);
