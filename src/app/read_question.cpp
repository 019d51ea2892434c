// The question before a Read replaces the window's work (see the header).
#include "app/read_question.h"

#include "app/texts.h"
#include "common/guard.h"
#include "pids/zorvex_pids.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <utility>

namespace {

// The box lists this many differences, so that it fits a small screen; all
// of them are in its details.
constexpr qsizetype SHOWN_LINES = 8;

// What the gauge sends can be a text of any length.
QString field_text(const QString& text) {
    constexpr qsizetype shown_chars = 40;
    QString t = text.trimmed();
    if (t.isEmpty())
        return texts::VALUE_EMPTY;
    if (t.size() > shown_chars)
        t = t.left(shown_chars) + QChar(0x2026);
    return t;
}

QString box_text(bool checked) {
    return checked ? texts::VALUE_CHECKED : texts::VALUE_UNCHECKED;
}

QString boost_text(const FormState& form) {
    switch (boost_sensor_type(form)) {
    case 1:
        return texts::CAPTION_BOOST_3BAR;
    case 2:
        return texts::CAPTION_BOOST_5BAR;
    case 3:
        return texts::CAPTION_BOOST_X300;
    default:
        return texts::VALUE_NONE;
    }
}

QString pid_text(std::optional<int> pid) {
    if (!pid)
        return texts::VALUE_NONE;
    for (const PIDInfo& info : PIDS)
        if (info.pid == *pid)
            return info.text();
    return texts::VALUE_UNKNOWN_PID.arg(*pid);
}

// The slots in slot order, by the captions beside them (the quadrants have
// none on screen: the names a screen reader says for them).
const QString& slot_caption(std::size_t slot) {
    static const std::array<const QString*, SLOT_KEYS.size()> captions = {
        &texts::CAPTION_ARC,
        &texts::CAPTION_MAIN,
        &texts::ACCESSIBLE_LEFT_SUPERIOR,
        &texts::ACCESSIBLE_LEFT_INFERIOR,
        &texts::ACCESSIBLE_RIGHT_SUPERIOR,
        &texts::ACCESSIBLE_RIGHT_INFERIOR};
    return *captions.at(slot);
}

// One item on one side: its caption and its value as the window shows it.
std::pair<QString, QString> item_text(const SetupValues& side, const SetupDifference& d) {
    const FormState& f = side.form;
    switch (d.item) {
    case SetupItem::TurboPressAlert:
        return {texts::CAPTION_TURBO_PRESS_ALERT, field_text(f.turbo_press_alert)};
    case SetupItem::ZeroPeakTurbo:
        return {texts::CAPTION_ZERO_PEAK_TURBO, box_text(f.zero_peak_turbo)};
    case SetupItem::RpmShiftlight:
        return {texts::CAPTION_RPM_SHIFTLIGHT, field_text(f.rpm_shiftlight)};
    case SetupItem::BlinkShiftlight:
        return {texts::CAPTION_BLINK_SHIFTLIGHT, box_text(f.blink_shiftlight)};
    case SetupItem::HallmeterLeanValue:
        return {texts::CAPTION_HALLMETER_LEAN, field_text(f.hallmeter_lean_value)};
    case SetupItem::HallmeterRichValue:
        return {texts::CAPTION_HALLMETER_RICH, field_text(f.hallmeter_rich_value)};
    case SetupItem::FlexSensor:
        return {texts::CAPTION_FLEX_SENSOR, box_text(f.flex_sensor_present)};
    case SetupItem::BoostSensor:
        return {texts::CAPTION_BOOST_SENSOR, boost_text(f)};
    case SetupItem::PageCount:
        return {texts::CAPTION_PAGES_NUMBER, field_text(side.page_count)};
    case SetupItem::PageSlot:
        break;
    }
    const std::size_t page = static_cast<std::size_t>(d.page);
    return {texts::PAGE_SLOT_CAPTION.arg(d.page + 1).arg(slot_caption(d.slot)),
            pid_text(page < side.pages.size() ? side.pages[page].at(d.slot) : std::nullopt)};
}

} // namespace

QStringList difference_lines(const SetupValues& window, const SetupValues& gauge,
                             const std::vector<SetupDifference>& differences) {
    QStringList lines;
    for (const SetupDifference& d : differences) {
        const auto [caption, here] = item_text(window, d);
        lines.append(texts::DIFFERENCE_LINE.arg(caption, here, item_text(gauge, d).second));
    }
    return lines;
}

ReadQuestion::ReadQuestion(QWidget* window) : QObject(window), window_(window) {}

ReadQuestion::~ReadQuestion() = default;

void ReadQuestion::ask(const QStringList& lines) {
    QString text = texts::READ_QUESTION + QStringLiteral("\n\n") +
                   lines.mid(0, SHOWN_LINES).join(QLatin1Char('\n'));
    if (lines.size() > SHOWN_LINES)
        text += QLatin1Char('\n') + texts::READ_QUESTION_MORE.arg(lines.size() - SHOWN_LINES);
    if (!box_) {
        auto* box = new QMessageBox(QMessageBox::Question, texts::READ_QUESTION_TITLE, text,
                                    QMessageBox::Yes | QMessageBox::No, window_);
        // The answers in words, without the style's yes and no icons: keeping
        // is no refusal.
        for (const auto& [button, caption] :
             {std::pair(QMessageBox::Yes, &texts::READ_QUESTION_LOAD),
              std::pair(QMessageBox::No, &texts::READ_QUESTION_KEEP)}) {
            box->button(button)->setText(*caption);
            box->button(button)->setIcon(QIcon());
        }
        // Keeping loses nothing: it is what Enter, Escape and the box's
        // close button do.
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        box->setInformativeText(texts::READ_QUESTION_CHOICE);
        // Not exec(): the Read that asked returns, and later lines are
        // handled in the ordinary event loop while the box is open.
        box->setWindowModality(Qt::ApplicationModal);
        connect(box, &QMessageBox::finished, this, guarded("answer_read_question", [this, box] {
                    const bool load = box->clickedButton() == box->button(QMessageBox::Yes);
                    box_ = nullptr;
                    box->deleteLater();
                    emit answered(load);
                }));
        box_ = box;
    } else {
        box_->setText(text);
    }
    box_->setDetailedText(lines.size() > SHOWN_LINES ? lines.join(QLatin1Char('\n')) : QString());
    if (!box_->isVisible())
        box_->show();
}

ReadValues ReadQuestion::take() {
    ReadValues values = held_ ? std::move(*held_) : ReadValues{};
    held_.reset();
    close_box();
    return values;
}

void ReadQuestion::close_box() {
    QMessageBox* const box = box_;
    box_ = nullptr;
    if (!box)
        return;
    // Closed from here, it was not answered.
    box->disconnect(this);
    box->close();
    box->deleteLater();
}
